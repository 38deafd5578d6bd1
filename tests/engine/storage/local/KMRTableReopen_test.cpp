// A disk table closed by its last cursor and opened again by the same database object: the open
// sees whatever changed in between, whether another database object on the file (as another
// process would) changed its records, definitions or the table itself, or this session rolled
// back what it did before the close, or left a temporary index behind.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/values/definitions/KMRIndexDef.h"
#include "engine/values/variant/KMRVariant.h"
#include "engine/storage/catalog/KMRDatabaseData.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/CursorBackEnds.h"
#include "tests/engine/storage/support/ProcessTableShape.h"

using storagetest::BackEnd;
using storagetest::CursorBackEnd;
using storagetest::InsertRow;
using storagetest::Keys;

namespace {

std::string FieldNames(const TKMRCursor& cursor) {
  std::string out;
  for (int32_t i = 0; i < cursor.FieldDefs.GetCount(); ++i) out += (i ? "," : "") + cursor.FieldDefs.GetItem(i)->Name;
  return out;
}

std::string IndexNames(const TKMRCursor& cursor) {
  std::string out;
  for (int32_t i = 0; i < cursor.IndexDefs.GetCount(); ++i) out += (i ? "," : "") + cursor.IndexDefs.GetItem(i)->Name;
  return out;
}

// A record of key k whatever the second field is called (a text field in every shape here).
int32_t InsertKey(TKMRCursor& cursor, int32_t k) {
  cursor.InitRecord(cursor.RecordBuffer, true);
  storagetest::SetInt(cursor, "K", k);
  TKMRVariant text;
  text.SetAsString("t" + std::to_string(k));
  cursor.SetFieldValue(text, 1, nullptr, false);
  cursor.Post(true);
  return cursor.LastResult;
}

// The pupils table with keys 1 and 2, opened and closed once, so that the database object has met
// the table before anything changes.
struct PupilsFile {
  explicit PupilsFile(bool multiUser) : db(BackEnd::Disk, multiUser) {
    table = db.CreatePupils({{1, "a"}, {2, "b"}});
    EXPECT_EQ(Keys(*db.Open(table)), (std::vector<int32_t>{1, 2}));
  }

  CursorBackEnd db;
  std::string table;
};

// Changes made through a database object of its own (another process to this one) while this
// one has the table closed.
TEST(TableReopenTest, AnOpenSeesWhatAnotherProcessChangedMeanwhile) {
  using Change = std::function<void(TKMRLocalSession& other, const std::string& table)>;
  struct Case {
    const char* name;
    Change change;
    std::vector<int32_t> keys;
    std::string fields;
    std::string indexes;
  };
  const std::vector<Case> cases = {
      {"insert",
       [](TKMRLocalSession& other, const std::string& table) {
         ASSERT_EQ(InsertKey(*storagetest::OpenCursor(other, table), 7), 0);
       },
       {1, 2, 7}, "K,NAME,B", "PK,BYNAME"},
      {"rename field",
       [](TKMRLocalSession& other, const std::string& table) {
         storagetest::OpenCursor(other, table)->RenameField("NAME", "NOMBRE");
       },
       {1, 2}, "K,NOMBRE,B", "PK,BYNAME"},
      {"add index",
       [](TKMRLocalSession& other, const std::string& table) {
         TKMRIndexDef def;
         def.Name = "KDESC";
         def.BuildFromLists({"K"}, {"DESC"}, {"CASE"});
         storagetest::OpenCursor(other, table)->AddIndex(def);
       },
       {1, 2}, "K,NAME,B", "PK,BYNAME,KDESC"},
      {"empty",
       [](TKMRLocalSession& other, const std::string& table) {
         TKMRLocalCursor cursor;
         cursor.Session = &other;
         cursor.TableName = table;
         cursor.EmptyTable();
       },
       {}, "K,NAME,B", "PK,BYNAME"},
      {"drop and create again",
       [](TKMRLocalSession& other, const std::string& table) {
         TKMRLocalCursor cursor;
         cursor.Session = &other;
         cursor.TableName = table;
         cursor.DeleteTable();
         TKMRFieldDefs fields;
         storagetest::AddField(fields, "K", aftInteger);
         storagetest::AddField(fields, "TEXTO", aftString, 10);
         TKMRIndexDefs indexes;
         TKMRConstraintDefs constraints;
         cursor.CreateTable(fields, indexes, constraints);
         ASSERT_EQ(InsertKey(*storagetest::OpenCursor(other, table), 5), 0);
       },
       {5}, "K,TEXTO", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PupilsFile file(true);
    std::unique_ptr<TKMRLocalSession> other = file.db.NewSession("OTHER");
    c.change(*other, file.table);
    other->SetConnected(false);
    auto cursor = file.db.Open(file.table);
    EXPECT_EQ(Keys(*cursor), c.keys);
    EXPECT_EQ(FieldNames(*cursor), c.fields);
    EXPECT_EQ(IndexNames(*cursor), c.indexes);
    // The table takes changes as the file now has it.
    EXPECT_EQ(InsertKey(*cursor, 9), 0);
    std::vector<int32_t> keys = c.keys;
    keys.push_back(9);
    EXPECT_EQ(Keys(*cursor), keys);
  }
}

// What this session did before the close and took back after it is gone at the next open, and
// the table goes on from the rolled-back state (single-user: the counters were kept back for the
// commit; multi-user: written at once).
TEST(TableReopenTest, ARollbackAfterTheCloseIsSeenAtTheNextOpen) {
  for (const bool multiUser : {false, true}) {
    SCOPED_TRACE(multiUser ? "multi-user" : "single-user");
    PupilsFile file(multiUser);
    file.db.Session->StartTransaction();
    {
      auto cursor = file.db.Open(file.table);
      ASSERT_EQ(InsertKey(*cursor, 3), 0);
      ASSERT_EQ(InsertKey(*cursor, 4), 0);
    }
    file.db.Session->Rollback();
    auto cursor = file.db.Open(file.table);
    EXPECT_EQ(Keys(*cursor), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(cursor->GetRecordCount(), 2);
    ASSERT_EQ(InsertKey(*cursor, 3), 0);
    cursor->SetIndexName("PK");
    EXPECT_EQ(Keys(*cursor), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(cursor->GetRecordCount(), 3);
  }
}

// An open refused because another process holds the table exclusively leaves nothing listed: once
// that process lets go, the table opens and can be deleted (no cursor of this one still has it).
TEST(TableReopenTest, ARefusedOpenLeavesTheTableFree) {
  storagetest::InstantSleeps sleeps;
  PupilsFile file(true);
  std::unique_ptr<TKMRLocalSession> other = file.db.NewSession("OTHER");
  auto exclusive = std::make_unique<TKMRLocalCursor>();
  exclusive->Session = other.get();
  exclusive->TableName = file.table;
  exclusive->Exclusive = true;
  exclusive->OpenTable(nullptr, nullptr, nullptr);
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_EQ(storagetest::NativeErrorOf([&] { file.db.Open(file.table); }), 20209);
  exclusive.reset();
  other->SetConnected(false);
  EXPECT_EQ(Keys(*file.db.Open(file.table)), (std::vector<int32_t>{1, 2}));
  TKMRLocalCursor dropper;
  dropper.Session = file.db.Session.get();
  dropper.TableName = file.table;
  dropper.DeleteTable();
  file.db.Tables.clear();
  EXPECT_FALSE(file.db.Session->DatabaseData()->TableExists(file.table));
}

// The table dropped by another process and made again here under its name, in another shape.
TEST(TableReopenTest, ATableDroppedElsewhereIsMadeAgainHere) {
  PupilsFile file(true);
  std::unique_ptr<TKMRLocalSession> other = file.db.NewSession("OTHER");
  {
    TKMRLocalCursor dropper;
    dropper.Session = other.get();
    dropper.TableName = file.table;
    dropper.DeleteTable();
  }
  other->SetConnected(false);
  TKMRLocalCursor maker;
  maker.Session = file.db.Session.get();
  maker.TableName = file.table;
  TKMRFieldDefs fields;
  storagetest::AddField(fields, "K", aftInteger);
  storagetest::AddField(fields, "TEXTO", aftString, 10);
  TKMRIndexDefs indexes;
  TKMRConstraintDefs constraints;
  maker.CreateTable(fields, indexes, constraints);
  auto cursor = file.db.Open(file.table);
  EXPECT_EQ(FieldNames(*cursor), "K,TEXTO");
  EXPECT_EQ(Keys(*cursor), std::vector<int32_t>{});
  ASSERT_EQ(InsertKey(*cursor, 4), 0);
  EXPECT_EQ(Keys(*cursor), std::vector<int32_t>{4});
}

// A temporary index lives while the table is open; a field renamed here is stored.
TEST(TableReopenTest, AnOpenAfterTheLastCloseHasNoTemporaryIndexAndTheStoredNames) {
  PupilsFile file(false);
  {
    auto cursor = file.db.Open(file.table);
    std::string name;
    cursor->AddTemporaryIndex({"NAME"}, {"ASC"}, false, name, {"CASE"});
    EXPECT_EQ(cursor->IndexDefs.GetCount(), 3);
    cursor->RenameField("NAME", "NOMBRE");
  }
  auto cursor = file.db.Open(file.table);
  EXPECT_EQ(IndexNames(*cursor), "PK,BYNAME");
  EXPECT_EQ(FieldNames(*cursor), "K,NOMBRE,B");
  EXPECT_EQ(Keys(*cursor), (std::vector<int32_t>{1, 2}));
}

}  // namespace
