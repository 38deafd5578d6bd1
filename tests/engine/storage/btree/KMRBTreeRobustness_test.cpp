// Failure injection and corruption fuzz of B-trees.
// - A page access of an insert that splits up to the root, and of a delete that merges, fails;
//   after the session's rollback the pages in the cache and the store equal the committed bytes
//   and the tree is whole.
// - Counts, key sizes, flags, links, child numbers and keys of a depth-4 tree are damaged at
//   random; every operation then succeeds or raises an engine error, in bounded time (the
//   sanitizers catch a read outside a buffer). QUORVEL_LONG_TESTS=1 runs many more rounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <random>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/btree/KMRBTreePageIndex.h"
#include "engine/values/cursor/KMRKeyPath.h"
#include "tests/engine/storage/btree/support/BTreeChecker.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

constexpr int32_t kSession = 0;

// The cached pages and the store hold the same bytes for every page.
void ExpectCacheEqualsStore(storagetest::MemoryPageManager& pm) {
  for (int32_t i = 0; i < pm.CachedPages->Count(); ++i) {
    TKMRPage* page = pm.CachedPages->Item(i);
    auto it = pm.Store.find(page->PageNo);
    ASSERT_NE(it, pm.Store.end()) << "cached page " << page->PageNo << " is not stored";
    EXPECT_EQ(std::memcmp(page->Buffer, it->second.data(), pm.PageSize), 0) << "cached page " << page->PageNo;
  }
}

TEST(BTreeFailureInjection, RollbackAfterAFailedSplitOrMergeRestoresTheCommittedTree) {
  struct Op {
    const char* name;
    // Builds the committed tree; then the operation that fails at some access.
    std::function<void(TKMRBTreeRecordPageIndex&, std::map<int32_t, uint16_t>&)> build;
    std::function<void(TKMRBTreeRecordPageIndex&)> run;
  };
  const std::vector<Op> ops = {
      {"inserts splitting leaves and nodes",
       [](TKMRBTreeRecordPageIndex& ix, std::map<int32_t, uint16_t>& m) {
         for (int32_t k = 0; m.size() < 2500; ++k) {
           ix.AddRecords(kSession, 1000 + k, 1);
           m[1000 + k] = 1;
         }
       },
       [](TKMRBTreeRecordPageIndex& ix) {
         for (int32_t k = 0; k < 40; ++k) ix.AddRecords(kSession, 100000 + k, 1);
       }},
      {"delete merging up to the root",
       [](TKMRBTreeRecordPageIndex& ix, std::map<int32_t, uint16_t>& m) {
         for (int32_t k = 0; k < 800; ++k) {
           ix.AddRecords(kSession, 1000 + k, 1);
           m[1000 + k] = 1;
         }
       },
       [](TKMRBTreeRecordPageIndex& ix) {
         for (int32_t k = 0; k < 700; ++k) ix.SetRecordCount(kSession, 1000 + k, 0);
       }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    storagetest::MemoryPageManager pm(4, 256);
    TKMRBTreeRecordPageIndex index(&pm);
    index.RecordsPerPage = 100;
    index.CreateTree(kSession);
    std::map<int32_t, uint16_t> model;
    op.build(index, model);
    pm.Commit(kSession);
    // Count the accesses of the whole operation, then fail each one in turn (sampled so that
    // the run stays short: every access of the first ones, then every 9th).
    const int64_t start = pm.Accesses;
    op.run(index);
    const int64_t total = pm.Accesses - start;
    pm.Rollback(kSession);
    ASSERT_GT(total, 10);
    for (int64_t k = 1; k <= total; k += k < 120 ? 1 : 9) {
      pm.FailAtAccess = pm.Accesses + k;
      bool failed = false;
      try {
        op.run(index);
      } catch (const EKMRException& e) {
        EXPECT_EQ(e.NativeError(), 99997);
        failed = true;
      }
      pm.FailAtAccess = -1;
      EXPECT_TRUE(failed) << "access " << k << " of " << total;
      pm.Rollback(kSession);
      ExpectCacheEqualsStore(pm);
      btreetest::CheckPageTree(pm, kSession, index.RootPageNo(), model);
      if (HasFailure()) return;
    }
  }
}

TEST(BTreeCorruptionFuzz, DamagedPagesRaiseOrWorkButNeverCrashOrHang) {
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  storagetest::MemoryPageManager pm(4, 256);
  TKMRBTreeRecordPageIndex index(&pm);
  index.RecordsPerPage = 100;
  index.CreateTree(kSession);
  // Depth 4: some 5000 pages listed, in random order.
  std::vector<int32_t> keys;
  for (int32_t k = 0; k < 6000; ++k) keys.push_back(k * 3);
  std::shuffle(keys.begin(), keys.end(), rng);
  for (int32_t k : keys) index.AddRecords(kSession, k, 1);
  pm.Commit(kSession);
  const std::set<int32_t> pages = pm.LivePages();
  const std::vector<int32_t> pageList(pages.begin(), pages.end());
  const int32_t rounds = std::getenv("QUORVEL_LONG_TESTS") ? 20000 : 400;
  int32_t raised = 0;
  for (int32_t round = 0; round < rounds; ++round) {
    // One to three damages.
    for (int32_t d = 0, n = 1 + static_cast<int32_t>(rng() % 3); d < n; ++d) {
      const int32_t pageNo = pageList[rng() % pageList.size()];
      std::vector<uint8_t> data = btreetest::PageData(pm, kSession, pageNo);
      const int32_t count = kmr_le::Get<uint16_t>(&data[14]);
      const int32_t entrySize = data[1] ? 6 : 8;
      // The count may be a damage of an earlier round: the entry damaged stays inside the page.
      const int32_t room = (static_cast<int32_t>(data.size()) - 18) / entrySize;
      const int32_t entries = std::min(count, room);
      const int32_t entry = entries > 0 ? static_cast<int32_t>(rng() % static_cast<uint32_t>(entries)) : 0;
      const std::vector<int32_t> edge = {-1, 0, 1, 2, 65535, 0x7FFFFFFF, static_cast<int32_t>(rng()),
                                         pageList[rng() % pageList.size()], pageNo};
      const int32_t value = edge[rng() % edge.size()];
      switch (rng() % 8) {
        case 0: kmr_le::Put<uint16_t>(&data[14], static_cast<uint16_t>(value)); break;
        case 1: kmr_le::Put<uint16_t>(&data[12], static_cast<uint16_t>(value)); break;
        case 2: data[static_cast<size_t>(rng() % 2)] = static_cast<uint8_t>(value); break;
        case 3: kmr_le::Put<int32_t>(&data[2], value); break;
        case 4: kmr_le::Put<int32_t>(&data[6], value); break;
        case 5:
          if (!data[1]) kmr_le::Put<int32_t>(&data[static_cast<size_t>(18 + entry * entrySize + 4)], value);
          break;
        case 6: kmr_le::Put<int32_t>(&data[static_cast<size_t>(18 + entry * entrySize)], value); break;
        default: data[11] = static_cast<uint8_t>(value); kmr_le::Put<uint16_t>(&data[16], static_cast<uint16_t>(rng() % 64)); break;
      }
      btreetest::WritePageData(pm, kSession, pageNo, data);
    }
    // Then an operation; each ends or raises.
    try {
      TKMRKeyPath path;
      const int32_t key = static_cast<int32_t>(rng() % 20000);
      switch (rng() % 9) {
        case 0: index.AddRecords(kSession, key, 1); break;
        case 1: index.SetRecordCount(kSession, key - key % 3, 0); break;
        case 2: index.FindPage(kSession, key, path); break;
        case 3: index.Tree.CheckIntegrity(kSession); break;
        case 4: {
          int64_t n;
          index.CheckRecordCount(kSession, 6000);
          index.CountRecordsBefore(kSession, key - key % 3, 0, n);
          break;
        }
        case 5: {
          int32_t p, o;
          index.FindPageByRecNo(kSession, p, o, key % 6000);
          break;
        }
        case 6: {
          if (index.FindFirstPath(kSession, path)) {
            for (int32_t i = 0; i < 100 && index.MoveNext(kSession, path); ++i) index.GetValueAtPath(kSession, path);
          }
          if (index.FindLastPath(kSession, path)) {
            for (int32_t i = 0; i < 100 && index.MovePrior(kSession, path); ++i) index.GetPageNoAtPath(kSession, path);
          }
          break;
        }
        case 7: {
          int32_t p;
          index.FindPageWithRoom(kSession, p);
          break;
        }
        default: index.EmptyTree(kSession); break;
      }
    } catch (const EKMRException&) {
      ++raised;
    }
    pm.Rollback(kSession);
    index.SetRootPageNo(0);
  }
  EXPECT_GT(raised, 0);
  // The committed tree is untouched by all of it.
  EXPECT_NO_THROW(index.Tree.CheckIntegrity(kSession));
  EXPECT_EQ(index.CheckRecordCount(kSession, 6000), 6000);
}

}  // namespace
