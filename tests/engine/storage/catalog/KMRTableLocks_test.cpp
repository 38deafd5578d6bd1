// Table and record locks: the matrix and covering, the bytes a lock holds in the table-locks
// file (probed from a descriptor of its own with F_OFD_GETLK), the manager's answers against a
// reference model with sessions in two opens of the file, and the commit steps.
#include "engine/storage/catalog/KMRDatabaseTableLockManager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/catalog/KMRCatalogWaits.h"
#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::AddStandInTable;
using storagetest::InstantSleeps;
using storagetest::MakePassword;
using storagetest::NativeErrorOf;
using storagetest::TestSession;

// Answers whether any open of the file holds a lock on the byte (asked from a descriptor that
// holds none).
class Probe {
 public:
  explicit Probe(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Probe() { ::close(fd_); }
  bool Held(int64_t offset) const {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    EXPECT_EQ(::fcntl(fd_, F_OFD_GETLK, &fl), 0);
    return fl.l_type != F_UNLCK;
  }

 private:
  int fd_;
};

int64_t ContentOffset(int32_t startPage, int32_t position) { return 380 + startPage * 4096LL + 40 + 10 + position; }

TEST(TableLockTypes, MatrixIsSymmetricAndCoveringFollowsIt) {
  for (int a = 0; a < 7; ++a) {
    for (int b = 0; b < 7; ++b) {
      EXPECT_EQ(LockTypesCompatible(TKMRTableLockType(a), TKMRTableLockType(b)),
                LockTypesCompatible(TKMRTableLockType(b), TKMRTableLockType(a)));
    }
  }
  const std::map<int, std::set<int>> covers = {
      {tlOpen, {tlOpen, tlRecord}},
      {tlRecord, {tlOpen, tlRecord}},
      {tlRead, {tlOpen, tlRead, tlRecord}},
      {tlEdit, {tlOpen, tlEdit, tlRecord}},
      {tlPendingWrite, {tlOpen, tlRead, tlEdit, tlPendingWrite, tlRecord}},
      {tlWrite, {tlOpen, tlRead, tlEdit, tlWrite, tlRecord}},
      {tlExclusive, {0, 1, 2, 3, 4, 5, 6}},
  };
  for (const auto& [a, set] : covers) {
    for (int b = 0; b < 7; ++b) {
      EXPECT_EQ(LockTypeCovers(TKMRTableLockType(a), TKMRTableLockType(b)), set.count(b) == 1) << a << " " << b;
    }
  }
}

class TableLocksTest : public ::testing::Test {
 protected:
  void Open(int32_t slots) {
    path_ = dir_.File("locks.KMR");
    TKMRDiskDatabaseData maker(path_, MakePassword("pw"), slots);
    maker.CreateDatabase();
    a_ = std::make_unique<TKMRDiskDatabaseData>(path_, MakePassword("pw"));
    b_ = std::make_unique<TKMRDiskDatabaseData>(path_, MakePassword("pw"));
    a_->ConnectSession(sa_);
    b_->ConnectSession(sb_);
    AddStandInTable(*a_, "A");
    AddStandInTable(*a_, "B");
    for (const char* t : {"A", "B"}) {
      fa_[t] = std::make_unique<TKMRTableLocksFile>(a_->DiskPageManager.get());
      fa_[t]->OpenFile(a_->FindTableEntry(t).TableLocksStart);
      fb_[t] = std::make_unique<TKMRTableLocksFile>(b_->DiskPageManager.get());
      fb_[t]->OpenFile(b_->FindTableEntry(t).TableLocksStart);
    }
  }
  void TearDown() override {
    fa_.clear();
    fb_.clear();
    if (a_) {
      for (auto& l : a_->TableLockManager->Lists) l.Entries.clear();
      for (auto& l : b_->TableLockManager->Lists) l.Entries.clear();
      a_->DisconnectSession(sa_);
      b_->DisconnectSession(sb_);
    }
  }
  storagetest::TempDir dir_;
  InstantSleeps sleeps_;
  std::string path_;
  TestSession sa_{true}, sb_{true};
  std::unique_ptr<TKMRDiskDatabaseData> a_, b_;
  std::map<std::string, std::unique_ptr<TKMRTableLocksFile>> fa_, fb_;
};

TEST_F(TableLocksTest, HundredSlotFileHoldsSlotSevensBytesWhereExpected) {
  Open(100);
  TKMRTableLocksFile& f = *fa_["A"];
  EXPECT_EQ(f.SlotCount, 100);
  EXPECT_EQ(f.File->GetSize(), 1200);
  const int32_t start = f.GetTableLockID();
  Probe probe(path_);
  auto& m = *a_->TableLockManager;
  ASSERT_TRUE(m.LockTable(7, tlRead, f, 1, 0, false, false));
  EXPECT_TRUE(probe.Held(ContentOffset(start, 107)));
  EXPECT_FALSE(probe.Held(ContentOffset(start, 106)));
  EXPECT_FALSE(probe.Held(380 + start * 4096LL));  // the file lock byte is back
  ASSERT_TRUE(m.LockRecord(7, f, {0x01020304, 0x0506}, 1, 0));
  EXPECT_TRUE(probe.Held(ContentOffset(start, 507)));
  std::vector<uint8_t> bytes = storagetest::ReadFileBytes(path_);
  const uint8_t expected[6] = {4, 3, 2, 1, 6, 5};
  EXPECT_EQ(std::memcmp(bytes.data() + ContentOffset(start, 642), expected, 6), 0);
  // The other open sees the record locked and the slot's read lock.
  EXPECT_TRUE(b_->TableLockManager->IsRecordLocked(8, *fb_["A"], {0x01020304, 0x0506}));
  EXPECT_FALSE(b_->TableLockManager->IsRecordLocked(8, *fb_["A"], {0x01020304, 0x0507}));
  EXPECT_FALSE(b_->TableLockManager->LockTable(8, tlWrite, *fb_["A"], 3, 100, false, false));
  EXPECT_TRUE(m.UnlockRecord(7, f, {0x01020304, 0x0506}));
  EXPECT_TRUE(m.UnlockTable(7, tlRead, f, false, false));
  EXPECT_FALSE(probe.Held(ContentOffset(start, 107)));
  EXPECT_FALSE(probe.Held(ContentOffset(start, 507)));
  // A slot beyond the table's file.
  EXPECT_EQ(NativeErrorOf([&] { f.LockTableByte(100, tlOpen); }), 20200);
}

// A locks file reopened from the layout an earlier open kept reads nothing, yet holds the same
// bytes, on every page of its chain; the database object forgets a dropped table's layout.
TEST_F(TableLocksTest, FileOpenedFromAKeptLayoutHoldsTheSameBytes) {
  Open(700);  // 12 x 700 content bytes: a chain of three pages, slot 699's record byte on the second
  TKMRTableLocksFile& read = *fa_["A"];
  ASSERT_EQ(read.File->PageList.Count(), 3);
  TKMRTableLocksFile kept(a_->DiskPageManager.get());
  kept.OpenWithLayout(read.Layout());
  EXPECT_EQ(kept.SlotCount, read.SlotCount);
  EXPECT_EQ(kept.GetTableLockID(), read.GetTableLockID());
  Probe probe(path_);
  const int32_t position = tlRecord * 700 + 699;
  const int64_t onSecondPage = 380 + read.File->PageList[1] * 4096LL + 40 + (position + 10 - 4056);
  ASSERT_TRUE(kept.LockRecordByte(699, {7, 3}));
  EXPECT_TRUE(probe.Held(onSecondPage));
  EXPECT_TRUE(fb_["A"]->IsRecordLockedByOthers(698, {7, 3}));
  EXPECT_TRUE(kept.UnlockRecordByte(699));
  EXPECT_FALSE(probe.Held(onSecondPage));

  const TKMRTableListEntry entry = a_->FindTableEntry("A");
  a_->KeepLocksLayout(entry.TableID, read.Layout());
  EXPECT_NE(a_->KnownLocksLayout(entry.TableID, entry.TableLocksStart), nullptr);
  EXPECT_EQ(a_->KnownLocksLayout(entry.TableID, entry.TableLocksStart + 1), nullptr);
  a_->DeleteTableEntry("A");
  EXPECT_EQ(a_->KnownLocksLayout(entry.TableID, entry.TableLocksStart), nullptr);
}

TEST_F(TableLocksTest, SessionRulesOfOneProcess) {
  Open(10);
  auto& m = *a_->TableLockManager;
  TKMRTableLocksFile &A = *fa_["A"], &B = *fa_["B"];
  // Two reads block a write of a third session until both are gone.
  ASSERT_TRUE(m.LockTable(0, tlRead, A, 1, 0, false, false));
  ASSERT_TRUE(m.LockTable(1, tlRead, A, 1, 0, false, false));
  EXPECT_FALSE(m.LockTable(2, tlWrite, A, 900, 100, false, false));
  m.UnlockTable(0, tlRead, A, false, false);
  EXPECT_FALSE(m.LockTable(2, tlWrite, A, 1, 0, false, false));
  m.UnlockTable(1, tlRead, A, false, false);
  EXPECT_TRUE(m.LockTable(2, tlWrite, A, 1, 0, false, false));
  m.UnlockTable(2, tlWrite, A, false, false);
  // Counted reads need as many releases; a second edit is refused.
  ASSERT_TRUE(m.LockTable(0, tlRead, A, 1, 0, false, false));
  ASSERT_TRUE(m.LockTable(0, tlRead, A, 1, 0, false, false));
  ASSERT_TRUE(m.UnlockTable(0, tlRead, A, false, false));
  EXPECT_TRUE(m.Lists[0].HasLock(tlRead, A.GetTableLockID()));
  ASSERT_TRUE(m.UnlockTable(0, tlRead, A, false, false));
  EXPECT_TRUE(m.Lists[0].Empty());
  EXPECT_EQ(NativeErrorOf([&] { m.UnlockTable(0, tlRead, A, false, false); }), 20202);
  EXPECT_TRUE(m.UnlockTable(0, tlRead, A, true, false));
  ASSERT_TRUE(m.LockTable(0, tlEdit, A, 1, 0, false, false));
  EXPECT_FALSE(m.LockTable(0, tlEdit, A, 1, 0, false, false));
  m.UnlockTable(0, tlEdit, A, false, false);
  // A pending write covers a read (no byte); other tables are never covered.
  ASSERT_TRUE(m.LockTable(0, tlPendingWrite, A, 1, 0, false, true));
  ASSERT_TRUE(m.LockTable(0, tlRead, A, 1, 0, false, false));
  EXPECT_FALSE(m.Lists[0].Find(tlRead, A.GetTableLockID())->InFile);
  ASSERT_TRUE(m.LockTable(0, tlOpen, B, 1, 0, false, false));
  EXPECT_TRUE(m.Lists[0].Find(tlOpen, B.GetTableLockID())->InFile);
  m.UnlockTable(0, tlRead, A, false, false);
  m.UnlockTable(0, tlPendingWrite, A, false, false);
  m.UnlockTable(0, tlOpen, B, false, false);
  // Releasing an exclusive lock gives the covered open lock its own byte.
  Probe probe(path_);
  ASSERT_TRUE(m.LockTable(0, tlExclusive, A, 1, 0, false, false));
  EXPECT_TRUE(probe.Held(380 + A.GetTableLockID() * 4096LL));
  ASSERT_TRUE(m.LockTable(0, tlOpen, A, 1, 0, false, false));
  EXPECT_FALSE(probe.Held(ContentOffset(A.GetTableLockID(), 0)));
  EXPECT_FALSE(b_->TableLockManager->LockTable(5, tlOpen, *fb_["A"], 2, 100, false, false));
  ASSERT_TRUE(m.UnlockTable(0, tlExclusive, A, false, false));
  EXPECT_TRUE(probe.Held(ContentOffset(A.GetTableLockID(), 0)));
  EXPECT_FALSE(probe.Held(380 + A.GetTableLockID() * 4096LL));
  m.UnlockTable(0, tlOpen, A, false, false);
  // One record per table and session; a statement's pending write grants records without bytes.
  ASSERT_TRUE(m.LockRecord(0, A, {1, 1}, 1, 0));
  EXPECT_FALSE(m.LockRecord(0, A, {1, 2}, 1, 0));
  EXPECT_FALSE(m.LockRecord(1, A, {1, 1}, 15, 100));
  EXPECT_TRUE(m.LockRecord(1, A, {1, 2}, 1, 0));
  m.UnlockRecord(0, A, {1, 1});
  m.UnlockRecord(1, A, {1, 2});
  ASSERT_TRUE(m.LockTable(3, tlPendingWrite, A, 1, 0, false, false));
  ASSERT_TRUE(m.LockRecord(3, A, {9, 9}, 1, 0));
  EXPECT_FALSE(m.Lists[3].Find(tlRecord, A.GetTableLockID())->InFile);
  m.UnlockRecord(3, A, {9, 9});
  m.UnlockTable(3, tlPendingWrite, A, false, false);
}

TEST_F(TableLocksTest, RecordLockTimeLimitFollowsTheClock) {
  Open(4);
  auto& m = *a_->TableLockManager;
  TKMRTableLocksFile& A = *fa_["A"];
  ASSERT_TRUE(m.LockRecord(0, A, {1, 1}, 1, 0));
  uint64_t now = 1000;
  auto previous = SetStorageClock([&now] { return now; });
  auto hook = SetStorageSleepHook([&now](int32_t ms) { now += static_cast<uint64_t>(ms) * 3; });
  int64_t before = now;
  EXPECT_FALSE(m.LockRecord(1, A, {1, 1}, kLockUseRecordTries, kLockUseRecordSleep));
  // Each pause takes three times as long as asked: the limit of 15 x 100 ms ends the loop early.
  EXPECT_EQ(now - before, 1500u);
  SetStorageSleepHook(hook);
  SetStorageClock(previous);
  m.UnlockRecord(0, A, {1, 1});
}

// The manager's answers and the bytes held in the file against a reference model, with slots 0
// and 1 in one open of the file and slots 2 and 3 in another.
TEST_F(TableLocksTest, ManagerAgainstReferenceModel) {
  Open(4);
  struct Entry {
    int count = 0;
    bool inFile = false;
  };
  std::map<std::tuple<int, std::string, int>, Entry> model;  // (slot, table, type)
  auto held = [&](int slot, const std::string& t, int type) { return model.count({slot, t, type}) > 0; };
  Probe probe(path_);
  std::mt19937 rng(2024);
  const std::string tables[] = {"A", "B"};
  for (int step = 0; step < 600; ++step) {
    const int slot = static_cast<int>(rng() % 4);
    const std::string t = tables[rng() % 2];
    const auto type = static_cast<TKMRTableLockType>(rng() % 7);
    const bool tolerate = rng() % 2;
    auto& manager = slot < 2 ? *a_->TableLockManager : *b_->TableLockManager;
    TKMRTableLocksFile& file = slot < 2 ? *fa_[t] : *fb_[t];
    if (rng() % 2) {
      bool expected;
      if (held(slot, t, type)) {
        expected = type != tlEdit;
        if (expected) model[{slot, t, type}].count++;
      } else {
        bool covered = false;
        for (int o = 0; o < 7; ++o) covered = covered || (o != type && held(slot, t, o) && LockTypeCovers(TKMRTableLockType(o), type));
        if (covered) {
          model[{slot, t, type}] = {1, false};
          expected = true;
        } else {
          expected = true;
          for (auto& [k, e] : model) {
            auto& [s, tt, ty] = k;
            if (s == slot || tt != t || !e.inFile) continue;
            bool tolerated = tolerate && type == tlPendingWrite && ty == tlEdit;
            if (!LockTypesCompatible(TKMRTableLockType(ty), type) && !tolerated) expected = false;
          }
          if (expected) model[{slot, t, type}] = {1, true};
        }
      }
      ASSERT_EQ(manager.LockTable(slot, type, file, 1, 0, false, tolerate), expected) << step;
    } else {
      if (!held(slot, t, type)) {
        ASSERT_EQ(NativeErrorOf([&] { manager.UnlockTable(slot, type, file, false, false); }), 20202) << step;
        continue;
      }
      Entry& e = model[{slot, t, type}];
      if (--e.count == 0) {
        bool inFile = e.inFile;
        model.erase({slot, t, type});
        if (inFile) {
          for (auto& [k, other] : model) {
            auto& [s, tt, ty] = k;
            if (s == slot && tt == t && !other.inFile && LockTypeCovers(type, TKMRTableLockType(ty))) other.inFile = true;
          }
        }
      }
      ASSERT_TRUE(manager.UnlockTable(slot, type, file, false, false)) << step;
    }
    // The bytes in the file are exactly the model's in-file locks.
    for (const std::string& tt : tables) {
      const int32_t start = fa_[tt]->GetTableLockID();
      bool exclusive = false;
      for (int s = 0; s < 4; ++s) {
        for (int ty = 0; ty < 6; ++ty) {
          bool inFile = held(s, tt, ty) && model[{s, tt, ty}].inFile;
          ASSERT_EQ(probe.Held(ContentOffset(start, ty * 4 + s)), inFile) << step << " " << tt << s << ty;
        }
        exclusive = exclusive || (held(s, tt, tlExclusive) && model[{s, tt, tlExclusive}].inFile);
      }
      ASSERT_EQ(probe.Held(380 + start * 4096LL), exclusive) << step;
    }
  }
}

TEST_F(TableLocksTest, CommitStepsKeepPendingWritesAndTurnRecordsIntoEdits) {
  Open(4);
  auto& m = *a_->TableLockManager;
  TKMRTableLocksFile& A = *fa_["A"];
  ASSERT_TRUE(m.LockTable(0, tlPendingWrite, A, 1, 0, false, true));
  ASSERT_TRUE(m.LockRecord(0, A, {3, 3}, 1, 0));
  // Another open reads the table: the commit's write lock is refused after 900 tries.
  ASSERT_TRUE(b_->TableLockManager->LockTable(2, tlRead, *fb_["A"], 1, 0, false, false));
  int64_t before = sleeps_.Count();
  EXPECT_EQ(NativeErrorOf([&] { a_->Commit(0, false); }), 20233);
  EXPECT_EQ(sleeps_.Count() - before, 900);
  EXPECT_TRUE(m.Lists[0].HasLock(tlPendingWrite, A.GetTableLockID()));
  EXPECT_FALSE(m.Lists[0].HasLock(tlWrite, A.GetTableLockID()));
  b_->TableLockManager->UnlockTable(2, tlRead, *fb_["A"], false, false);
  a_->Commit(0, false);
  EXPECT_FALSE(m.Lists[0].HasLock(tlPendingWrite, A.GetTableLockID()));
  EXPECT_TRUE(m.Lists[0].HasLock(tlEdit, A.GetTableLockID()));
  EXPECT_TRUE(m.Lists[0].HasLock(tlRecord, A.GetTableLockID()));
  m.UnlockRecord(0, A, {3, 3});
  m.UnlockTable(0, tlEdit, A, false, false);
  EXPECT_TRUE(m.Lists[0].Empty());
}

}  // namespace
