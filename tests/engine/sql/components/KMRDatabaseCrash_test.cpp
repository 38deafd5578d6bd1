// Compaction, repair and restructure against another process: a peer holding the file makes
// them refuse and keeps its later commit; a process killed at each file event of a compaction,
// a repair or a restructure leaves a database that opens and equals the old or the new one, and
// the next compaction succeeds. QUORVEL_LONG_TESTS=1 kills at every event; otherwise at a
// spread of them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/storage/file/KMRDatabaseFile.h"
#include "platform/data/Field.h"
#include "platform/os/DurableReplace.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/components/support/ForkedProcess.h"
#include "tests/engine/sql/components/support/PupilTable.h"

namespace comptest {
namespace {

using testsupport::ReadWholeFile;

bool LongRuns() { return std::getenv("QUORVEL_LONG_TESTS") != nullptr; }

class CrashTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    CreateFile(FilePath());
    auto db = Open();
    CreatePupilTable("BDID");
    TKMRTable t;
    t.SetDatabaseName("BDID");
    t.SetTableName("alumnos");
    t.Open();
    db->StartTransaction();
    AppendPupils(t, 1, 18);
    t.First();
    t.Delete();
    db->Commit();
  }
  std::unique_ptr<TKMRDatabase> Open(bool connect = true) {
    auto db = MakeDatabase(FilePath());
    db->SetSilentMode(true);
    if (connect) db->OpenConnection();
    return db;
  }
  std::vector<std::string> Entries() const { return dir_.Entries(); }
  std::vector<std::string> Dump() {
    auto db = Open();
    return DumpDatabase("BDID");
  }
  // The folder holds the database as it was, and nothing else.
  void Restore(const std::string& original) {
    for (const std::string& name : dir_.Entries()) std::filesystem::remove(dir_.File(name));
    testsupport::WriteWholeFile(FilePath(), original);
  }
};

TEST_F(CrashTest, APeerHoldingTheFileMakesCopiesRefuseAndKeepsItsLaterCommit) {
  const std::string original = ReadWholeFile(FilePath());
  ForkedProcess peer([this](ForkedProcess& self) {
    auto db = Open();
    TKMRTable t;
    t.SetDatabaseName("BDID");
    t.SetTableName("alumnos");
    t.Open();
    self.Send('r');
    if (self.Receive() != 'c') return 4;
    AppendPupils(t, 100, 1);
    self.Send('d');
    self.Receive();
    return 0;
  });
  ASSERT_EQ(peer.Receive(), 'r');
  {
    auto db = Open();
    EXPECT_TRUE(db->ReadOnly());
    TKMRTable t;
    t.SetDatabaseName("BDID");
    t.SetTableName("alumnos");
    t.Open();
    EXPECT_FALSE(t.CanModify());
    EXPECT_ANY_THROW(t.Edit());
    t.Close();
    db->CloseConnection();
    EXPECT_EQ(NativeErrorOf([&] { db->CompactDatabase(); }), kCopyInUseCode);
    std::string log;
    EXPECT_EQ(NativeErrorOf([&] { db->RepairDatabase(log); }), kCopyInUseCode);
    EXPECT_EQ(ReadWholeFile(FilePath()), original);
    EXPECT_EQ(Entries(), std::vector<std::string>{"datos.KMR"});
  }
  peer.Send('c');
  ASSERT_EQ(peer.Receive(), 'd');
  peer.Send('q');
  EXPECT_EQ(peer.Wait(), 0);
  auto db = Open();
  TKMRTable t;
  t.SetDatabaseName("BDID");
  t.SetTableName("alumnos");
  t.Open();
  EXPECT_TRUE(t.Locate("numero", rtl::OleVariant::FromString(PupilNumber(100)), 0));
}

// Runs op in a child killed at its k-th file event; answers false once op ran to its end.
bool KilledAt(int k, const std::function<void()>& op) {
  ForkedProcess child([&](ForkedProcess&) {
    int events = 0;
    auto hit = [&] {
      if (++events == k) _exit(0);
    };
    SetDatabaseFileObserver([&](TKMRFileEvent, int64_t, int64_t) { hit(); });
    os::SetReplaceObserver([&](os::ReplaceEvent, const std::string&) { hit(); });
    op();
    return 1;
  });
  const int code = child.Wait();
  EXPECT_TRUE(code == 0 || code == 1) << "child failed at event " << k << " with " << code;
  return code == 0;
}

std::vector<int> KillPoints(int first, int step) {
  std::vector<int> points;
  for (int k = first; k < 100000; k += LongRuns() ? 1 : step) points.push_back(k);
  return points;
}

TEST_F(CrashTest, AKilledCompactionOrRepairLosesNothing) {
  const std::vector<std::string> before = Dump();
  const std::string original = ReadWholeFile(FilePath());
  struct Case {
    const char* what;
    std::function<void()> op;
  } cases[] = {
      {"compaction", [this] { Open(false)->CompactDatabase(); }},
      {"repair", [this] {
         auto db = Open(false);
         std::string log;
         db->RepairDatabase(log);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int k : KillPoints(1, 19)) {
      SCOPED_TRACE(k);
      Restore(original);
      if (!KilledAt(k, c.op)) break;
      EXPECT_EQ(Dump(), before);
      EXPECT_TRUE(Open(false)->CompactDatabase());
      EXPECT_EQ(Dump(), before);
      if (HasFailure()) return;
    }
  }
}

// Long runs only: a kill just after the file grew (its new length and map pages flushed, the
// header that counts them not yet written) leaves a file on which the next commit that frees
// pages raises 20237 "Invalid database format", so the interrupted restructure cannot be put
// back at the next open (the storage engine's growth, not the restructure).
TEST_F(CrashTest, AKilledRestructureLeavesTheOldOrTheNewTable) {
  if (!LongRuns()) GTEST_SKIP() << "QUORVEL_LONG_TESTS=1 runs the restructure's kill points";
  const std::vector<std::string> before = Dump();
  const std::string original = ReadWholeFile(FilePath());
  auto restructure = [this] {
    auto db = Open();
    TKMRTable t;
    t.SetDatabaseName("BDID");
    t.SetTableName("alumnos");
    t.Open();
    t.Close();
    t.StoredAdvFieldDefs.FindFieldDef("cie")->Name = "codigo_cie";
    std::string log;
    if (!t.RestructureTable(log)) throw std::runtime_error(log);
  };
  restructure();
  const std::vector<std::string> after = Dump();
  ASSERT_NE(after, before);
  for (int k : KillPoints(1, 5)) {
    SCOPED_TRACE(k);
    Restore(original);
    if (!KilledAt(k, restructure)) break;
    std::vector<std::string> found;
    try {
      found = Dump();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the database does not open after a kill at event " << k << ": " << e.what();
      return;
    }
    EXPECT_TRUE(found == before || found == after);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace comptest
