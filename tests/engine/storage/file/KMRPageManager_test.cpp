#include "engine/storage/file/KMRPageManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::MemoryPageManager;
using storagetest::NativeErrorOf;

// Takes a page number out of the cache and frees its page objects (a cold cache for that page).
void Uncache(TKMRPageManager& pm, int32_t pageNo) {
  while (TKMRPage* p = pm.CachedPages->Find(pageNo)) {
    pm.CachedPages->Delete(pageNo);
    delete p;
  }
}

// Creates and commits one page per value, each holding its value in data byte 0.
std::vector<int32_t> Committed(MemoryPageManager& pm, const std::vector<uint8_t>& values) {
  std::vector<int32_t> numbers;
  for (uint8_t v : values) {
    TKMRPage* p = pm.AddPage(0, ptTableRecord);
    p->GetData()[0] = v;
    numbers.push_back(p->PageNo);
    pm.PutPage(p);
  }
  pm.Commit(0);
  return numbers;
}

TEST(PageManager, ChangesStayPrivateUntilCommit) {
  MemoryPageManager pm;
  int32_t n = Committed(pm, {7})[0];
  TKMRPage* p = pm.GetPage(1, n, false, ptTableRecord);
  p->GetData()[0] = 8;
  p->IsDirty = true;
  pm.PutPage(p);

  TKMRPage* other = pm.GetPage(2, n, false, ptTableRecord);
  EXPECT_EQ(other->GetData()[0], 7);
  EXPECT_NE(other, p);
  pm.PutPage(other);
  TKMRPage* own = pm.GetPage(1, n, false, ptTableRecord);
  EXPECT_EQ(own, p);
  EXPECT_EQ(own->GetData()[0], 8);
  pm.PutPage(own);

  pm.Commit(1);
  TKMRPage* after = pm.GetPage(2, n, false, ptTableRecord);
  EXPECT_EQ(after->GetData()[0], 8);
  pm.PutPage(after);
  // The commit replaced the copy session 2 had read: one page per number in the cache.
  EXPECT_EQ(pm.CachedPages->Count(), 1);
}

TEST(PageManager, PinnedByAnotherSession) {
  MemoryPageManager pm;
  int32_t n = Committed(pm, {1})[0];
  TKMRPage* p = pm.GetPage(1, n, false, ptTableRecord);
  EXPECT_EQ(NativeErrorOf([&] { pm.GetPage(2, n, false, ptTableRecord); }), 20090);
  pm.PutPage(p);
  TKMRPage* q = pm.GetPage(2, n, false, ptTableRecord);
  EXPECT_EQ(q, p);
  pm.PutPage(q);
  EXPECT_EQ(NativeErrorOf([&] { pm.GetPage(-1, n, false, ptTableRecord); }), 20186);
}

TEST(PageManager, CommitWritesNewAndFreesReleased) {
  MemoryPageManager pm;
  int32_t old = Committed(pm, {1})[0];
  pm.Writes.clear();
  for (int i = 0; i < 3; ++i) pm.PutPage(pm.AddPage(0, ptTableRecord));
  pm.FreePage(0, old);
  EXPECT_TRUE(pm.Frees.empty());  // nothing happens before the commit
  pm.Commit(0);
  EXPECT_EQ(pm.Writes.size(), 3u);
  EXPECT_EQ(pm.Frees, std::vector<int32_t>{old});
  EXPECT_FALSE(pm.HasChanges(0));
  TKMRPageSession* s = pm.FindSession(0);
  EXPECT_EQ(s->Pages->Count(), 0);
  EXPECT_TRUE(s->NewPages.empty());
  EXPECT_TRUE(s->FreedPages.empty());
}

TEST(PageManager, CommitWritesInAscendingOrder) {
  MemoryPageManager pm;
  std::vector<int32_t> n = Committed(pm, {1, 2, 3, 4});
  for (int32_t i : {n[3], n[0], n[2]}) {
    TKMRPage* p = pm.GetPage(0, i, false, ptTableRecord);
    p->IsDirty = true;
    pm.PutPage(p);
  }
  pm.Writes.clear();
  pm.Commit(0);
  EXPECT_EQ(pm.Writes, (std::vector<int32_t>{n[0], n[2], n[3]}));
}

TEST(PageManager, AFailedWriteLeavesExactlyTheUnwrittenPagesToTheSession) {
  // A cache with room for two: the first written page goes in, the second finds the cache full.
  MemoryPageManager pm(2);
  std::vector<int32_t> n = Committed(pm, {1, 2, 3, 4, 5});
  for (int32_t i : n) Uncache(pm, i);
  for (int32_t i : {n[4], n[0], n[1], n[3]}) {
    TKMRPage* p = pm.GetPage(0, i, false, ptTableRecord);
    p->GetData()[1] = 7;
    p->IsDirty = true;
    pm.PutPage(p);
  }
  pm.PutPage(pm.GetPage(1, n[2], false, ptTableRecord));  // the cache holds n[2]
  pm.FailingWrites = {n[3]};
  pm.Writes.clear();
  EXPECT_EQ(NativeErrorOf([&] { pm.Commit(0); }), 99998);
  EXPECT_EQ(pm.Writes, (std::vector<int32_t>{n[0], n[1]}));
  // n[0] joined the cache beside n[2]; n[1] found it full and was freed; n[3], n[4] still wait.
  EXPECT_EQ(pm.CachedPages->Count(), 2);
  EXPECT_NE(pm.CachedPages->Find(n[0]), nullptr);
  EXPECT_NE(pm.CachedPages->Find(n[2]), nullptr);
  TKMRSortedPageList& waiting = *pm.FindSession(0)->Pages;
  ASSERT_EQ(waiting.Count(), 2);
  EXPECT_EQ(waiting.Item(0)->PageNo, n[3]);
  EXPECT_EQ(waiting.Item(1)->PageNo, n[4]);
  EXPECT_TRUE(waiting.Item(0)->IsDirty);

  pm.FailingWrites.clear();
  pm.Writes.clear();
  pm.Commit(0);
  EXPECT_EQ(pm.Writes, (std::vector<int32_t>{n[3], n[4]}));
  EXPECT_FALSE(pm.HasChanges(0));
  EXPECT_EQ(pm.Store[n[3]][40 + 1], 7);
  EXPECT_EQ(pm.CachedPages->Count(), 2);
}

TEST(PageManager, RollbackReturnsNewPagesAndForgetsReleases) {
  MemoryPageManager pm;
  int32_t kept = Committed(pm, {1})[0];
  TKMRPage* a = pm.AddPage(0, ptTableRecord);
  TKMRPage* b = pm.AddPage(0, ptTableRecord);
  int32_t na = a->PageNo, nb = b->PageNo;
  pm.PutPage(a);
  pm.PutPage(b);
  pm.FreePage(0, kept);
  pm.Rollback(0);
  EXPECT_EQ(pm.Frees, (std::vector<int32_t>{na, nb}));
  EXPECT_FALSE(pm.HasChanges(0));
  pm.Commit(0);
  EXPECT_EQ(pm.Store.count(kept), 1u);
}

TEST(PageManager, LeastRecentlyUsedPageLeavesTheCache) {
  MemoryPageManager pm(2);
  std::vector<int32_t> n = Committed(pm, {1, 2, 3});
  // Start from an empty cache.
  for (int32_t i : n) Uncache(pm, i);
  for (int32_t i : n) pm.PutPage(pm.GetPage(0, i, false, ptTableRecord));
  EXPECT_EQ(pm.CachedPages->Count(), 2);
  EXPECT_EQ(pm.CachedPages->Find(n[0]), nullptr);
  EXPECT_NE(pm.CachedPages->Find(n[1]), nullptr);
  EXPECT_NE(pm.CachedPages->Find(n[2]), nullptr);
}

TEST(PageManager, PinnedPagesAreNotEvicted) {
  MemoryPageManager pm(1);
  std::vector<int32_t> n = Committed(pm, {1, 2});
  TKMRPage* pinned = pm.GetPage(0, n[0], false, ptTableRecord);
  pm.PutPage(pm.GetPage(0, n[1], false, ptTableRecord));
  EXPECT_EQ(pm.CachedPages->Find(n[0]), pinned);
  pm.PutPage(pinned);
}

// A long run of reads and releases over more pages than the cache holds, some pages pinned over
// several steps, against a plain model of the rule: on each release the unpinned page released
// (or read) longest ago leaves while the cache is over its capacity. The run is long enough for
// the recency bookkeeping to be rebuilt several times.
TEST(PageManager, EvictionFollowsRecencyOverALongRun) {
  constexpr int32_t kCapacity = 8;
  MemoryPageManager pm(kCapacity);
  std::vector<uint8_t> values(40);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>(i);
  std::vector<int32_t> n = Committed(pm, values);
  for (int32_t i : n) Uncache(pm, i);

  std::map<int32_t, int64_t> model;  // page number -> last use
  std::map<int32_t, TKMRPage*> pins;
  int64_t clock = 0;
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % 1000u;
  };
  for (int step = 0; step < 5000; ++step) {
    // Mostly a hot set of a dozen pages, sometimes any page.
    const uint32_t r = next();
    const size_t index = r < 800 ? r % 12 : r % n.size();
    const int32_t pageNo = n[index];
    if (pins.count(pageNo)) continue;
    const bool hold = next() < 30 && pins.size() < 3;
    TKMRPage* p = pm.GetPage(0, pageNo, false, ptTableRecord);
    ASSERT_EQ(p->GetData()[0], static_cast<uint8_t>(index));
    if (!model.count(pageNo)) model[pageNo] = ++clock;
    auto release = [&](TKMRPage* page) {
      const int32_t no = page->PageNo;
      pm.PutPage(page);
      model[no] = ++clock;
      while (static_cast<int32_t>(model.size()) > kCapacity) {
        auto oldest = model.end();
        for (auto it = model.begin(); it != model.end(); ++it) {
          if (pins.count(it->first)) continue;
          if (oldest == model.end() || it->second < oldest->second) oldest = it;
        }
        if (oldest == model.end()) break;
        model.erase(oldest);
      }
    };
    if (hold) {
      pins[pageNo] = p;
    } else {
      release(p);
    }
    if (!pins.empty() && next() < 100) {
      auto it = pins.begin();
      TKMRPage* pinned = it->second;
      pins.erase(it);
      release(pinned);
    }
    std::vector<int32_t> cached, expected;
    for (int32_t i = 0; i < pm.CachedPages->Count(); ++i) cached.push_back(pm.CachedPages->Item(i)->PageNo);
    for (const auto& [no, used] : model) expected.push_back(no);
    ASSERT_EQ(cached, expected) << "step " << step;
  }
  for (auto& [no, page] : pins) pm.PutPage(page);
}

TEST(PageManager, PageTypeIsCheckedOnlyWhenReadFromTheStore) {
  MemoryPageManager pm;
  TKMRPage* p = pm.AddPage(0, ptTableIndex);
  int32_t n = p->PageNo;
  pm.PutPage(p);
  pm.Commit(0);
  pm.PutPage(pm.GetPage(0, n, false, ptTableRecord));  // cached: accepted
  Uncache(pm, n);
  EXPECT_EQ(NativeErrorOf([&] { pm.GetPage(0, n, false, ptTableRecord); }), 20153);
  // The page of the wrong type was not kept: the next read goes to the store again.
  EXPECT_EQ(pm.CachedPages->Find(n), nullptr);
  pm.PutPage(pm.GetPage(0, n, false, ptAnyPage));
  pm.PutPage(pm.GetPage(0, n, false, ptTableRecord));
}

TEST(PageManager, AFailedReadIsNotCached) {
  MemoryPageManager pm;
  int32_t n = Committed(pm, {1})[0];
  Uncache(pm, n);
  pm.FailingReads.insert(n);
  pm.Reads.clear();
  EXPECT_EQ(NativeErrorOf([&] { pm.GetPage(0, n, false, ptTableRecord); }), 20299);
  EXPECT_EQ(NativeErrorOf([&] { pm.GetPage(0, n, false, ptTableRecord); }), 20299);
  EXPECT_EQ(pm.Reads.size(), 2u);
  EXPECT_EQ(pm.CachedPages->Count(), 0);
  pm.FailingReads.clear();
  TKMRPage* p = pm.GetPage(0, n, false, ptTableRecord);
  EXPECT_EQ(p->GetData()[0], 1);
  pm.PutPage(p);
}

TEST(PageManager, CommitAndRollbackRefusePinnedPages) {
  MemoryPageManager pm;
  int32_t n = Committed(pm, {1})[0];
  TKMRPage* fresh = pm.AddPage(0, ptTableRecord);
  EXPECT_EQ(NativeErrorOf([&] { pm.Commit(0); }), 20086);
  EXPECT_EQ(NativeErrorOf([&] { pm.Rollback(0); }), 20088);
  pm.PutPage(fresh);
  TKMRPage* cached = pm.GetPage(0, n, false, ptTableRecord);
  EXPECT_EQ(NativeErrorOf([&] { pm.Commit(0); }), 20152);
  pm.PutPage(cached);
  pm.Commit(0);
  EXPECT_EQ(NativeErrorOf([&] { pm.CheckCanFree(); }), 0);
  pm.PutPage(pm.AddPage(0, ptTableRecord));
  EXPECT_EQ(NativeErrorOf([&] { pm.CheckCanFree(); }), 20097);
  pm.Rollback(0);
}

TEST(PageManager, ANewPageHasAFreshHeader) {
  MemoryPageManager pm;
  TKMRPage* p = pm.AddPage(0, ptTableBlob);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p->Buffer), 4), "KMRP");
  EXPECT_EQ(p->GetPageType(), ptTableBlob);
  EXPECT_GE(p->GetModCounter(), 0);
  EXPECT_LE(p->GetModCounter(), 0x3FFFFFFE);
  EXPECT_EQ(p->GetNextPageNo(), -1);
  EXPECT_EQ(p->GetDataCRC(), 0u);
  EXPECT_EQ(p->GetCipherID(), 0);
  EXPECT_EQ(p->GetOwnerID(), -1);
  for (int i = 32; i < 40; ++i) EXPECT_EQ(p->Buffer[i], 0) << i;
  EXPECT_TRUE(p->IsDirty);
  EXPECT_EQ(p->UseCount, 1);
  pm.PutPage(p);
  pm.Rollback(0);
}

// A page kept by address comes back, pinned as GetPage gives it, only while no page has left a
// session's list and no page was freed since it was kept; anything else answers nil, so that a
// freed or moved page object is never touched again.
TEST(PageManager, AKeptPageComesBackOnlyWhileNoPageLeftASessionList) {
  struct Case {
    const char* name;
    std::function<void(MemoryPageManager&, int32_t keptNo, int32_t otherNo)> between;
    bool handedBack;
  };
  auto change = [](MemoryPageManager& pm, int32_t session, int32_t pageNo) {
    TKMRPage* p = pm.GetPage(session, pageNo, false, ptTableRecord);
    p->GetData()[1] = 9;
    p->IsDirty = true;
    pm.PutPage(p);
  };
  const std::vector<Case> cases = {
      {"nothing", [](MemoryPageManager&, int32_t, int32_t) {}, true},
      {"another change of the session", [&](MemoryPageManager& pm, int32_t, int32_t other) { change(pm, 0, other); },
       true},
      {"a new page of the session",
       [](MemoryPageManager& pm, int32_t, int32_t) { pm.PutPage(pm.AddPage(0, ptTableRecord)); }, true},
      {"the session commits", [](MemoryPageManager& pm, int32_t, int32_t) { pm.Commit(0); }, false},
      {"the session rolls back", [](MemoryPageManager& pm, int32_t, int32_t) { pm.Rollback(0); }, false},
      {"the page is freed", [](MemoryPageManager& pm, int32_t kept, int32_t) { pm.FreePage(0, kept); }, false},
      {"another page is freed", [](MemoryPageManager& pm, int32_t, int32_t other) { pm.FreePage(0, other); }, false},
      {"another session commits",
       [&](MemoryPageManager& pm, int32_t, int32_t other) {
         change(pm, 1, other);
         pm.Commit(1);
       },
       false},
      {"another session rolls back",
       [&](MemoryPageManager& pm, int32_t, int32_t other) {
         change(pm, 1, other);
         pm.Rollback(1);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryPageManager pm;
    const std::vector<int32_t> numbers = Committed(pm, {1, 2});
    TKMRPage* p = pm.GetPage(0, numbers[0], false, ptTableRecord);
    TKMRKeptPage kept;
    // A clean page in the shared cache is nobody's own page: not kept.
    pm.KeepSessionPage(0, p, kept);
    EXPECT_EQ(kept.Page, nullptr);
    p->GetData()[0] = 5;
    p->IsDirty = true;
    pm.PutPage(p);
    pm.KeepSessionPage(0, p, kept);
    ASSERT_EQ(kept.Page, p);
    // Only for its own session.
    EXPECT_EQ(pm.RepinKeptPage(1, kept), nullptr);
    c.between(pm, numbers[0], numbers[1]);
    TKMRPage* again = pm.RepinKeptPage(0, kept);
    if (!c.handedBack) {
      EXPECT_EQ(again, nullptr);
      continue;
    }
    ASSERT_EQ(again, p);
    EXPECT_EQ(again->UseCount, 1);
    EXPECT_EQ(again->GetData()[0], 5);
    // The very page GetPage finds for the number.
    TKMRPage* found = pm.GetPage(0, numbers[0], false, ptTableRecord);
    EXPECT_EQ(found, again);
    pm.PutPage(found);
    pm.PutPage(again);
    EXPECT_EQ(again->UseCount, 0);
    pm.Commit(0);
  }
}

TEST(PageManager, APageReplacedWhilePinnedIsFreedByItsLastRelease) {
  MemoryPageManager pm;
  int32_t n = Committed(pm, {1})[0];
  TKMRPage* mine = pm.GetPage(1, n, false, ptTableRecord);
  mine->GetData()[0] = 2;
  mine->IsDirty = true;
  pm.PutPage(mine);
  TKMRPage* reader = pm.GetPage(2, n, false, ptTableRecord);
  EXPECT_EQ(reader->GetData()[0], 1);
  pm.Commit(1);
  // The reader keeps its old copy until it lets it go; the cache already holds the new one.
  EXPECT_EQ(reader->GetData()[0], 1);
  EXPECT_EQ(pm.CachedPages->Count(), 1);
  pm.PutPage(reader);
  TKMRPage* again = pm.GetPage(2, n, false, ptTableRecord);
  EXPECT_EQ(again->GetData()[0], 2);
  pm.PutPage(again);
}

}  // namespace
