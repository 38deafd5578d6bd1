// Multi-user page cache coherence between two processes, with a stand-in for the disk table: a
// table is a key, a counter page (its change counter in the first data byte) and data pages; a
// read takes a counted read lock, records the counter at the start of the lock period, and reads
// its data pages as the session's current table.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/storage/file/KMRDiskPageManager.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/PeerProcess.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::MakePassword;

// Counts, per page, the cached pages the cache asked about and found not current.
class CountingPageManager : public TKMRDiskPageManager {
 public:
  bool IsPageCurrent(int32_t sessionID, TKMRPage* page) override {
    bool current = TKMRDiskPageManager::IsPageCurrent(sessionID, page);
    if (!current) ++Checked[page->PageNo];
    return current;
  }
  bool InternalReadPage(TKMRPage* page) override {
    ++Read[page->PageNo];
    return TKMRDiskPageManager::InternalReadPage(page);
  }
  std::map<int32_t, int> Checked, Read;
  void Reset() {
    Checked.clear();
    Read.clear();
  }
};

struct StandInTable {
  int32_t Key;
  int32_t CounterPage;
  std::vector<int32_t> DataPages;
};

uint8_t ReadByte(TKMRDiskPageManager& pm, int32_t session, int32_t page) {
  TKMRPage* p = pm.GetPage(session, page, true, ptTableRecord);
  uint8_t v = p->GetData()[0];
  pm.PutPage(p);
  return v;
}

// One read operation of the table: answers the values of its data pages.
std::vector<uint8_t> ReadTable(TKMRDiskPageManager& pm, int32_t session, const StandInTable& t, bool holdLock = false) {
  auto& c = *pm.PagesCacheManager;
  c.RegisterReadLock(session, t.Key);
  if (!c.IsChangeCounterKnown(session, t.Key)) c.SetChangeCounter(session, t.Key, ReadByte(pm, session, t.CounterPage));
  c.PushTable(session, t.Key);
  std::vector<uint8_t> values;
  for (int32_t p : t.DataPages) values.push_back(ReadByte(pm, session, p));
  c.PopTable(session, t.Key);
  if (!holdLock) c.UnregisterReadLock(session, t.Key);
  return values;
}

class CacheCoherenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("coherence.KMR");
    TKMRDiskPageManager pm;
    pm.CreateDatabaseFile(path_, MakePassword("pw"), 8, 4096);
    std::vector<int32_t> pages;
    for (int i = 0; i < 6; ++i) {
      TKMRPage* p = pm.AddPage(0, ptTableRecord);
      p->GetData()[0] = 1;
      pages.push_back(p->PageNo);
      pm.PutPage(p);
    }
    pm.Commit(0);
    pm.CloseDatabaseFile();
    t1_ = {101, pages[0], {pages[1], pages[2]}};
    t2_ = {202, pages[3], {pages[4], pages[5]}};
  }
  void Open(CountingPageManager& pm, bool multiUser) {
    bool readOnly = false, repair = false;
    pm.OpenDatabaseFile(path_, MakePassword("pw"), readOnly, repair, false, multiUser);
    ASSERT_EQ(pm.MultiUser, multiUser);
  }
  // The peer changes a data page and the table's counter page, and commits.
  void PeerChanges(storagetest::PeerProcess& peer, int32_t dataPage, int32_t counterPage, int value) {
    ASSERT_EQ(peer.Ask("write " + std::to_string(dataPage) + " " + std::to_string(value)), "ok");
    ASSERT_EQ(peer.Ask("write " + std::to_string(counterPage) + " " + std::to_string(value)), "ok");
    ASSERT_EQ(peer.Ask("commit"), "ok");
  }
  storagetest::TempDir dir_;
  std::string path_;
  StandInTable t1_, t2_;
};

TEST_F(CacheCoherenceTest, SingleUserNeverRereads) {
  storagetest::PeerProcess peer(STORAGE_PEER);
  ASSERT_EQ(peer.Ask("open " + path_ + " pw 0"), "ok 0");
  CountingPageManager pm;
  Open(pm, false);
  EXPECT_EQ(ReadTable(pm, 0, t1_), (std::vector<uint8_t>{1, 1}));
  PeerChanges(peer, t1_.DataPages[0], t1_.CounterPage, 7);
  pm.Reset();
  EXPECT_EQ(ReadTable(pm, 0, t1_), (std::vector<uint8_t>{1, 1}));  // the cache is trusted
  EXPECT_TRUE(pm.Checked.empty());
  EXPECT_TRUE(pm.Read.empty());
}

TEST_F(CacheCoherenceTest, LockPeriodsAndAnotherProcessesChanges) {
  storagetest::PeerProcess peer(STORAGE_PEER);
  ASSERT_EQ(peer.Ask("open " + path_ + " pw 0"), "ok 0");
  CountingPageManager pm;
  Open(pm, true);
  ReadTable(pm, 0, t1_);
  ReadTable(pm, 0, t2_);
  // One held lock: the counter page is checked against the file once, the data pages never
  // again.
  pm.Reset();
  ReadTable(pm, 0, t1_, true);
  ReadTable(pm, 0, t1_, true);
  pm.PagesCacheManager->UnregisterReadLock(0, t1_.Key);
  pm.PagesCacheManager->UnregisterReadLock(0, t1_.Key);
  EXPECT_EQ(pm.Checked[t1_.CounterPage], 1);
  EXPECT_TRUE(pm.Read.empty());
  // The peer changes one page of each table: the next lock period reads again exactly the
  // changed pages it touches.
  PeerChanges(peer, t1_.DataPages[0], t1_.CounterPage, 7);
  PeerChanges(peer, t2_.DataPages[1], t2_.CounterPage, 9);
  pm.Reset();
  EXPECT_EQ(ReadTable(pm, 0, t1_), (std::vector<uint8_t>{7, 1}));
  EXPECT_EQ(pm.Read[t1_.DataPages[0]], 1);
  EXPECT_EQ(pm.Read[t1_.CounterPage], 1);
  EXPECT_EQ(pm.Read.count(t1_.DataPages[1]), 0u);
  EXPECT_EQ(pm.Read.count(t2_.DataPages[1]), 0u);  // not touched yet
  EXPECT_EQ(ReadTable(pm, 0, t2_), (std::vector<uint8_t>{1, 9}));
  EXPECT_EQ(pm.Read[t2_.DataPages[1]], 1);
}

TEST_F(CacheCoherenceTest, EqualCountersOfTwoTablesDoNotValidateEachOthersPages) {
  CountingPageManager pm;
  Open(pm, true);
  auto& c = *pm.PagesCacheManager;
  const int32_t shared = t1_.DataPages[0];
  // Table 1 reads the page under counter 5.
  c.RegisterReadLock(0, t1_.Key);
  c.SetChangeCounter(0, t1_.Key, 5);
  c.PushTable(0, t1_.Key);
  ReadByte(pm, 0, shared);
  ReadByte(pm, 0, shared);
  c.PopTable(0, t1_.Key);
  // Table 2 happens to stand at counter 5 too: its read of the same page number must not trust
  // table 1's stamp.
  c.RegisterReadLock(0, t2_.Key);
  c.SetChangeCounter(0, t2_.Key, 5);
  c.PushTable(0, t2_.Key);
  pm.Reset();
  ReadByte(pm, 0, shared);
  EXPECT_EQ(pm.Checked[shared], 1);
  ReadByte(pm, 0, shared);
  EXPECT_EQ(pm.Checked[shared], 1);  // now stamped for table 2
  c.PopTable(0, t2_.Key);
  c.UnregisterReadLock(0, t2_.Key);
  c.UnregisterReadLock(0, t1_.Key);
  // Outside any read (empty stack) every checked page is checked again.
  pm.Reset();
  ReadByte(pm, 0, shared);
  EXPECT_EQ(pm.Checked[shared], 1);
}

}  // namespace
