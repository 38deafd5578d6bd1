// The peer dies at every write of a database creation and of a catalog change. After a cut
// creation the next open fails clearly or shows the new, empty catalog; a creation of a new name
// cut at any file event (write, flush, rename, folder flush) leaves nothing under the name or the
// complete file; after a cut catalog change it shows the old catalog or the new one, never a
// shorter table list.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/PeerProcess.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::AddStandInTable;
using storagetest::InstantSleeps;
using storagetest::MakePassword;
using storagetest::NativeErrorOf;
using storagetest::TestSession;

// Opens the file and answers its table names; false when the open failed with an engine error or
// the file says it needs repair.
bool OpenNames(const std::string& path, std::set<std::string>& names, bool& needsRepair) {
  TKMRDiskDatabaseData db(path, MakePassword("pw"));
  TestSession s;
  int32_t code = NativeErrorOf([&] {
    db.ConnectSession(s);
    std::vector<std::string> list;
    db.GetTableNames(list);
    names = std::set<std::string>(list.begin(), list.end());
  });
  needsRepair = s.NeedsRepair;
  if (db.DiskPageManager) db.DisconnectSession(s);
  return code == 0;
}

TEST(CatalogCrash, DeathAtEveryWriteOfCreateDatabase) {
  storagetest::TempDir dir;
  InstantSleeps sleeps;
  const std::string path = dir.File("crash.KMR");
  int completed = 0;
  for (int k = 1; k < 200 && !completed; ++k) {
    storagetest::PeerProcess peer(STORAGE_PEER);
    ASSERT_EQ(peer.Ask("crashafter " + std::to_string(k)), "ok");
    std::string answer = peer.Ask("db.create " + path + " pw 20");
    if (answer == "ok") completed = k;
    peer.Kill();
    std::set<std::string> names;
    bool repair = false;
    if (OpenNames(path, names, repair)) {
      EXPECT_TRUE(names.empty()) << k;
    }
  }
  EXPECT_GT(completed, 3);
}

TEST(CatalogCrash, DeathAtEveryEventOfANewFileLeavesNoFileOrTheWholeOne) {
  storagetest::TempDir dir;
  InstantSleeps sleeps;
  const std::string path = dir.File("fresh.KMR");
  int completed = 0, named = 0;
  for (int k = 1; k < 200 && !completed; ++k) {
    storagetest::PeerProcess peer(STORAGE_PEER);
    ASSERT_EQ(peer.Ask("crashatevent " + std::to_string(k)), "ok");
    if (peer.Ask("db.create " + path + " pw 20") == "ok") completed = k;
    peer.Kill();
    if (!std::filesystem::exists(path)) continue;
    ++named;
    std::set<std::string> names;
    bool repair = true;
    EXPECT_TRUE(OpenNames(path, names, repair)) << k;
    EXPECT_FALSE(repair) << k;
    EXPECT_TRUE(names.empty()) << k;
    EXPECT_EQ(storagetest::ReadFileBytes(path).size(), 24956u) << k;
    // The next creation of the name starts from nothing.
    std::filesystem::remove(path);
  }
  EXPECT_GT(completed, 3);
  // Cut after the rename, before the folder flush: the name holds the whole file.
  EXPECT_GE(named, 1);
  // A creation whose building file a cut left behind makes the file all the same.
  TKMRDiskDatabaseData db(path, MakePassword("pw"), 20);
  db.CreateDatabase();
  std::set<std::string> names;
  bool repair = true;
  EXPECT_TRUE(OpenNames(path, names, repair));
  EXPECT_FALSE(repair);
}

TEST(CatalogCrash, DeathAtEveryWriteOfACatalogChange) {
  storagetest::TempDir dir;
  InstantSleeps sleeps;
  const std::string path = dir.File("crash.KMR");
  const std::string pristine = dir.File("pristine.KMR");
  {
    TKMRDiskDatabaseData db(pristine, MakePassword("pw"), 20);
    db.CreateDatabase();
    TestSession s;
    db.ConnectSession(s);
    for (const char* t : {"T0", "T1", "T2"}) AddStandInTable(db, t);
    db.DisconnectSession(s);
  }
  const std::set<std::string> before = {"T0", "T1", "T2"}, after = {"T0", "T1", "T2", "T3"};
  const std::set<std::string> renamed = {"T0", "X1", "T2"}, deleted = {"T0", "T2"};
  struct Change {
    const char* command;
    std::set<std::string> result;
  } changes[] = {{"db.add T3", after}, {"db.rename T1 X1", renamed}, {"db.delete T1", deleted}};
  for (const Change& change : changes) {
    int completed = 0;
    for (int k = 1; k < 200 && !completed; ++k) {
      storagetest::WriteFileBytes(path, storagetest::ReadFileBytes(pristine));
      storagetest::PeerProcess peer(STORAGE_PEER);
      ASSERT_EQ(peer.Ask("waits 3 1"), "ok");
      ASSERT_EQ(peer.Ask("db.connect " + path + " pw 0 0"), "ok 0 0");
      ASSERT_EQ(peer.Ask("crashafter " + std::to_string(k)), "ok");
      if (peer.Ask(change.command) == "ok") completed = k;
      peer.Kill();
      // A commit cut short is played back from its journal: the old catalog or the new one.
      std::set<std::string> names;
      bool repair = false;
      EXPECT_TRUE(OpenNames(path, names, repair)) << change.command << " at write " << k;
      EXPECT_FALSE(repair) << change.command << " at write " << k;
      EXPECT_TRUE(names == before || names == change.result) << change.command << " at write " << k;
    }
    EXPECT_GT(completed, 1) << change.command;
  }
}

}  // namespace
