// Row-changing statements against another user of the same file (the SQL peer, a process of its
// own): a table lock the peer holds makes INSERT, UPDATE and DELETE try the statement lock their
// rounds and fail with "Table is locked", changing nothing; a record lock it holds makes UPDATE
// fail after its attempts with nothing kept, and letting it go meanwhile lets UPDATE complete
// once; a transaction's changes are seen by the peer only after COMMIT. Every wait goes through
// the storage sleep, which the tests count instead of sleeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRQuery.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/dml/KMRSQLUpdate.h"
#include "engine/sql/dml/KMRStatementRunner.h"
#include "engine/storage/catalog/KMRTableLockTypes.h"
#include "engine/storage/file/KMRRetry.h"
#include "engine/storage/local/KMRCursorWaits.h"
#include "platform/data/Field.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/components/support/PupilTable.h"
#include "tests/engine/sql/support/SQLErrorCode.h"
#include "tests/engine/storage/support/PeerProcess.h"

namespace {

// Counts the storage sleeps by their length for its lifetime (no time passes); onSleep, when set,
// runs at each one.
class CountedSleeps {
 public:
  CountedSleeps() {
    previous_ = SetStorageSleepHook([this](int32_t ms) {
      ++byLength[ms];
      if (onSleep) onSleep(ms);
    });
  }
  ~CountedSleeps() { SetStorageSleepHook(previous_); }
  int32_t Between(int32_t from, int32_t to) const {
    int32_t n = 0;
    for (const auto& [ms, count] : byLength)
      if (ms >= from && ms <= to) n += count;
    return n;
  }
  std::map<int32_t, int32_t> byLength;
  std::function<void(int32_t)> onSleep;

 private:
  std::function<void(int32_t)> previous_;
};

class SQLMultiUser : public comptest::ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    CreateFile(FilePath());
    database_ = OpenSharedDatabase(FilePath());
    comptest::CreatePupilTable("BDID");
    TKMRTable t;
    t.SetDatabaseName("BDID");
    t.SetTableName("alumnos");
    t.Open();
    comptest::AppendPupils(t, 1, 8);
    query_ = std::make_unique<TKMRQuery>();
    query_->SetDatabaseName("BDID");
    ASSERT_EQ(peer_.Ask("waits 1 0"), "ok");
    ASSERT_EQ(peer_.Ask("open " + FilePath() + " secreto"), "ok");
  }
  void TearDown() override {
    peer_.Ask("exit");
    peer_.Wait();
    query_.reset();
    database_.reset();
    ComponentTest::TearDown();
  }
  // The program's way: close, clear, add the text, execute.
  int32_t Exec(const std::string& text) {
    query_->Close();
    query_->SQL().Clear();
    query_->SQL().Add(text);
    query_->ExecSQL();
    return query_->RowsAffected();
  }
  std::vector<std::string> Dump() { return comptest::DumpDatabase("BDID"); }

  std::unique_ptr<TKMRDatabase> database_;
  storagetest::PeerProcess peer_{SQL_PEER};
  std::unique_ptr<TKMRQuery> query_;
};

// The waits the statements use, pinned: UPDATE's attempts and their pause, the statement lock's
// tries and their pause, the record lock's tries and their pause.
TEST_F(SQLMultiUser, TheWaitsArePinned) {
  const TKMRRowStatementOptions options;
  const TKMRCursorWaits cursor;
  const std::pair<int32_t, int32_t> waits[] = {
      {cursor.RecordTries, 15},
      {cursor.RecordSleepMs, 100},
      {TKMRSQLUpdate::kAttempts, 15},
      {TKMRSQLUpdate::kAttemptPauseMs, 100},
      {options.LockTries, 1125},
      {options.LockSleepMs, 80},
  };
  for (const auto& [value, pinned] : waits) EXPECT_EQ(value, pinned);
}

// A reader or a writer-to-be among the peer's locks: the statement tries the statement lock 1125
// times, a pause of 40 to 80 ms between two tries, and fails with its code; nothing changed.
// UPDATE runs all that again in each of its attempts.
TEST_F(SQLMultiUser, APeersTableLockFailsTheStatementWithNothingChanged) {
  const std::vector<std::string> before = Dump();
  struct Case {
    const char* text;
    int32_t code;
    int32_t attempts;
  };
  const Case cases[] = {
      {"update alumnos set nomb=\"x\" where numero>\"000003\"", 20223, 15},
      {"delete from alumnos where numero>\"000003\"", 20223, 1},
      {"delete from alumnos", 20223, 1},
      {"insert into alumnos (numero, nomb) values (\"000100\", \"z\")", 20224, 1},
  };
  for (const int lockType : {tlRead, tlPendingWrite}) {
    SCOPED_TRACE(lockType);
    ASSERT_EQ(peer_.Ask("tlock alumnos " + std::to_string(lockType)), "ok 1");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      CountedSleeps sleeps;
      EXPECT_EQ(ErrorCodeOf([&] { Exec(c.text); }), c.code);
      EXPECT_EQ(sleeps.Between(40, 80), c.attempts * 1124);
      EXPECT_EQ(sleeps.byLength[100], c.attempts - 1);
      EXPECT_EQ(Dump(), before);
    }
    ASSERT_EQ(peer_.Ask("tunlock alumnos " + std::to_string(lockType)), "ok 1");
  }
  EXPECT_EQ(Exec("delete from alumnos where numero>\"000003\""), 5);
}

// The peer edits pupil 5: an UPDATE over it fails after its 15 attempts, 100 ms apart, each of
// them trying the record lock 15 times 100 ms apart, keeping nothing; let go after the 4th try,
// the 5th gets the lock and the statement changes every row once.
TEST_F(SQLMultiUser, APeersRecordLockFailsUpdateOrLetsItCompleteOnce) {
  const std::vector<std::string> before = Dump();
  const std::string text = "update alumnos set norden=norden+100 where numero>=\"000003\"";
  ASSERT_EQ(peer_.Ask("rlock alumnos 000005"), "ok");
  {
    CountedSleeps sleeps;
    EXPECT_EQ(ErrorCodeOf([&] { Exec(text); }), -12);  // "Record is locked"
    EXPECT_EQ(sleeps.byLength[100], 15 * 15 + 14);
    EXPECT_EQ(Dump(), before);
  }
  {
    CountedSleeps sleeps;
    sleeps.onSleep = [&](int32_t ms) {
      if (ms == 100 && sleeps.byLength[100] == 4) {
        EXPECT_EQ(peer_.Ask("runlock alumnos"), "ok");
      }
    };
    EXPECT_EQ(Exec(text), 6);
    EXPECT_EQ(sleeps.byLength[100], 4);
  }
  EXPECT_EQ(peer_.Ask("rows select numero, norden from alumnos order by numero"),
            "ok 000001|1;000002|2;000003|103;000004|104;000005|105;000006|106;000007|107;000008|108");
}

// The peer edits pupil 5: a DELETE of every row, with a condition or without one (which deletes
// from the first row on), fails at that row and keeps nothing; let go, it deletes every row.
TEST_F(SQLMultiUser, APeersRecordLockFailsADeleteOfEveryRowWithNothingKept) {
  const std::vector<std::string> before = Dump();
  ASSERT_EQ(peer_.Ask("rlock alumnos 000005"), "ok");
  for (const char* text : {"delete from alumnos where numero>=\"000001\"", "delete from alumnos"}) {
    SCOPED_TRACE(text);
    CountedSleeps sleeps;
    EXPECT_EQ(ErrorCodeOf([&] { Exec(text); }), -12);  // "Record is locked"
    EXPECT_EQ(Dump(), before);
  }
  EXPECT_EQ(peer_.Ask("runlock alumnos"), "ok");
  EXPECT_EQ(Exec("delete from alumnos"), 8);
  EXPECT_EQ(Exec("delete from alumnos"), 0);
}

// One text run again and again by one query (which keeps its tokens) follows the table's
// definitions as the peer changes them between two runs: a column added, the first one dropped,
// the table dropped.
TEST_F(SQLMultiUser, ARunAfterThePeersDefinitionStatementSeesTheNewDefinitions) {
  Exec("CREATE TABLE marcas (numero VARCHAR(6))");
  const std::string text = "insert into marcas values (\"000007\")";
  EXPECT_EQ(Exec(text), 1);
  ASSERT_EQ(peer_.Ask("exec ALTER TABLE marcas ADD (nota INTEGER)"), "ok 0");
  EXPECT_EQ(Exec(text), 1);
  ASSERT_EQ(peer_.Ask("exec ALTER TABLE marcas DROP COLUMN numero"), "ok 0");
  EXPECT_EQ(Exec(text), 1);
  EXPECT_EQ(peer_.Ask("rows select nota from marcas order by nota"), "ok ;;7");
  ASSERT_EQ(peer_.Ask("exec DROP TABLE marcas"), "ok 0");
  EXPECT_NE(ErrorCodeOf([&] { Exec(text); }), 0);
}

// Changes of an open transaction stay out of the peer's sight, whole, until COMMIT.
TEST_F(SQLMultiUser, ThePeerSeesATransactionOnlyAfterCommit) {
  const std::string select = "rows select numero, nomb from alumnos where numero>=\"000006\" order by numero";
  const std::string old = "ok 000006|Nombre6;000007|Nombre7;000008|Nombre8";
  ASSERT_EQ(peer_.Ask(select), old);
  Exec("START TRANSACTION");
  EXPECT_EQ(Exec("insert into alumnos (numero, nomb) values (\"000009\", \"nuevo\")"), 1);
  EXPECT_EQ(Exec("update alumnos set nomb=\"cambiado\" where numero=\"000007\""), 1);
  EXPECT_EQ(Exec("delete from alumnos where numero=\"000006\""), 1);
  EXPECT_EQ(peer_.Ask(select), old);
  Exec("COMMIT");
  EXPECT_EQ(peer_.Ask(select), "ok 000007|cambiado;000008|Nombre8;000009|nuevo");
}

}  // namespace
