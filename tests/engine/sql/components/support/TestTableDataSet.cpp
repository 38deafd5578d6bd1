/*
 * Gives tests a dataset that runs directly on a local engine cursor, and creates tables from a
 * compact shape description. The dataset opens its cursor through the session of its database and
 * keeps the index name for reuse. Both table creators pass through CreateThrough, which turns the
 * shape into engine definitions; they differ only in the session they supply.
 */
#include "tests/engine/sql/components/support/TestTableDataSet.h"

#include <memory>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/storage/local/KMRLocalSession.h"
#include "engine/values/definitions/KMRConstraintDefUnique.h"
#include "engine/values/definitions/KMRConstraintDefs.h"
#include "engine/values/definitions/KMRIndexDef.h"

namespace comptest {

TKMRCursor* TestTableDataSet::CreateCursor() {
  // The unique_ptr frees the cursor if opening or index selection throws; release hands it over
  // only once it is fully set up.
  auto cursor = std::make_unique<TKMRLocalCursor>();
  cursor->Session = Database()->EngineSession();
  cursor->TableName = TableName;
  cursor->OpenTable(nullptr, nullptr, nullptr);
  cursor->InitFieldDefs();
  if (!IndexName.empty()) {
    cursor->SetIndexName(IndexName);
    cursor->IndexName = IndexName;
  }
  return cursor.release();
}

void TestTableDataSet::SetIndex(const std::string& indexName) {
  // Stored even when the dataset is closed, so the next CreateCursor applies it.
  IndexName = indexName;
  if (!Active()) return;
  CheckBrowseMode();
  // The cursor is moved to the current row before the switch, and the buffered rows are fetched
  // again afterwards because their neighbours differ in the new order.
  UpdateCursorPos();
  SwitchIndex(indexName);
  Resync({});
}

TableShape PupilShape() {
  TableShape shape;
  shape.fields = {{"numero", aftString, 6},  {"cie", aftString, 16},   {"ape1", aftString, 30},
                  {"ape2", aftString, 30},   {"nomb", aftString, 30},  {"sexo", aftString, 1},
                  {"curso", aftString, 1},   {"grupo", aftString, 1},  {"norden", aftSmallInt, 0},
                  {"obs", aftMemo, 0},       {"foto", aftGraphic, 0}};
  shape.indexes = {{"PK", {"numero"}, true, false}, {"ByName", {"ape1", "ape2", "nomb"}, false, false}};
  return shape;
}

namespace {

void CreateThrough(TKMRBaseSession& session, const std::string& name, const TableShape& shape) {
  TKMRFieldDefs fields;
  for (const auto& f : shape.fields) {
    TKMRFieldDef* def = fields.AddFieldDef();
    def->Name = f.name;
    def->SetDataType(f.type, f.size);
  }
  TKMRIndexDefs indexes;
  TKMRConstraintDefs constraints;
  for (const auto& i : shape.indexes) {
    TKMRIndexDef* def = indexes.AddIndexDef();
    def->Name = i.name;
    // The lists run parallel to the fields, one entry each: "ByName" gets three "ASC" and three
    // "CASE".
    std::vector<std::string> asc(i.fields.size(), "ASC");
    std::vector<std::string> cases(i.fields.size(), i.caseInsensitive ? "NO_CASE" : "CASE");
    def->BuildFromLists(i.fields, asc, cases);
    def->Unique = i.unique ? 1 : 0;
    if (!i.unique) continue;
    // The unique key is enforced through its constraint, as a table definition states it.
    TKMRConstraintDefUnique* key = constraints.AddUnique();
    // The name is derived from the index, so "PK" gives "C_Unique$PK" with the single column
    // "numero".
    key->Name = "C_Unique$" + i.name;
    key->IndexName = i.name;
    key->TableName = name;
    for (const std::string& field : i.fields) key->Columns.push_back({field, 0});
  }
  TKMRLocalCursor cursor;
  cursor.Session = &session;
  cursor.TableName = name;
  cursor.CreateTable(fields, indexes, constraints);
}

}  // namespace

void CreateTable(TKMRDatabase& database, const std::string& name, const TableShape& shape) {
  // EngineSession is used just below, so a closed database is opened first and stays open
  // afterwards.
  if (!database.Connected()) database.OpenConnection();
  CreateThrough(*database.EngineSession(), name, shape);
}

void CreateMemoryTable(const std::string& name, const TableShape& shape) {
  TKMRLocalSession session;
  session.DatabaseName = "MEMORY";
  // The session lives only for this call: it is connected for the creation and disconnected before
  // it goes out of scope.
  session.SetConnected(true);
  CreateThrough(session, name, shape);
  session.SetConnected(false);
}

}  // namespace comptest
