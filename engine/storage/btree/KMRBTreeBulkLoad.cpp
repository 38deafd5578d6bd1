#include "engine/storage/btree/KMRBTreeBulkLoad.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/btree/KMRBTree.h"
#include "engine/storage/btree/KMRBTreePage.h"
#include "engine/storage/file/KMRPageManager.h"

namespace {

// A page of the level being built, as its parent sees it.
struct TChild {
  int32_t PageNo;
  const uint8_t* FirstKey;  // the smallest key of its subtree
};

// Entries of one page kind that fit a page of this manager.
int32_t Capacity(const TKMRBTree& tree, int32_t refSize) {
  return (tree.PageManager->PageDataSize - TKMRBTreePage::kHeaderSize) / (tree.KeyRef->KeySize + refSize);
}

// Zeroes the page data and writes the header of an empty page of the tree (the root mark set, as
// every page of a tree grown by splits carries it).
void Reset(TKMRBTreePage& page, bool root, bool leaf, int32_t keySize) {
  page.MarkModified();
  std::memset(page.Data(), 0, static_cast<size_t>(page.DataSize()));
  page.InitHeader();
  uint8_t* d = page.Data();
  d[0] = root ? 1 : 0;
  d[1] = leaf ? 1 : 0;
  d[10] = 1;
  kmr_le::Put<uint16_t>(d + 12, static_cast<uint16_t>(keySize));
}

// Writes one level from left to right: `count` entries, `capacity` a page, entry i written by
// put(page, slot, i). Answers the pages made, each with the index of its first entry.
template <typename Put>
std::vector<std::pair<int32_t, size_t>> WriteLevel(TKMRBTree& tree, int32_t sessionID, bool leaf, size_t count,
                                                   int32_t capacity, Put put) {
  std::vector<std::pair<int32_t, size_t>> pages;
  TKMRBTreePagePtr previous;
  for (size_t first = 0; first < count; first += static_cast<size_t>(capacity)) {
    const int32_t n = static_cast<int32_t>(std::min(count - first, static_cast<size_t>(capacity)));
    TKMRBTreePagePtr page = TKMRBTreePage::AllocPage(tree.PageManager, tree.KeyRef, sessionID);
    Reset(*page, false, leaf, tree.KeyRef->KeySize);
    for (int32_t slot = 0; slot < n; ++slot) put(*page, slot, first + static_cast<size_t>(slot));
    page->SetCount(n);
    if (previous) {
      page->SetPrevPage(previous->PageNo());
      previous->SetNextPage(page->PageNo());
    }
    pages.emplace_back(page->PageNo(), first);
    previous = std::move(page);
  }
  return pages;
}

void PutChild(TKMRBTreePage& page, int32_t slot, const TChild& child, bool zeroKey) {
  if (!zeroKey) page.SetEntryKey(slot, child.FirstKey);
  uint8_t ref[4];
  kmr_le::Put<int32_t>(ref, child.PageNo);
  page.SetEntryRef(slot, ref);
}

}  // namespace

void KMRBTreeBulkLoad(TKMRBTree& tree, int32_t sessionID, const TKMRBTreeBulkEntries& entries) {
  ++tree.ShapeChanges;
  TKMRBTreePagePtr root = tree.OpenRoot(sessionID);
  if (!root->IsLeaf() || root->Count() != 0)
    RaiseKMR(kIndexBulkLoadTargetCode, "Index error: a bulk load needs an empty tree. PageNo=%d", {root->PageNo()});
  if (entries.empty()) return;
  const int32_t keySize = tree.KeyRef->KeySize;
  const int32_t leafCapacity = Capacity(tree, tree.KeyRef->RefSize);
  const int32_t nodeCapacity = Capacity(tree, 4);
  auto putLeaf = [&](TKMRBTreePage& page, int32_t slot, size_t i) {
    page.SetEntryKey(slot, entries[i]);
    page.SetEntryRef(slot, entries[i] + keySize);
  };
  if (entries.size() <= static_cast<size_t>(leafCapacity)) {
    Reset(*root, true, true, keySize);
    for (size_t i = 0; i < entries.size(); ++i) putLeaf(*root, static_cast<int32_t>(i), i);
    root->SetCount(static_cast<int32_t>(entries.size()));
    return;
  }
  std::vector<TChild> level;
  for (const auto& [pageNo, first] : WriteLevel(tree, sessionID, true, entries.size(), leafCapacity, putLeaf))
    level.push_back({pageNo, entries[first]});
  while (level.size() > static_cast<size_t>(nodeCapacity)) {
    std::vector<TChild> upper;
    auto putNode = [&](TKMRBTreePage& page, int32_t slot, size_t i) { PutChild(page, slot, level[i], i == 0); };
    for (const auto& [pageNo, first] : WriteLevel(tree, sessionID, false, level.size(), nodeCapacity, putNode))
      upper.push_back({pageNo, level[first].FirstKey});
    level = std::move(upper);
  }
  Reset(*root, true, false, keySize);
  for (size_t i = 0; i < level.size(); ++i) PutChild(*root, static_cast<int32_t>(i), level[i], i == 0);
  root->SetCount(static_cast<int32_t>(level.size()));
}
