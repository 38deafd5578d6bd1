// A statement's private table of "TEMP": made from field definitions the table takes over, its
// fields given object ids no other object shares, and rows stored through the private post with
// AUTOINC fields filled in as a shared table's post fills them. The cursor that made the table
// stays open on it and deletes it through the table it is open on. A deleted table's object is
// kept, out of sight, for the next table made, which finds nothing of the table before.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/catalog/KMRDatabaseData.h"
#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/storage/local/KMRLocalSession.h"
#include "engine/storage/temp/KMRTemporaryDatabaseData.h"
#include "engine/storage/temp/KMRTemporaryTableData.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/values/definitions/KMRConstraintDefs.h"
#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/definitions/KMRIndexDefs.h"
#include "engine/values/variant/KMRFieldTypes.h"
#include "tests/engine/storage/support/CursorBackEnds.h"

using storagetest::BackEnd;
using storagetest::CursorBackEnd;
using storagetest::GetInt;
using storagetest::GetText;
using storagetest::InsertRow;
using storagetest::Keys;
using storagetest::NativeErrorOf;
using storagetest::SetInt;
using storagetest::SetText;

namespace {

struct Field {
  const char* name;
  TKMRAdvancedFieldType type;
  int32_t size;
};

// A table of that name made by maker from defs, which the table takes over; maker stays open on it.
void MakeFrom(TKMRLocalCursor& maker, CursorBackEnd& db, const std::string& name, std::shared_ptr<TKMRFieldDefs> defs) {
  maker.Session = db.Session.get();
  maker.TableName = name;
  maker.Temporary = true;
  TKMRIndexDefs indexes;
  TKMRConstraintDefs constraints;
  maker.CreateTableTaking(std::move(defs), indexes, constraints);
}

std::shared_ptr<TKMRFieldDefs> Definitions(const std::vector<Field>& fields) {
  auto defs = std::make_shared<TKMRFieldDefs>();
  for (const Field& f : fields) {
    TKMRFieldDef* def = defs->AddFieldDef();
    def->Name = f.name;
    def->SetDataType(f.type, f.size);
  }
  return defs;
}

// A table of that name made by maker from a list of fields the table takes over; maker stays open on it.
void MakeTaking(TKMRLocalCursor& maker, CursorBackEnd& db, const std::string& name, const std::vector<Field>& fields) {
  MakeFrom(maker, db, name, Definitions(fields));
}

// A table of that name made by a cursor that closes once it is made.
void CreateTaking(CursorBackEnd& db, const std::string& name, const std::vector<Field>& fields) {
  TKMRLocalCursor maker;
  MakeTaking(maker, db, name, fields);
  db.Tables.push_back(name);
}

// Deletes the table by name and forgets it.
void Delete(CursorBackEnd& db, const std::string& name) {
  TKMRLocalCursor cursor;
  cursor.Session = db.Session.get();
  cursor.TableName = name;
  cursor.DeleteTable();
  std::erase(db.Tables, name);
}

std::vector<int32_t> FieldIDs(TKMRCursor& cursor) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < cursor.FieldDefs.GetCount(); ++i) ids.push_back(cursor.FieldDefs.GetItem(i)->ObjectID);
  return ids;
}

}  // namespace

// Rows posted privately, with or without an AUTOINC field, read back as written; an AUTOINC field
// left empty takes the next number, one given keeps its value.
TEST(PrivateTable, PostedRowsReadBackWithAutoincFilledIn) {
  struct Case {
    const char* name;
    std::vector<Field> fields;
    std::vector<int32_t> given;     // the ID given per row, 0 for none
    std::vector<int32_t> expected;  // the ID read back, 0 when the table has none
  };
  const Case cases[] = {
      {"plain", {{"K", aftInteger, 0}, {"NAME", aftString, 20}}, {0, 0, 0}, {0, 0, 0}},
      {"autoinc", {{"ID", aftAutoIncInteger, 0}, {"NAME", aftString, 20}}, {0, 0, 0}, {1, 2, 3}},
      {"autoinc given", {{"ID", aftAutoIncInteger, 0}, {"NAME", aftString, 20}}, {0, 10, 0}, {1, 10, 11}},
  };
  CursorBackEnd db(BackEnd::Temp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = "PRIVATE_" + std::to_string(&c - cases);
    CreateTaking(db, table, c.fields);
    auto cursor = db.Open(table);
    const bool autoinc = c.fields[0].type == aftAutoIncInteger;
    for (size_t row = 0; row < c.given.size(); ++row) {
      cursor->InitRecord(cursor->RecordBuffer, true);
      if (c.given[row] != 0) SetInt(*cursor, "ID", c.given[row]);
      if (!autoinc) SetInt(*cursor, "K", static_cast<int32_t>(row));
      SetText(*cursor, "NAME", "n" + std::to_string(row));
      cursor->PostToPrivateTable();
      ASSERT_EQ(cursor->LastResult, 0) << cursor->LastErrorText;
    }
    std::vector<int32_t> ids;
    std::vector<std::string> names;
    cursor->First();
    while (cursor->GetRecord(grmNext) == grOK) {
      ids.push_back(autoinc ? GetInt(*cursor, "ID") : 0);
      names.push_back(GetText(*cursor, "NAME"));
    }
    EXPECT_EQ(ids, c.expected);
    EXPECT_EQ(names, (std::vector<std::string>{"n0", "n1", "n2"}));
  }
}

// The fields of tables made one after the other never share an object id (the ids of a table's
// fields are taken together, the others one by one).
TEST(PrivateTable, FieldsOfSuccessiveTablesHaveTheirOwnObjectIDs) {
  CursorBackEnd db(BackEnd::Temp);
  const std::vector<Field> fields = {{"A", aftInteger, 0}, {"B", aftString, 5}, {"C", aftInteger, 0}};
  std::set<int32_t> seen;
  size_t count = 0;
  for (const char* name : {"IDS_1", "IDS_2", "IDS_3"}) {
    CreateTaking(db, name, fields);
    auto cursor = db.Open(name);
    for (int32_t id : FieldIDs(*cursor)) {
      EXPECT_GT(id, 0);
      seen.insert(id);
      ++count;
    }
  }
  EXPECT_EQ(seen.size(), count);
}

// The maker is open on its new table: its rows are the ones other cursors read. Deleting through
// it is refused while another cursor has the table open (the table stays, the maker is closed)
// and, once that cursor has gone, takes the table out of the database.
TEST(PrivateTable, MakerStaysOpenAndDeletesTheTableItIsOpenOn) {
  CursorBackEnd db(BackEnd::Temp);
  const std::string name = "KEPT_OPEN";
  TKMRLocalCursor maker;
  MakeTaking(maker, db, name, {{"K", aftInteger, 0}});
  ASSERT_TRUE(maker.Opened);
  ASSERT_NE(maker.TableData, nullptr);
  ASSERT_EQ(maker.FieldDefs.GetCount(), 1);
  maker.RecordBuffer = maker.AllocRecordBuffer();
  for (int32_t k : {7, 8}) {
    maker.InitRecord(maker.RecordBuffer, true);
    SetInt(maker, "K", k);
    maker.PostToPrivateTable();
    ASSERT_EQ(maker.LastResult, 0) << maker.LastErrorText;
  }
  TKMRDatabaseData& database = *db.Session->DatabaseData();
  {
    auto reader = db.Open(name);
    EXPECT_EQ(reader->GetRecordCount(), 2);
    EXPECT_EQ(NativeErrorOf([&] { maker.DeleteTable(); }), 20017);
    EXPECT_EQ(maker.TableData, nullptr);
    EXPECT_TRUE(database.TableExists(name));
    EXPECT_EQ(reader->GetRecordCount(), 2);
  }
  maker.DeleteTable();
  EXPECT_FALSE(database.TableExists(name));

  // Made again under the name and deleted by the cursor open on it.
  MakeTaking(maker, db, name, {{"K", aftInteger, 0}});
  ASSERT_NE(maker.TableData, nullptr);
  maker.DeleteTable();
  EXPECT_EQ(maker.TableData, nullptr);
  EXPECT_FALSE(database.TableExists(name));
}

// Tables of other layouts made one after the other from the objects of deleted ones: each starts
// empty, with its own fields, indexes, constraints and BLOB values; a deleted table is gone from the database
// at once, and no more than the bound of spare objects is kept.
TEST(PrivateTable, DeletedTablesObjectsServeTheNextTables) {
  CursorBackEnd db(BackEnd::Temp);
  auto& database = static_cast<TKMRTemporaryDatabaseData&>(*db.Session->DatabaseData());
  const std::vector<Field> plain = {{"K", aftInteger, 0}, {"NAME", aftString, 20}};
  struct Step {
    const char* what;
    bool pupils;  // the pupils table (indexes, a BLOB field, a constraint), else a plain one
    std::vector<std::pair<int32_t, std::string>> rows;
    std::vector<int32_t> keys;  // read back (the pupils in key order)
  };
  const Step steps[] = {
      {"pupils", true, {{2, "b"}, {1, "a"}, {3, "c"}}, {1, 2, 3}},
      {"plain after pupils", false, {{9, "z"}}, {9}},
      {"plain again", false, {}, {}},
      {"pupils after plain", true, {{5, "e"}}, {5}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    std::string name;
    {
      if (step.pupils) {
        name = db.CreatePupils(step.rows);
      } else {
        name = "PLAIN_" + std::to_string(&step - steps);
        CreateTaking(db, name, plain);
      }
      auto cursor = db.Open(name);
      // Only the pupils' NOT NULL constraint, and only on the pupils table.
      EXPECT_EQ(cursor->ConstraintDefs.GetCount(), step.pupils ? 1 : 0);
      if (step.pupils) {
        cursor->SetIndexName("PK");
      } else {
        ASSERT_EQ(cursor->FieldDefs.GetCount(), 2);
        EXPECT_EQ(cursor->FieldDefs.GetItem(1)->Name, "NAME");
        EXPECT_EQ(cursor->GetRecordCount(), 0);
        for (const auto& [k, text] : step.rows) ASSERT_EQ(InsertRow(*cursor, k, text), 0);
      }
      EXPECT_EQ(cursor->GetRecordCount(), static_cast<int64_t>(step.keys.size()));
      std::vector<int32_t> keys;
      cursor->First();
      while (cursor->GetRecord(grmNext) == grOK) keys.push_back(GetInt(*cursor, "K"));
      EXPECT_EQ(keys, step.keys);
    }
    const size_t listed = database.Tables.size();
    Delete(db, name);
    EXPECT_FALSE(database.TableExists(name));
    EXPECT_EQ(database.Tables.size(), listed - 1);
    EXPECT_GE(database.SpareCount(), 1u);
  }
  // More tables deleted than spares kept.
  std::vector<std::string> names;
  for (int i = 0; i < static_cast<int>(TKMRTemporaryDatabaseData::kMaxSpareTables) + 2; ++i) {
    names.push_back("MANY_" + std::to_string(i));
    CreateTaking(db, names.back(), plain);
  }
  for (const std::string& name : names) Delete(db, name);
  EXPECT_EQ(database.SpareCount(), TKMRTemporaryDatabaseData::kMaxSpareTables);
}

// Tables made from a list sharing the items of an earlier table's definitions, as a statement run
// again hands over its last result's: the earlier table's object, once deleted, keeps those items
// (ids, offsets and all) for a table of exactly them, whichever spare was deleted last; every other
// table, and any table while the earlier one stands, has items of its own under ids no other live
// table has. The items shared are never changed, and every table stores and reads its rows.
TEST(PrivateTable, OnlyTheObjectOfTheTableWhoseItemsAreGivenKeepsThem) {
  CursorBackEnd db(BackEnd::Temp);
  const std::vector<Field> fields = {{"K", aftInteger, 0}, {"NAME", aftString, 20}};
  TKMRLocalCursor first;
  MakeTaking(first, db, "FIRST", fields);
  TKMRFieldDefs remembered;
  remembered.Assign(first.FieldDefs);
  const std::vector<int32_t> firstIDs = FieldIDs(first);
  const int32_t nameOffset = remembered.GetItem(1)->MemoryOffset;
  // A list sharing the remembered items, with extra fields of its own after them.
  const auto sharing = [&](int32_t extra) {
    auto defs = std::make_shared<TKMRFieldDefs>();
    defs->Assign(remembered);
    for (int32_t i = 0; i < extra; ++i) {
      TKMRFieldDef* def = defs->AddFieldDef();
      def->Name = "X" + std::to_string(i);
      def->SetDataType(aftInteger, 0);
    }
    return defs;
  };
  struct Step {
    const char* what;
    bool deleteFirst;  // FIRST is deleted before the table is made
    std::function<std::shared_ptr<TKMRFieldDefs>()> defs;
    bool kept;  // the table holds the remembered items themselves
  };
  const Step steps[] = {
      {"the same items while FIRST stands", false, [&] { return sharing(0); }, false},
      {"equal fields, other items", true, [&] { return Definitions(fields); }, false},
      {"the same items and one more", false, [&] { return sharing(1); }, false},
      {"the same items, FIRST's object not the last spare", false, [&] { return sharing(0); }, true},
  };
  bool firstStands = true;
  std::unique_ptr<TKMRLocalCursor> previous;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.deleteFirst) {
      first.DeleteTable();
      firstStands = false;
    }
    // The table before goes: its object is the spare deleted last.
    if (previous) previous->DeleteTable();
    previous.reset();
    auto maker = std::make_unique<TKMRLocalCursor>();
    MakeFrom(*maker, db, std::string("T_") + std::to_string(&step - steps), step.defs());
    ASSERT_GE(maker->FieldDefs.GetCount(), 2);
    EXPECT_EQ(maker->FieldDefs.GetItem(0) == remembered.GetItem(0), step.kept);
    const std::vector<int32_t> ids = FieldIDs(*maker);
    std::set<int32_t> live(ids.begin(), ids.end());
    EXPECT_EQ(live.size(), ids.size());
    if (firstStands) live.insert(firstIDs.begin(), firstIDs.end());
    EXPECT_EQ(live.size(), ids.size() + (firstStands ? firstIDs.size() : 0)) << "an id shared by two live tables";
    for (int32_t id : ids) EXPECT_GT(id, 0);
    if (step.kept) {
      EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.begin() + 2), firstIDs);
    }
    maker->RecordBuffer = maker->AllocRecordBuffer();
    EXPECT_EQ(maker->GetRecordCount(), 0);
    for (int32_t k : {3, 4}) ASSERT_EQ(InsertRow(*maker, k, "n" + std::to_string(k)), 0);
    std::vector<std::string> read;
    maker->First();
    while (maker->GetRecord(grmNext) == grOK) read.push_back(std::to_string(GetInt(*maker, "K")) + GetText(*maker, "NAME"));
    EXPECT_EQ(read, (std::vector<std::string>{"3n3", "4n4"}));
    previous = std::move(maker);
    // The shared items are as FIRST made them.
    std::vector<int32_t> rememberedIDs;
    for (int32_t i = 0; i < remembered.GetCount(); ++i) rememberedIDs.push_back(remembered.GetItem(i)->ObjectID);
    EXPECT_EQ(rememberedIDs, firstIDs);
    EXPECT_EQ(remembered.GetItem(1)->MemoryOffset, nameOffset);
  }
}

// A table made again from the very items of the last table's definitions, on that table's object:
// whatever the table before had besides its fields (rows, AUTOINC numbers, an index, a temporary
// index, its pages on files rather than in memory) the new table has nothing of it. It starts
// empty, numbers its AUTOINC field from 1, has no index and reads its rows as posted.
TEST(PrivateTable, ATableMadeAgainOnTheSameItemsHasNothingOfTheOneBefore) {
  CursorBackEnd db(BackEnd::Temp);
  const std::vector<Field> fields = {{"ID", aftAutoIncInteger, 0}, {"K", aftInteger, 0}, {"NAME", aftString, 20}};
  TKMRFieldDefs remembered;
  {
    TKMRLocalCursor first;
    MakeTaking(first, db, "FIRST", fields);
    remembered.Assign(first.FieldDefs);
    first.DeleteTable();
  }
  struct Step {
    const char* what;
    bool memoryOnly;
    // Done to the table once its rows are read.
    std::function<void(TKMRLocalCursor&)> then;
  };
  const auto nothing = [](TKMRLocalCursor&) {};
  const Step steps[] = {
      {"after a plain table", true, nothing},
      {"again, then given an index", true,
       [](TKMRLocalCursor& cursor) {
         TKMRIndexDef byK;
         byK.Name = "KDESC";
         byK.BuildFromLists({"K"}, {"DESC"}, {"CASE"});
         cursor.AddIndex(byK);
         cursor.SetIndexName("KDESC");
         EXPECT_EQ(Keys(cursor), (std::vector<int32_t>{4, 3}));
       }},
      {"after a table given an index, then given a temporary one", true,
       [](TKMRLocalCursor& cursor) {
         std::string name;
         cursor.AddTemporaryIndex({"NAME"}, {"ASC"}, false, name, {"CASE"});
         EXPECT_TRUE(cursor.FindTemporaryIndex({"NAME"}, {"ASC"}, {"CASE"}));
       }},
      {"after a table given a temporary index", false, nothing},
      {"in memory after a table on files", true, nothing},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    TKMRLocalCursor maker;
    maker.MemoryOnly = step.memoryOnly ? 1 : 0;
    auto defs = std::make_shared<TKMRFieldDefs>();
    defs->Assign(remembered);
    MakeFrom(maker, db, "AGAIN", std::move(defs));
    ASSERT_EQ(maker.FieldDefs.GetCount(), 3);
    EXPECT_EQ(maker.FieldDefs.GetItem(0), remembered.GetItem(0)) << "the items are kept";
    auto& table = static_cast<TKMRTemporaryTableData&>(*maker.TableData);
    EXPECT_EQ(table.MemoryOnly, step.memoryOnly);
    EXPECT_EQ(table.Pages->MemoryOnly(), step.memoryOnly);
    EXPECT_EQ(maker.IndexDefs.GetCount(), 0);
    EXPECT_FALSE(maker.FindTemporaryIndex({"NAME"}, {"ASC"}, {"CASE"}));
    maker.RecordBuffer = maker.AllocRecordBuffer();
    EXPECT_EQ(maker.GetRecordCount(), 0);
    for (int32_t k : {3, 4}) {
      maker.InitRecord(maker.RecordBuffer, true);
      SetInt(maker, "K", k);
      SetText(maker, "NAME", "n" + std::to_string(k));
      maker.PostToPrivateTable();
      ASSERT_EQ(maker.LastResult, 0) << maker.LastErrorText;
    }
    std::vector<std::string> read;
    maker.First();
    while (maker.GetRecord(grmNext) == grOK)
      read.push_back(std::to_string(GetInt(maker, "ID")) + ":" + std::to_string(GetInt(maker, "K")) +
                     GetText(maker, "NAME"));
    EXPECT_EQ(read, (std::vector<std::string>{"1:3n3", "2:4n4"}));
    step.then(maker);
    maker.DeleteTable();
  }
}
