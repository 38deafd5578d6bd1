// The read locks a SELECT takes on its tables: a peer process holding a write lock on a table of
// a multi-user file makes the statement try its rounds and fail with "Table is locked", holding
// nothing afterwards; once the peer lets go the same statement runs. INSERT, UPDATE and DELETE
// likewise, with nothing of them kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/processor/KMRSQLProcessor.h"
#include "engine/storage/catalog/KMRTableLockTypes.h"
#include "engine/storage/file/KMRRetry.h"
#include "engine/values/cursor/KMRCursor.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/components/support/ForkedProcess.h"
#include "tests/engine/sql/components/support/PupilTable.h"
#include "tests/engine/sql/support/SQLErrorCode.h"
#include "tests/engine/sql/support/SQLStubQuery.h"

namespace {

class SQLLocks : public comptest::ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    CreateFile(FilePath());
    auto db = OpenMultiUser();
    comptest::CreatePupilTable("BDID");
    TKMRTable t;
    t.SetDatabaseName("BDID");
    t.SetTableName("alumnos");
    t.Open();
    comptest::AppendPupils(t, 1, 5);
  }
  // The peer's part: holds a write lock on "alumnos", says 'l', and lets go when told 'q'.
  std::function<int(comptest::ForkedProcess&)> HoldWriteLock() {
    return [this](comptest::ForkedProcess& self) {
      auto db = OpenMultiUser();
      TKMRTable t;
      t.SetDatabaseName("BDID");
      t.SetTableName("alumnos");
      t.Open();
      if (!t.Cursor()->LockTable(tlWrite, 1, false, 20)) return 3;
      self.Send('l');
      if (self.Receive() != 'q') return 4;
      t.Cursor()->UnlockTable(tlWrite, false);
      return 0;
    };
  }
  std::unique_ptr<TKMRDatabase> OpenMultiUser() {
    return OpenSharedDatabase(FilePath());
  }
};

TEST_F(SQLLocks, APeersWriteLockFailsTheStatementAfterItsRounds) {
  comptest::ForkedProcess peer(HoldWriteLock());
  ASSERT_EQ(peer.Receive(), 'l');
  int32_t rounds = 0;
  auto previous = SetStorageSleepHook([&](int32_t ms) {
    if (ms == 100) ++rounds;
  });
  {
    auto db = OpenMultiUser();
    SQLStubQuery query;
    query.DatabaseName = "BDID";
    TKMRSQLProcessor processor(query);
    processor.SetSQLText("SELECT numero FROM alumnos");
    EXPECT_EQ(comptest::NativeErrorOf([&] { processor.ExecuteStatements(); }), 20225);
    EXPECT_EQ(rounds, 899);  // a pause between two of the 900 rounds
    peer.Send('q');
    EXPECT_EQ(peer.Wait(), 0);
    rounds = 0;
    EXPECT_NE(processor.ExecuteStatements(), nullptr);
    EXPECT_EQ(rounds, 0);
  }
  SetStorageSleepHook(previous);
}

// Row changes: the statement tries the table lock its rounds and fails with "Table is locked",
// changing nothing and holding nothing; once the peer lets go the same statement runs.
TEST_F(SQLLocks, APeersWriteLockFailsRowChangesWithNothingKept) {
  comptest::ForkedProcess peer(HoldWriteLock());
  ASSERT_EQ(peer.Receive(), 'l');
  auto previous = SetStorageSleepHook([](int32_t) {});
  {
    auto db = OpenMultiUser();
    const std::vector<std::string> before = comptest::DumpDatabase("BDID");
    SQLStubQuery query;
    query.DatabaseName = "BDID";
    auto run = [&](const std::string& text) {
      TKMRSQLProcessor processor(query);
      processor.SetSQLText(text);
      processor.ExecuteNoResult();
      return processor.RowsAffected;
    };
    struct Case {
      const char* text;
      std::vector<int32_t> codes;  // "Table is locked" of the statement, or of its SELECT's read lock
    };
    const Case cases[] = {
        {"UPDATE alumnos SET nomb = 'x' WHERE norden > 1", {20223, 20225}},
        {"DELETE FROM alumnos WHERE norden > 1", {20223, 20225}},
        {"INSERT INTO alumnos (numero) VALUES ('000100')", {20224}},
    };
    for (const Case& c : cases) {
      const int32_t code = ErrorCodeOf([&] { run(c.text); });
      EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), code), c.codes.end()) << c.text << ": " << code;
      EXPECT_TRUE(comptest::DumpDatabase("BDID") == before) << c.text;
    }
    peer.Send('q');
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_EQ(run("DELETE FROM alumnos WHERE norden > 1"), 4);
  }
  SetStorageSleepHook(previous);
}

}  // namespace
