// A user killed in the middle of a statement: the SQL peer runs an autocommit UPDATE of many rows,
// an autocommit DELETE of every row (on a file it opened as its only user, where the rows go at
// once), a transaction of INSERT, UPDATE and DELETE ended by COMMIT, or an ALTER TABLE that adds,
// drops or changes a column, and is killed at its k-th file event. The next read-write open shows the
// database exactly as before or exactly as after the work, never a mix, and no table a
// restructure left behind. QUORVEL_LONG_TESTS=1 kills at every event; otherwise at a spread.
// QUORVEL_CRASH_SHARD=i/n runs only the kill points k with k % n == i, so a long run can be
// split over several processes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/components/support/PupilTable.h"
#include "tests/engine/sql/support/KilledPeerRun.h"

namespace {

bool LongRuns() { return std::getenv("QUORVEL_LONG_TESTS") != nullptr; }

// The kill points this process takes: {i, n} from QUORVEL_CRASH_SHARD=i/n, {0, 1} without it.
std::pair<int, int> Shard() {
  const char* text = std::getenv("QUORVEL_CRASH_SHARD");
  int index = 0, count = 1;
  if (text != nullptr && std::sscanf(text, "%d/%d", &index, &count) == 2 && count > 0 && index >= 0 &&
      index < count)
    return {index, count};
  return {0, 1};
}

class SQLKilledStatements : public comptest::ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    CreateFile(FilePath());
    {
      auto db = Open();
      comptest::CreatePupilTable("BDID");
      TKMRTable t;
      t.SetDatabaseName("BDID");
      t.SetTableName("alumnos");
      t.Open();
      db->StartTransaction();
      comptest::AppendPupils(t, 1, 40);
      db->Commit();
    }
    original_ = testsupport::ReadWholeFile(FilePath());
  }
  std::unique_ptr<TKMRDatabase> Open() {
    auto db = MakeDatabase(FilePath());
    db->SetSilentMode(true);
    db->OpenConnection();
    return db;
  }
  // The whole database, opened read-write; fails the test when it does not open.
  std::vector<std::string> Dump() {
    try {
      auto db = Open();
      std::vector<std::string> names;
      db->GetTableNames(names);
      for (const std::string& name : names) EXPECT_NE(name.rfind("OLD_", 0), 0u) << name;
      return comptest::DumpDatabase("BDID");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the database does not open: " << e.what();
      return {};
    }
  }
  void Restore() {
    for (const std::string& name : dir_.Entries()) std::filesystem::remove(dir_.File(name));
    testsupport::WriteWholeFile(FilePath(), original_);
  }
  // Runs the statements in a peer; with killAt > 0 the peer is killed at that file event.
  // Answers the number of file events the statements made (when the peer lived to the end), or
  // -1 when it was killed.
  int RunInPeer(const std::vector<std::string>& statements, int killAt, bool singleUser) {
    const sqltest::PeerRun run =
        sqltest::RunStatementsInPeer(SQL_PEER, FilePath(), "secreto", statements, killAt, singleUser);
    for (size_t i = 0; i < run.answers.size(); ++i)
      EXPECT_EQ(run.answers[i].rfind("ok", 0), 0u) << statements[i] << ": " << run.answers[i];
    return run.killed ? -1 : run.events;
  }

  std::string original_;
};

TEST_F(SQLKilledStatements, TheNextOpenShowsTheOldOrTheNewDatabase) {
  struct Case {
    const char* what;
    std::vector<std::string> statements;
    bool singleUser = false;
  };
  const Case cases[] = {
      {"autocommit UPDATE", {"update alumnos set norden=norden+1, nomb=\"N\"+nomb where numero>\"000002\""}},
      {"autocommit DELETE of every row", {"delete from alumnos"}, true},
      {"transaction",
       {"START TRANSACTION", "insert into alumnos (numero, nomb) values (\"000100\", \"nuevo\")",
        "update alumnos set ape1=\"Ruiz\" where norden<20", "delete from alumnos where numero>\"000030\"", "COMMIT"}},
      {"ALTER TABLE ADD", {"ALTER TABLE alumnos ADD (extra VARCHAR(10) DEFAULT 'x')"}},
      {"ALTER TABLE DROP", {"ALTER TABLE alumnos DROP COLUMN cie"}},
      {"ALTER TABLE MODIFY", {"ALTER TABLE alumnos MODIFY (nomb VARCHAR(40))"}},
  };
  const std::vector<std::string> before = Dump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restore();
    const int events = RunInPeer(c.statements, 0, c.singleUser);
    ASSERT_GT(events, 0);
    const std::vector<std::string> after = Dump();
    ASSERT_TRUE(after != before);
    const int step = LongRuns() ? 1 : std::max(1, events / 12);
    const auto [shard, shards] = Shard();
    for (int k = 1; k <= events; k += step) {
      if (k % shards != shard) continue;
      SCOPED_TRACE(k);
      Restore();
      EXPECT_EQ(RunInPeer(c.statements, k, c.singleUser), -1);
      const std::vector<std::string> found = Dump();
      EXPECT_TRUE(found == before || found == after);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
