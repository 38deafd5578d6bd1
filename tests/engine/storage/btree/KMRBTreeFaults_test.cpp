// B-tree pages: the root split's bytes, the integrity check's codes on hand-damaged trees, and the
// faults the tree code guards against (empty pages beside full neighbours, separators of
// two-entry nodes, prefix columns whose key and full key are as long, layouts a page cannot
// carry, damaged pages, changed bytes left in the cache by a failed step).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/btree/KMRBTreePageIndex.h"
#include "engine/values/cursor/KMRKeyPath.h"
#include "tests/engine/storage/btree/support/BTreeChecker.h"
#include "tests/engine/storage/btree/support/RecordTreeModel.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::NativeErrorOf;

constexpr int32_t kSession = 0;

// A page-number tree on 256-byte pages (33 leaf entries, 24 node entries a page).
struct PageTree {
  storagetest::MemoryPageManager pm{4, 256};
  TKMRBTreeRecordPageIndex index{&pm};
  PageTree() {
    index.RecordsPerPage = 1000;
    index.CreateTree(kSession);
  }
  void Add(int32_t key, int32_t value = 1) { index.AddRecords(kSession, key, value); }
  void Remove(int32_t key) { index.SetRecordCount(kSession, key, 0); }
  // Keys of each leaf, in order.
  std::vector<std::vector<int32_t>> Leaves() {
    std::vector<std::vector<int32_t>> leaves;
    index.Tree.WalkLeaves(kSession, [&](const TKMRBTreePage& leaf) {
      leaves.emplace_back();
      for (int32_t i = 0; i < leaf.Count(); ++i) leaves.back().push_back(kmr_le::Get<int32_t>(leaf.EntryAddress(i)));
      return true;
    });
    return leaves;
  }
  btreetest::TreeShape Check() {
    auto order = [](const uint8_t* a, const uint8_t* b) {
      const int32_t x = kmr_le::Get<int32_t>(a), y = kmr_le::Get<int32_t>(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    };
    return btreetest::CheckTree(pm, kSession, index.RootPageNo(), 4, 2,
                                [&](const btreetest::TreeEntry& a, const btreetest::TreeEntry& b) {
                                  return order(a.Key.data(), b.Key.data());
                                },
                                order);
  }
  // The page of the child at entry i of page pageNo.
  int32_t Child(int32_t pageNo, int32_t i) {
    const std::vector<uint8_t> d = btreetest::PageData(pm, kSession, pageNo);
    return kmr_le::Get<int32_t>(&d[static_cast<size_t>(18 + i * 8 + 4)]);
  }
  void Poke(int32_t pageNo, const std::function<void(std::vector<uint8_t>&)>& change) {
    std::vector<uint8_t> d = btreetest::PageData(pm, kSession, pageNo);
    change(d);
    btreetest::WritePageData(pm, kSession, pageNo, d);
  }
  int32_t Integrity() { return NativeErrorOf([&] { index.Tree.CheckIntegrity(kSession); }); }
  // Three leaves: the first full (33), the middle and the last about half full.
  void AddThreeLeaves() {
    for (int32_t k = 0; k < 34; ++k) Add(1000 + 10 * k);
    for (int32_t k = 1; k <= 17; ++k) {
      if (k != 10) Add(1000 + k);
    }
    for (int32_t k = 0; k < 17; ++k) Add(2000 + k);
  }
};

TEST(BTreeRootSplit, MatchesGoldenBytesAndKeepsTheRootPage) {
  PageTree t;
  for (int32_t k = 0; k < 34; ++k) t.Add(100 + k, k + 1);
  EXPECT_EQ(t.index.RootPageNo(), 0);
  // Root: is-root 1, node, no neighbours, root mark 1, key size 4, 2 entries: the zero key with
  // the left page, then the right page's first key (the 18th of 34) with the right page.
  std::vector<uint8_t> root(216, 0);
  root[0] = 1;
  kmr_le::Put<int32_t>(&root[2], -1);
  kmr_le::Put<int32_t>(&root[6], -1);
  root[10] = 1;
  kmr_le::Put<uint16_t>(&root[12], 4);
  kmr_le::Put<uint16_t>(&root[14], 2);
  kmr_le::Put<int32_t>(&root[22], 1);
  kmr_le::Put<int32_t>(&root[26], 117);
  kmr_le::Put<int32_t>(&root[30], 2);
  EXPECT_EQ(btreetest::PageData(t.pm, kSession, 0), root);
  // Children: leaves of 17 entries each, chained to each other, the root's header copied.
  for (int32_t side = 0; side < 2; ++side) {
    std::vector<uint8_t> leaf(216, 0);
    leaf[1] = 1;
    kmr_le::Put<int32_t>(&leaf[2], side == 0 ? -1 : 1);
    kmr_le::Put<int32_t>(&leaf[6], side == 0 ? 2 : -1);
    leaf[10] = 1;
    kmr_le::Put<uint16_t>(&leaf[12], 4);
    kmr_le::Put<uint16_t>(&leaf[14], 17);
    for (int32_t i = 0; i < 17; ++i) {
      kmr_le::Put<int32_t>(&leaf[static_cast<size_t>(18 + 6 * i)], 100 + 17 * side + i);
      kmr_le::Put<uint16_t>(&leaf[static_cast<size_t>(22 + 6 * i)], static_cast<uint16_t>(17 * side + i + 1));
    }
    EXPECT_EQ(btreetest::PageData(t.pm, kSession, 1 + side), leaf) << "leaf " << side;
  }
}

TEST(BTreeRootSplit, PagesWithoutHeaderUseTheirWholeSize) {
  // 256 data bytes hold (256 - 18) / 6 = 39 entries of a page-number leaf, not the 33 of a page
  // with a 40-byte header.
  storagetest::MemoryPageManager pm(4, 256, false);
  TKMRBTreeRecordPageIndex index(&pm);
  index.RecordsPerPage = 10;
  index.CreateTree(kSession);
  for (int32_t k = 0; k < 39; ++k) index.AddRecords(kSession, 100 + k, 1);
  EXPECT_EQ(pm.LivePages().size(), 1u);
  index.AddRecords(kSession, 200, 1);
  EXPECT_EQ(pm.LivePages().size(), 3u);
}

TEST(BTreeRootSplit, OddCountGivesTheRightPageTheLargerHalf) {
  // INTEGER keys with record ids: 18 entries of 11 bytes fit 216 bytes, the 19th splits 9 / 10.
  storagetest::MemoryPageManager pm(4, 256);
  btreetest::RecordTreeModel model(btreetest::ModelLayouts()[0], pm, 7);
  for (int32_t i = 0; i < 19; ++i) {
    std::vector<uint8_t> r = model.Table.NewRecord();
    model.Table.SetInteger(r, 0, i);
    model.Insert(r, {i, 0});
  }
  model.Check(true);
  const int32_t root = model.Tree.RootPageNo;
  EXPECT_EQ(root, 0);
  const std::vector<uint8_t> d = btreetest::PageData(pm, kSession, root);
  const int32_t left = kmr_le::Get<int32_t>(&d[18 + 5]);
  const int32_t right = kmr_le::Get<int32_t>(&d[18 + 9 + 5]);
  EXPECT_EQ(kmr_le::Get<uint16_t>(&btreetest::PageData(pm, kSession, left)[14]), 9);
  EXPECT_EQ(kmr_le::Get<uint16_t>(&btreetest::PageData(pm, kSession, right)[14]), 10);
}

TEST(BTreeMerge, EmptiedPageBesideFullNeighboursLeavesTheTree) {
  PageTree t;
  // Leaves A (full), B, C (full): B's last entries go one by one; none can merge into a full
  // neighbour, and the emptied B must still leave the tree.
  t.AddThreeLeaves();
  std::vector<std::vector<int32_t>> leaves = t.Leaves();
  ASSERT_EQ(leaves.size(), 3u);
  for (int32_t k = 0; static_cast<int32_t>(leaves[2].size()) < 33; ++k) {
    t.Add(5000 + k);
    leaves = t.Leaves();
  }
  ASSERT_EQ(leaves.size(), 3u);
  ASSERT_EQ(leaves[0].size(), 33u);
  ASSERT_EQ(leaves[2].size(), 33u);
  const std::vector<int32_t> middle = leaves[1];
  for (int32_t key : middle) {
    t.Remove(key);
    t.Check();
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(t.Leaves().size(), 2u);
  int32_t first = 0;
  ASSERT_TRUE(t.index.GetFirstPage(kSession, first));
  EXPECT_EQ(first, leaves[0][0]);
  EXPECT_EQ(t.Integrity(), 0);
}

TEST(BTreeMerge, MergeIntoTheRightNeighbourMovesItsSeparator) {
  // Leaves A (full), B, C (room to spare): B, underfull, cannot go into A and merges into C,
  // whose separator must become B's smallest key, or B's entries are no longer found.
  PageTree t;
  t.AddThreeLeaves();
  std::vector<std::vector<int32_t>> leaves = t.Leaves();
  ASSERT_EQ(leaves.size(), 3u);
  ASSERT_EQ(leaves[0].size(), 33u);
  std::vector<int32_t> middle = leaves[1];
  bool merged = false;
  while (!middle.empty() && !merged) {
    t.Remove(middle.back());
    middle.pop_back();
    t.Check();
    if (HasFatalFailure()) return;
    merged = t.Leaves().size() == 2;
  }
  ASSERT_TRUE(merged);
  EXPECT_EQ(t.Leaves()[1].front(), middle.front());
  for (int32_t key : middle) {
    TKMRKeyPath path;
    EXPECT_TRUE(t.index.FindPage(kSession, key, path)) << key;
  }
  EXPECT_EQ(t.Integrity(), 0);
}

TEST(BTreeMerge, ExactlyHalfFullIsNotUnderfull) {
  // A page is underfull below half of its entry room: at exactly half it stays as it is, one
  // entry fewer and it merges. Text keys of a chosen width make the half room a whole number of
  // entries (512-byte pages with header have an odd room, 454 bytes: no exact half there).
  for (const uint16_t pageSize : {uint16_t{256}, uint16_t{512}}) {
    for (const bool header : {true, false}) {
      if (pageSize == 512 && header) continue;
      bool shown = false;
      for (int32_t width = 1; width <= 40 && !shown; ++width) {
        const btreetest::LayoutSpec layout{
            "Text" + std::to_string(width),
            [width](storagetest::TestTable& t, TKMRIndexDef& ix) {
              t.AddField("S", aftString, width);
              ix.SetColumnCount(1);
              ix.GetColumn(0)->FieldName = "S";
              ix.GetColumn(0)->MaxIndexedSize = 255;
            },
            [](const storagetest::TestTable&, std::vector<uint8_t>&, std::mt19937&) {},
            nullptr};
        storagetest::MemoryPageManager pm(4, pageSize, header);
        btreetest::RecordTreeModel model(layout, pm, 1);
        TKMRBTreePagePtr root = model.Tree.OpenRoot(kSession);
        const int32_t room = root->DataSize() - root->ExtraHeaderBytes() - TKMRBTreePage::kHeaderSize;
        if (room % (2 * root->EntrySize()) != 0) continue;
        shown = true;
        const int32_t half = room / 2 / root->EntrySize();
        const std::vector<uint8_t> zero(static_cast<size_t>(root->EntrySize()), 0);
        root->MarkModified();
        for (int32_t i = 0; i < half; ++i) root->InsertEntryAt(zero.data(), zero.data(), i);
        EXPECT_FALSE(root->IsUnderfull()) << layout.Name << " on " << pageSize << ": " << half << " entries";
        root->DeleteEntryAt(0);
        EXPECT_TRUE(root->IsUnderfull()) << layout.Name << " on " << pageSize << ": " << half - 1 << " entries";
      }
      EXPECT_TRUE(shown) << pageSize << (header ? "" : " without header");
    }
  }
}

TEST(BTreeIntegrity, EachCodeFromAHandDamagedTree) {
  struct Case {
    const char* name;
    int32_t code;
    std::function<void(PageTree&)> damage;
  };
  const std::vector<Case> cases = {
      {"leaf entries out of order", 20028,
       [](PageTree& t) {
         t.Poke(t.Child(0, 1), [](std::vector<uint8_t>& d) { std::swap_ranges(&d[18], &d[22], &d[24]); });
       }},
      {"node separators out of order", 20029,
       [](PageTree& t) {
         t.Poke(0, [](std::vector<uint8_t>& d) { std::swap_ranges(&d[18 + 8], &d[18 + 12], &d[18 + 16]); });
       }},
      {"separator below its left child's last key", 20030,
       [](PageTree& t) { t.Poke(0, [](std::vector<uint8_t>& d) { kmr_le::Put<int32_t>(&d[18 + 8], 1005); }); }},
      {"separator above its child's first key", 20031,
       [](PageTree& t) { t.Poke(0, [](std::vector<uint8_t>& d) { kmr_le::Put<int32_t>(&d[18 + 8], 1200); }); }},
      {"broken previous link", 20033,
       [](PageTree& t) { t.Poke(t.Child(0, 1), [](std::vector<uint8_t>& d) { kmr_le::Put<int32_t>(&d[2], -1); }); }},
      {"broken next link", 20034,
       [](PageTree& t) { t.Poke(t.Child(0, 0), [](std::vector<uint8_t>& d) { kmr_le::Put<int32_t>(&d[6], -1); }); }},
      {"count beyond the page", kIndexDamagedPageCode,
       [](PageTree& t) { t.Poke(t.Child(0, 1), [](std::vector<uint8_t>& d) { kmr_le::Put<uint16_t>(&d[14], 40); }); }},
      {"wrong key size", kIndexDamagedPageCode,
       [](PageTree& t) { t.Poke(t.Child(0, 1), [](std::vector<uint8_t>& d) { kmr_le::Put<uint16_t>(&d[12], 6); }); }},
      {"empty leaf below the root", kIndexEmptyPageCode,
       [](PageTree& t) { t.Poke(t.Child(0, 1), [](std::vector<uint8_t>& d) { kmr_le::Put<uint16_t>(&d[14], 0); }); }},
      {"child that is the root", kIndexDamagedPageCode,
       [](PageTree& t) { t.Poke(0, [](std::vector<uint8_t>& d) { kmr_le::Put<int32_t>(&d[18 + 4], 0); }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageTree t;
    // Three leaves under the root: keys 1000, 1010, ...
    for (int32_t k = 0; k < 60; ++k) t.Add(1000 + 10 * k);
    ASSERT_EQ(t.Integrity(), 0);
    t.pm.Commit(kSession);
    c.damage(t);
    EXPECT_EQ(t.Integrity(), c.code);
  }
}

TEST(BTreeIntegrity, CircularLinksBelowTheRoot) {
  PageTree t;
  // Depth 3: a node of level 1 cut to one entry that points to itself.
  // Ascending keys fill the pages they leave behind: enough of them for three levels.
  for (int32_t k = 0; k < 600 || (k < 20000 && t.Check().Depth < 3); ++k) t.Add(1000 + k);
  ASSERT_EQ(t.Check().Depth, 3);
  const int32_t node = t.Child(0, 0);
  t.Poke(node, [&](std::vector<uint8_t>& d) {
    kmr_le::Put<uint16_t>(&d[14], 1);
    kmr_le::Put<int32_t>(&d[18 + 4], node);
  });
  EXPECT_EQ(t.Integrity(), 20032);
  // Every other operation raises as well, and none hangs.
  EXPECT_NE(NativeErrorOf([&] { t.index.Tree.DropTree(kSession); }), 0);
}

TEST(BTreeIntegrity, TwoEntryNodeSeparatorIsCheckedAgainstBothChildren) {
  PageTree t;
  for (int32_t k = 0; k < 34; ++k) t.Add(1000 + 10 * k);
  ASSERT_EQ(t.Integrity(), 0);
  // The root has two entries: its separator above the right child's first key.
  t.Poke(0, [](std::vector<uint8_t>& d) { kmr_le::Put<int32_t>(&d[18 + 8], 1175); });
  EXPECT_EQ(t.Integrity(), 20031);
  t.Poke(0, [](std::vector<uint8_t>& d) { kmr_le::Put<int32_t>(&d[18 + 8], 1155); });
  EXPECT_EQ(t.Integrity(), 20030);
}

TEST(BTreeIntegrity, EqualKeysAcrossChildrenOutOfRecordIdOrder) {
  storagetest::MemoryPageManager pm(4, 256);
  btreetest::RecordTreeModel model(btreetest::ModelLayouts()[1], pm, 3);  // two values
  for (int32_t i = 0; i < 40; ++i) {
    std::vector<uint8_t> r = model.Table.NewRecord();
    model.Table.SetInteger(r, 0, 1);
    model.Insert(r, {i, 0});
  }
  model.Check(true);
  // Swap the record id of the first leaf's last entry with the second leaf's first.
  const std::vector<uint8_t> root = btreetest::PageData(pm, kSession, model.Tree.RootPageNo);
  const int32_t left = kmr_le::Get<int32_t>(&root[18 + 5]);
  const int32_t right = kmr_le::Get<int32_t>(&root[18 + 9 + 5]);
  std::vector<uint8_t> l = btreetest::PageData(pm, kSession, left), r = btreetest::PageData(pm, kSession, right);
  const int32_t lastAt = 18 + (kmr_le::Get<uint16_t>(&l[14]) - 1) * 11 + 5;
  std::swap_ranges(&l[static_cast<size_t>(lastAt)], &l[static_cast<size_t>(lastAt + 6)], &r[18 + 5]);
  btreetest::WritePageData(pm, kSession, left, l);
  btreetest::WritePageData(pm, kSession, right, r);
  EXPECT_EQ(NativeErrorOf([&] { model.Tree.CheckIntegrity(kSession); }), 20194);
}

TEST(BTreeIntegrity, PrefixColumnAsLongAsItsFullPartIsNoFalseError) {
  // STRING(21) with MaxLength 20: the part is 23 bytes both in the key and the full key. Long
  // values sharing their prefix lie in value order, whatever their record ids.
  storagetest::MemoryPageManager pm(4, 256);
  btreetest::LayoutSpec layout{
      "String21",
      [](storagetest::TestTable& t, TKMRIndexDef& ix) {
        t.AddField("NAME", aftString, 21);
        ix.SetColumnCount(1);
        ix.GetColumn(0)->FieldName = "NAME";
        ix.GetColumn(0)->MaxIndexedSize = 20;
      },
      [](const storagetest::TestTable&, std::vector<uint8_t>&, std::mt19937&) {},
      nullptr};
  btreetest::RecordTreeModel model(layout, pm, 5);
  ASSERT_EQ(model.KeyRef.KeySize, model.KeyRef.FullKeySize);
  for (int32_t i = 0; i < 60; ++i) {
    std::vector<uint8_t> r = model.Table.NewRecord();
    model.Table.SetText(r, 0, std::string("twenty characters ab") + static_cast<char>('z' - i % 26));
    model.Insert(r, {100 - i, 0});
  }
  model.Check(true);
  EXPECT_EQ(NativeErrorOf([&] { model.Tree.CheckIntegrity(kSession); }), 0);
}

TEST(BTreeLayout, KeysTooLongForThePageAreRefused) {
  storagetest::MemoryPageManager pm(4, 256);
  TKMRPageKeyRef wide;
  wide.KeySize = 96;  // 18 + 2 x (96 + 4) = 218 > 216
  TKMRBTree tree(&pm, &wide);
  EXPECT_EQ(NativeErrorOf([&] { tree.CreateTree(kSession); }), kIndexKeyTooLongCode);
  wide.KeySize = 95;
  EXPECT_EQ(NativeErrorOf([&] { tree.CreateTree(kSession); }), 0);
}

TEST(BTreeDirtyBeforeChange, FailedSplitLeavesNoChangedCleanPage) {
  PageTree t;
  for (int32_t k = 0; k < 33; ++k) t.Add(100 + k);
  t.pm.Commit(kSession);
  const std::vector<uint8_t> committed = t.pm.Store.at(0);
  // The root leaf is full: the next insert writes the entry, then fails to allocate the split.
  t.pm.FailAtAccess = t.pm.Accesses + 3;
  EXPECT_EQ(NativeErrorOf([&] { t.Add(200); }), 99997);
  t.pm.FailAtAccess = -1;
  t.pm.Rollback(kSession);
  EXPECT_EQ(btreetest::PageData(t.pm, kSession, 0), std::vector<uint8_t>(committed.begin() + 40, committed.end()));
  EXPECT_EQ(t.Leaves().size(), 1u);
  EXPECT_EQ(t.Leaves()[0].size(), 33u);
}

}  // namespace
