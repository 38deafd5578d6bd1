// The database object's own behaviour, on a stand-in back end without pages: table objects found
// by the catalog's name rule, names appended, rollback reaching every table object.
#include "engine/storage/catalog/KMRDatabaseData.h"

#include <gtest/gtest.h>

#include "engine/storage/table/KMRTableData.h"
#include "engine/values/cursor/KMRCursor.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"

namespace {

class StandInTable : public TKMRTableData {
 public:
  using TKMRTableData::TKMRTableData;
  void RollbackTable(int32_t sessionID) override { RolledBack.push_back(sessionID); }
  std::vector<int32_t> RolledBack;
};

class StandInDatabase : public TKMRDatabaseData {
 public:
  TKMRTableData* CreateTableData(TKMRCursor& cursor) override {
    auto* t = new StandInTable(this);
    t->TableName = cursor.TableName;
    return AddTableData(t);
  }
  int32_t GetNextObjectID() override { return ++next_; }

 private:
  int32_t next_ = 0;
};

TEST(DatabaseData, TablesByCatalogNameRuleNamesAndRollback) {
  StandInDatabase db;
  TKMRCursor a, b, c;
  a.TableName = "Alumnos";
  b.TableName = "ALUMNOS";
  c.TableName = "\xC9xito";  // non-ASCII letters keep their case
  TKMRTableData* t = db.GetTableData(a);
  EXPECT_EQ(db.GetTableData(b), t);
  EXPECT_EQ(db.FindTableData(c), nullptr);
  TKMRTableData* u = db.GetTableData(c);
  c.TableName = "\xE9xito";
  EXPECT_EQ(db.FindTableData(c), nullptr);
  EXPECT_TRUE(db.TableExists("alumnos"));
  EXPECT_FALSE(db.TableExists("\xE9XITO"));
  std::vector<std::string> names = {"kept"};
  db.GetTableNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "Alumnos", "\xC9xito"}));
  db.Rollback(3);  // no page manager: every table object still rolls back
  EXPECT_EQ(static_cast<StandInTable*>(t)->RolledBack, std::vector<int32_t>{3});
  EXPECT_EQ(static_cast<StandInTable*>(u)->RolledBack, std::vector<int32_t>{3});
  delete u;  // a table object leaves the list itself
  EXPECT_EQ(db.Tables.size(), 1u);
  storagetest::TestSession s;
  db.ConnectSession(s);
  EXPECT_EQ(s.SessionID, 0);
  EXPECT_FALSE(db.FreeIfNoSessions());
  db.DisconnectSession(s);
  EXPECT_TRUE(db.FreeIfNoSessions());
}

}  // namespace
