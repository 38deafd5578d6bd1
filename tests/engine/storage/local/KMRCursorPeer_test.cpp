// Record changes of the local cursor against another process (the storage peer) on one
// multi-user database file: its record lock refuses Edit and Delete (-12), its pending write
// refuses Post (-13), its changes and deletes give -4 to -7, a peer killed while holding a lock
// leaves nothing behind, and another thread's cursor runs while Post waits.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "engine/storage/local/KMRCursorWaits.h"
#include "engine/storage/local/KMRLocalCursor.h"
#include "tests/engine/storage/support/CursorBackEnds.h"
#include "tests/engine/storage/support/PeerProcess.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

using storagetest::BackEnd;
using storagetest::BeginEdit;
using storagetest::CursorBackEnd;
using storagetest::GoTo;
using storagetest::NativeErrorOf;
using storagetest::PeerProcess;

namespace {

class CursorPeerTest : public testing::Test {
 protected:
  CursorPeerTest() : saved_(CursorWaits()), db_(BackEnd::Disk, true) {
    CursorWaits() = TKMRCursorWaits{3, 1, 3, 1, 2, 2, 2, 1, 2, 2};
    table_ = db_.CreatePupils({{1, "a"}, {2, "b"}, {3, "c"}});
    cursor_ = db_.Open(table_);
    EXPECT_EQ(peer_.Ask("db.connect " + db_.File + " - 1 0").rfind("ok", 0), 0u);
  }
  ~CursorPeerTest() override {
    cursor_.reset();
    CursorWaits() = saved_;
  }
  // The peer's one try at a lock of the record of key k.
  std::string PeerLocksRecord(int32_t k) {
    EXPECT_TRUE(GoTo(*cursor_, k));
    const TKMRRecordID id = cursor_->CurrentRecordID;
    return peer_.Ask("db.rlock " + table_ + " " + std::to_string(id.PageNo) + " " + std::to_string(id.SlotNo));
  }

  TKMRCursorWaits saved_;
  CursorBackEnd db_;
  std::string table_;
  std::unique_ptr<TKMRLocalCursor> cursor_;
  PeerProcess peer_{STORAGE_PEER};
};

TEST_F(CursorPeerTest, ARecordLockedThereRefusesEditAndDeleteUntilThePeerDies) {
  ASSERT_EQ(PeerLocksRecord(2), "ok 1");
  ASSERT_TRUE(GoTo(*cursor_, 2));
  EXPECT_TRUE(cursor_->IsRecordLocked());
  EXPECT_EQ(BeginEdit(*cursor_), -12);
  cursor_->Delete();
  EXPECT_EQ(cursor_->LastResult, -12);
  peer_.Kill();
  EXPECT_FALSE(cursor_->IsRecordLocked());
  EXPECT_EQ(BeginEdit(*cursor_), 0);
  cursor_->Cancel(false);
  cursor_->Delete();
  EXPECT_EQ(cursor_->LastResult, 0);
}

TEST_F(CursorPeerTest, APendingWriteThereRefusesPostUntilThePeerDies) {
  ASSERT_EQ(peer_.Ask("db.tlock " + table_ + " 3"), "ok 1");
  EXPECT_EQ(storagetest::InsertRow(*cursor_, 9, "i"), -13);
  ASSERT_TRUE(GoTo(*cursor_, 1));
  EXPECT_EQ(storagetest::Rename(*cursor_, "x"), -13);
  cursor_->Cancel(false);
  peer_.Kill();
  EXPECT_EQ(storagetest::InsertRow(*cursor_, 9, "i"), 0);
}

// A table another process has open is never renamed under it: the rename takes the table
// exclusively first.
TEST_F(CursorPeerTest, ATableOpenThereIsNotRenamedUntilThePeerDies) {
  ASSERT_EQ(peer_.Ask("db.topen " + table_), "ok");
  EXPECT_EQ(NativeErrorOf([&] { cursor_->RenameTable(table_ + "X"); }), 20208);
  peer_.Kill();
  cursor_->RenameTable(table_ + "X");
  EXPECT_EQ(cursor_->TableName, table_ + "X");
  cursor_->RenameTable(table_);
}

TEST_F(CursorPeerTest, ChangesThereGiveTheirCodes) {
  ASSERT_EQ(peer_.Ask("db.topen " + table_), "ok");
  struct Case {
    const char* peer;
    bool deleting;
    int32_t code;
  } cases[] = {{"db.tupdate 1 changed 0", false, -4},
               {"db.tdelete 1", false, -6},
               {"db.tupdate 2 changed 0", true, -5},
               {"db.tdelete 2", true, -7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peer);
    const int32_t k = c.deleting ? 2 : 1;
    ASSERT_TRUE(GoTo(*cursor_, k));
    if (!c.deleting) {
      ASSERT_EQ(BeginEdit(*cursor_), 0);
      storagetest::SetText(*cursor_, "NAME", "mine");
    }
    // The peer changes the record without asking for its lock.
    ASSERT_EQ(peer_.Ask(c.peer), "ok");
    if (c.deleting) cursor_->Delete();
    else cursor_->Post(false);
    EXPECT_EQ(cursor_->LastResult, c.code);
    if (!c.deleting) cursor_->Cancel(false);
  }
}

// While Post waits for the change lock, the database lock is free: another thread's cursor of
// the same database reads meanwhile.
TEST_F(CursorPeerTest, AnotherThreadsCursorRunsWhilePostWaits) {
  CursorWaits().PostTries = 200;
  CursorWaits().PostSleepMs = 5;
  auto reader = db_.Open(table_);
  ASSERT_EQ(peer_.Ask("db.tlock " + table_ + " 3"), "ok 1");
  std::atomic<bool> posting{true};
  std::atomic<int> readsDuringPost{0};
  std::thread poster([&] {
    storagetest::InsertRow(*cursor_, 9, "i");
    posting = false;
  });
  while (posting) {
    if (reader->GetRecordCount() == 3 && posting) ++readsDuringPost;
    if (readsDuringPost >= 3) break;
  }
  poster.join();
  EXPECT_GE(readsDuringPost.load(), 3);
  EXPECT_EQ(cursor_->LastResult, -13);
}

}  // namespace
