// Page-number trees: a model run against std::map (page number -> value) to depth 5 on 256-byte
// pages with record totals beyond 2^31, the navigation and value upkeep of both kinds, and their
// edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/btree/KMRBTreePageIndex.h"
#include "engine/values/cursor/KMRKeyPath.h"
#include "tests/engine/storage/btree/support/BTreeChecker.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::NativeErrorOf;

constexpr int32_t kSession = 0;

void CheckAgainst(storagetest::MemoryPageManager& pm, TKMRBTreePageIndex& index, const std::map<int32_t, uint16_t>& model,
                  int32_t* depth = nullptr) {
  const int32_t d = btreetest::CheckPageTree(pm, kSession, index.RootPageNo(), model);
  if (depth) *depth = d;
}

int32_t TreeDepth(TKMRBTreePageIndex& index) {
  TKMRKeyPath path;
  return index.FindFirstPath(kSession, path) ? path.LevelCount : 1;
}

// The page's entry is found and holds the model's value (or the page is not listed).
void CheckPageEntry(TKMRBTreePageIndex& index, const std::map<int32_t, uint16_t>& model, int32_t page) {
  TKMRKeyPath path;
  const auto it = model.find(page);
  ASSERT_EQ(index.FindPage(kSession, page, path), it != model.end()) << "page " << page;
  if (it != model.end()) {
    ASSERT_EQ(index.GetValueAtPath(kSession, path), it->second) << "page " << page;
  }
}

TEST(BTreePageIndex, RecordPageIndexMatchesModelToDepthFive) {
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  storagetest::MemoryPageManager pm(4, 256);
  TKMRBTreeRecordPageIndex index(&pm);
  // Counts of up to 65535 records a page: the running totals pass 2^31 long before depth 5.
  index.RecordsPerPage = 65535;
  index.CreateTree(kSession);
  std::map<int32_t, uint16_t> model;
  // Table pages are numbered far from the tree's own pages.
  auto randomPage = [&] { return static_cast<int32_t>(rng() % 200000) + 100000 - (rng() % 8 == 0 ? 400000 : 0); };
  // Each step checks its page's entry; the full check runs after every step of trees under 200
  // pages, when the tree has grown by an eighth since the last one, and at every new depth.
  int32_t depth = 1;
  size_t nextFull = 0;
  while (depth < 5) {
    const int32_t page = randomPage();
    const auto it = model.find(page);
    const int32_t count = it == model.end() ? 40000 + static_cast<int32_t>(rng() % 25536) : static_cast<int32_t>(rng() % 3) + 1;
    if (it != model.end() && it->second + count > 65535) continue;
    index.AddRecords(kSession, page, count);
    model[page] = static_cast<uint16_t>(model[page] + count);
    CheckPageEntry(index, model, page);
    const int32_t now = TreeDepth(index);
    if (model.size() < 200 || model.size() >= nextFull || now != depth) {
      int32_t checked = 0;
      CheckAgainst(pm, index, model, &checked);
      if (HasFatalFailure()) return;
      ASSERT_EQ(checked, now);
      if (now != depth) {
        EXPECT_NO_THROW(index.Tree.CheckIntegrity(kSession));
      }
      nextFull = model.size() + model.size() / 8;
    }
    depth = now;
  }
  EXPECT_NO_THROW(index.Tree.CheckIntegrity(kSession));
  pm.Commit(kSession);
  // Counts, record numbers and neighbours against the model.
  int64_t total = 0;
  for (const auto& [page, value] : model) total += value;
  ASSERT_GT(total, int64_t{1} << 31);
  EXPECT_EQ(index.CheckRecordCount(kSession, total), total);
  EXPECT_EQ(NativeErrorOf([&] { index.CheckRecordCount(kSession, total + 1); }), 20292);
  int64_t before = 0;
  size_t probes = 0;
  const size_t stride = model.size() / 60 + 1;
  for (const auto& [page, value] : model) {
    if (probes++ % stride != 0) {
      before += value;
      continue;
    }
    int32_t found = -1, offset = -1;
    index.FindPageByRecNo(kSession, found, offset, before + value - 1);
    EXPECT_EQ(found, page);
    EXPECT_EQ(offset, value - 1);
    int64_t counted = 0;
    index.CountRecordsBefore(kSession, page, 7, counted);
    EXPECT_EQ(counted, before + 7);
    int32_t next = 0;
    auto it = model.upper_bound(page);
    EXPECT_EQ(index.GetNextPage(kSession, page, next), it != model.end());
    if (it != model.end()) {
      EXPECT_EQ(next, it->first);
    }
    before += value;
  }
  EXPECT_EQ(NativeErrorOf([&] {
              int32_t p, o;
              index.FindPageByRecNo(kSession, p, o, total);
            }),
            20113);
  // Remove everything again in random order, checked as the growth was (full checks when the
  // tree has lost an eighth, at every lost level and below 200 pages).
  std::vector<int32_t> pages;
  for (const auto& [page, value] : model) pages.push_back(page);
  std::shuffle(pages.begin(), pages.end(), rng);
  size_t nextShrinkCheck = model.size() - model.size() / 8;
  for (size_t i = 0; i < pages.size(); ++i) {
    index.SetRecordCount(kSession, pages[i], 0);
    model.erase(pages[i]);
    CheckPageEntry(index, model, pages[i]);
    const int32_t now = TreeDepth(index);
    if (model.size() < 200 || model.size() <= nextShrinkCheck || now != depth) {
      CheckAgainst(pm, index, model, &depth);
      if (HasFatalFailure()) return;
      nextShrinkCheck = model.size() - model.size() / 8;
    }
    depth = now;
  }
  CheckAgainst(pm, index, model, &depth);
  EXPECT_EQ(depth, 1);
  index.DropTree(kSession);
  pm.Commit(kSession);
  EXPECT_TRUE(pm.Store.empty());
}

TEST(BTreePageIndex, RecordPageIndexEdgeCases) {
  storagetest::MemoryPageManager pm(4, 256);
  TKMRBTreeRecordPageIndex index(&pm);
  index.RecordsPerPage = 3;
  int32_t page = 0;
  // Without a tree.
  EXPECT_EQ(NativeErrorOf([&] { index.AddRecords(kSession, 5, 1); }), 20118);
  EXPECT_EQ(NativeErrorOf([&] { index.SetRecordCount(kSession, 5, 1); }), 20110);
  EXPECT_EQ(NativeErrorOf([&] { index.GetFirstPage(kSession, page); }), 20115);
  EXPECT_EQ(NativeErrorOf([&] { index.GetLastPage(kSession, page); }), 20116);
  index.CreateTree(kSession);
  EXPECT_FALSE(index.GetFirstPage(kSession, page));
  EXPECT_FALSE(index.FindPageWithRoom(kSession, page));
  // A page that gets its first record is added with count 1; count 0 removes it.
  index.AddRecords(kSession, 500, 1);
  TKMRKeyPath path;
  ASSERT_TRUE(index.FindPage(kSession, 500, path));
  EXPECT_EQ(index.GetValueAtPath(kSession, path), 1);
  index.AddRecords(kSession, 500, 2);
  EXPECT_EQ(NativeErrorOf([&] { index.AddRecords(kSession, 500, 1); }), 20106);
  EXPECT_FALSE(index.FindPageWithRoom(kSession, page));
  index.SetRecordCount(kSession, 500, 0);
  EXPECT_FALSE(index.FindPage(kSession, 500, path));
  EXPECT_EQ(NativeErrorOf([&] { index.SetRecordCount(kSession, 500, 1); }), 20111);
  EXPECT_EQ(NativeErrorOf([&] {
              int32_t n;
              index.GetNextPage(kSession, 500, n);
            }),
            20104);
  EXPECT_EQ(NativeErrorOf([&] {
              int32_t n;
              index.GetPriorPage(kSession, 500, n);
            }),
            20105);
  EXPECT_EQ(NativeErrorOf([&] {
              int64_t n;
              index.CountRecordsBefore(kSession, 500, 0, n);
            }),
            20114);
  // FindPageByRecNo with Before 0 gives the first page with records, offset 0.
  index.AddRecords(kSession, 600, 2);
  index.AddRecords(kSession, 700, 1);
  int32_t offset = -1;
  index.FindPageByRecNo(kSession, page, offset, 0);
  EXPECT_EQ(page, 600);
  EXPECT_EQ(offset, 0);
  index.FindPageByRecNo(kSession, page, offset, 2);
  EXPECT_EQ(page, 700);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(NativeErrorOf([&] { index.FindPageByRecNo(kSession, page, offset, 3); }), 20113);
  // Paths of no levels.
  TKMRKeyPath empty;
  EXPECT_EQ(NativeErrorOf([&] { index.MoveNext(kSession, empty); }), 20099);
  EXPECT_EQ(NativeErrorOf([&] { index.MovePrior(kSession, empty); }), 20101);
  EXPECT_EQ(NativeErrorOf([&] { index.GetPageNoAtPath(kSession, empty); }), 20103);
  EXPECT_EQ(NativeErrorOf([&] { index.GetValueAtPath(kSession, empty); }), 20107);
  EXPECT_EQ(NativeErrorOf([&] { index.SetValueAtPath(kSession, empty, 1); }), 20108);
}

TEST(BTreePageIndex, PageWithRoomIsLookedForInTheLastAndFirstLeafOnly) {
  storagetest::MemoryPageManager pm(4, 256);
  TKMRBTreeRecordPageIndex index(&pm);
  index.RecordsPerPage = 10;
  index.CreateTree(kSession);
  // 216 data bytes hold 33 leaf entries: 100 pages make at least three leaves.
  for (int32_t p = 1000; p < 1100; ++p) index.AddRecords(kSession, p, 10);
  TKMRKeyPath first, last;
  ASSERT_TRUE(index.FindFirstPath(kSession, first));
  ASSERT_TRUE(index.FindLastPath(kSession, last));
  const int32_t firstLeafEnd = 1000 + first.Levels[static_cast<size_t>(first.LevelCount - 1)].EntryCount;
  const int32_t lastLeafStart = 1100 - last.Levels[static_cast<size_t>(last.LevelCount - 1)].EntryCount;
  ASSERT_LT(firstLeafEnd, lastLeafStart) << "needs a middle leaf";
  const int32_t middle = (firstLeafEnd + lastLeafStart) / 2;
  index.SetRecordCount(kSession, middle, 5);
  int32_t page = -1;
  EXPECT_FALSE(index.FindPageWithRoom(kSession, page));
  index.SetRecordCount(kSession, 1001, 9);
  ASSERT_TRUE(index.FindPageWithRoom(kSession, page));
  EXPECT_EQ(page, 1001);
  index.SetRecordCount(kSession, 1098, 9);
  ASSERT_TRUE(index.FindPageWithRoom(kSession, page));
  EXPECT_EQ(page, 1098);
  // The path of the page found counts a record at its entry, up to the page's room.
  for (int32_t expected : {1098, 1001}) {
    TKMRKeyPath path;
    ASSERT_TRUE(index.FindPageWithRoom(kSession, page, path));
    EXPECT_EQ(page, expected);
    EXPECT_EQ(index.GetPageNoAtPath(kSession, path), expected);
    index.AddRecordsAtPath(kSession, path, 1);
    EXPECT_EQ(index.GetValueAtPath(kSession, path), 10);
    EXPECT_EQ(NativeErrorOf([&] { index.AddRecordsAtPath(kSession, path, 1); }), 20106);
  }
  EXPECT_FALSE(index.FindPageWithRoom(kSession, page));
  TKMRKeyPath empty;
  EXPECT_EQ(NativeErrorOf([&] { index.AddRecordsAtPath(kSession, empty, 1); }), 20108);
  // The same with the leaf of the entry handed from the search to the add: the last leaf, then
  // the first one; none when no page has room.
  index.SetRecordCount(kSession, 1098, 9);
  index.SetRecordCount(kSession, 1001, 9);
  for (int32_t expected : {1098, 1001}) {
    TKMRKeyPath path;
    TKMRBTreePagePtr leaf;
    ASSERT_TRUE(index.FindPageWithRoom(kSession, page, path, &leaf));
    EXPECT_EQ(page, expected);
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->PageNo(), path.Levels[static_cast<size_t>(path.LevelCount - 1)].PageNo);
    index.AddRecordsAtPath(kSession, path, 1, leaf.get());
    EXPECT_EQ(NativeErrorOf([&] { index.AddRecordsAtPath(kSession, path, 1, leaf.get()); }), 20106);
    leaf.reset();
    EXPECT_EQ(index.GetValueAtPath(kSession, path), 10);
  }
  TKMRKeyPath none;
  TKMRBTreePagePtr leaf;
  EXPECT_FALSE(index.FindPageWithRoom(kSession, page, none, &leaf));
  EXPECT_FALSE(leaf);
  EXPECT_EQ(index.CheckRecordCount(kSession, 995), 995);  // the middle page holds 5
}

TEST(BTreePageIndex, AscendingPagesFillTheLeavesAndNodesTheyLeaveBehind) {
  // Pages added in ascending order (as a growing table takes them) split the last page of each
  // level at its end: every leaf and node but the last of its level is full. A page added in the
  // middle still splits its page in half.
  storagetest::MemoryPageManager pm(4, 256);
  TKMRBTreeRecordPageIndex index(&pm);
  index.RecordsPerPage = 10;
  index.CreateTree(kSession);
  std::map<int32_t, uint16_t> model;
  for (int32_t p = 0; p < 3000; ++p) {
    index.AddRecords(kSession, 100000 + 2 * p, 1);
    model[100000 + 2 * p] = 1;
  }
  int32_t depth = 0;
  CheckAgainst(pm, index, model, &depth);
  EXPECT_GE(depth, 3);
  // 216 data bytes: 33 leaf entries of 6 bytes. The first leaf is the left half of the root's
  // first split (17 entries).
  auto leafCounts = [&] {
    std::vector<int32_t> counts;
    index.Tree.WalkLeaves(kSession, [&](const TKMRBTreePage& leaf) {
      counts.push_back(leaf.Count());
      return true;
    });
    return counts;
  };
  std::vector<int32_t> counts = leafCounts();
  ASSERT_EQ(counts.size(), static_cast<size_t>(1 + (3000 - 17 + 32) / 33));
  EXPECT_EQ(counts.front(), 17);
  for (size_t i = 1; i + 1 < counts.size(); ++i) EXPECT_EQ(counts[i], 33) << "leaf " << i;
  // A page in the middle of a full leaf (the second) splits it in half.
  index.AddRecords(kSession, 100035, 1);
  model[100035] = 1;
  CheckAgainst(pm, index, model);
  counts = leafCounts();
  EXPECT_EQ(std::vector<int32_t>(counts.begin(), counts.begin() + 4), (std::vector<int32_t>{17, 17, 17, 33}));
}

TEST(BTreePageIndex, BlobPageIndexRoomAndSpace) {
  storagetest::MemoryPageManager pm(8, 4096);
  TKMRBTreeBlobPageIndex index(&pm);
  index.CreateTree(kSession);
  EXPECT_EQ(index.GetUsedSpace(kSession, 77), -1);
  index.AddUsedSpace(kSession, 4000, 77);
  EXPECT_EQ(index.GetUsedSpace(kSession, 77), 4000);
  // 4054 is not below 4056 - 2; 4053 is.
  EXPECT_EQ(NativeErrorOf([&] { index.AddUsedSpace(kSession, 54, 77); }), 20106);
  int32_t page = -1;
  EXPECT_FALSE(index.FindPageWithRoom(kSession, 54, page));
  ASSERT_TRUE(index.FindPageWithRoom(kSession, 53, page));
  EXPECT_EQ(page, 77);
  index.AddUsedSpace(kSession, 53, 77);
  index.ReleaseSpace(kSession, 4000, 77);
  EXPECT_EQ(index.GetUsedSpace(kSession, 77), 53);
  EXPECT_EQ(NativeErrorOf([&] { index.ReleaseSpace(kSession, 54, 77); }), 20112);
  index.ReleaseSpace(kSession, 53, 77);
  EXPECT_EQ(index.GetUsedSpace(kSession, 77), -1);
}

}  // namespace
