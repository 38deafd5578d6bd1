// Crash injection: the peer process dies at every file write of an insert, an update and a delete
// of rows with BLOBs and keys; the next open shows the table as it was before or after the
// change, whole (counts, indexes and BLOBs agree).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/DiskTableDriver.h"
#include "tests/engine/storage/support/PeerProcess.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

using storagetest::DiskTableDriver;
using storagetest::InstantSleeps;
using storagetest::MakePassword;
using storagetest::TestSession;

namespace {

// Reads the table through a database object of its own, so the result comes from the file and not
// from pages cached by an earlier user. The inner scope destroys the table driver before its
// session disconnects.
std::string ContentsOf(const std::string& path) {
  TKMRDiskDatabaseData db(path, MakePassword("pw"));
  TestSession s;
  db.ConnectSession(s);
  std::string contents;
  {
    DiskTableDriver table(db, s);
    table.Open("T");
    contents = table.Contents();
  }
  db.DisconnectSession(s);
  return contents;
}

TEST(DiskTableCrash, DeathAtEveryWriteOfARecordChange) {
  storagetest::TempDir dir;
  InstantSleeps sleeps;
  const std::string pristine = dir.File("pristine.KMR");
  const std::string path = dir.File("crash.KMR");
  {
    TKMRDiskDatabaseData(pristine, MakePassword("pw"), 20).CreateDatabase();
    TKMRDiskDatabaseData db(pristine, MakePassword("pw"));
    TestSession s;
    db.ConnectSession(s);
    {
      DiskTableDriver table(db, s);
      table.Create("T");
      table.Open("T");
      // Keys 0, 4 and 8 get the 6000 size and the rest 300, so the update of 4 and the delete of 8
      // below both act on a row with a large BLOB.
      for (int32_t k = 0; k < 12; ++k) ASSERT_TRUE(table.Insert(k, "row" + std::to_string(k), k % 4 == 0 ? 6000 : 300));
    }
    db.DisconnectSession(s);
  }
  const std::string before = ContentsOf(pristine);
  struct Change {
    const char* command;
    std::function<bool(DiskTableDriver&)> run;  // the same change in this process
  };
  // Each command and its lambda must carry the same key, text and size: the lambda's result is
  // what the peer's file is compared with.
  const Change changes[] = {
      {"db.tinsert 50 new 9000", [](DiskTableDriver& t) { return t.Insert(50, "new", 9000); }},
      {"db.tupdate 4 changed 4500", [](DiskTableDriver& t) { return t.Update(4, "changed", 4500); }},
      {"db.tdelete 8", [](DiskTableDriver& t) { return t.Delete(8); }},
  };
  for (const Change& change : changes) {
    std::string after;
    {
      std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
      TKMRDiskDatabaseData db(path, MakePassword("pw"));
      TestSession s;
      db.ConnectSession(s);
      {
        DiskTableDriver table(db, s);
        table.Open("T");
        ASSERT_TRUE(change.run(table));
        after = table.Contents();
      }
      db.DisconnectSession(s);
    }
    // If the two states were equal, the before-or-after check below could not tell a lost change
    // from a finished one.
    ASSERT_NE(after, before);
    int32_t completed = 0;
    // Moves the crash one write later each round until the command answers "ok". If that first
    // happens at k = 6, rounds 1 to 5 were cut short.
    for (int32_t k = 1; k < 80 && !completed; ++k) {
      // The last round may have left a half-made change, so each round starts from the untouched
      // file.
      std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
      storagetest::PeerProcess peer(STORAGE_PEER);
      ASSERT_EQ(peer.Ask("waits 3 1"), "ok");
      ASSERT_EQ(peer.Ask("db.connect " + path + " pw 0 0"), "ok 0 0");
      ASSERT_EQ(peer.Ask("db.topen T"), "ok");
      ASSERT_EQ(peer.Ask("crashafter " + std::to_string(k)), "ok");
      if (peer.Ask(change.command) == "ok") completed = k;
      // Even after an "ok" the peer gets no chance to disconnect, so a completed change must
      // already be readable from the file.
      peer.Kill();
      std::string now;
      ASSERT_NO_THROW(now = ContentsOf(path)) << change.command << " at write " << k;
      EXPECT_TRUE(now == before || now == after) << change.command << " at write " << k << ": " << now;
      if (completed) {
        EXPECT_EQ(now, after) << change.command;
      }
    }
    // Zero means the change never completed within 79 rounds; one means that no round interrupted
    // it.
    EXPECT_GT(completed, 1) << change.command;
  }
}

}  // namespace
