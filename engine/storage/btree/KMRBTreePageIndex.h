// The page-number B-trees of a disk table: lists of the table's own pages, each page number
// (a signed int32 key, ascending, unique) with one 16-bit value. TKMRBTreeRecordPageIndex lists
// the record pages with their record counts, TKMRBTreeBlobPageIndex the small-BLOB pages with
// the bytes they use. Leaf entries are 6 bytes (page number, value), node entries 8.
//
// A page with room is looked for in the last leaf, then in the first, never in between: the
// search costs at most two leaves and a caller that finds none takes a new page. Record numbers
// are mapped by summing the values along the leaves (64-bit running totals).
//
// Errors: "Index error: invalid position" 20099 / 20101 (MoveNext / MovePrior), 20103 / 20107 /
// 20108 (page number / get value / set value at a path of no levels); "Index error: invalid page
// number" 20100 / 20102 (no neighbour), 20115 / 20116 / 20117 / 20118 (no tree: first path, last
// path, FindPage, AddValue); "Invalid page number" 20104 / 20105 / 20110 / 20111 / 20114; 20106
// "Cannot add data item to page. Page is full"; 20112 "Index error: page is empty"; 20113
// "Cannot set RecNo greater than RecordCount"; 20292 (record counts do not add up).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/btree/KMRBTree.h"

class TKMRKeyPath;

class TKMRBTreePageIndex {
 public:
  explicit TKMRBTreePageIndex(TKMRPageManager* pageManager);
  virtual ~TKMRBTreePageIndex() = default;
  TKMRBTreePageIndex(const TKMRBTreePageIndex&) = delete;
  TKMRBTreePageIndex& operator=(const TKMRBTreePageIndex&) = delete;

  std::unique_ptr<TKMRPageKeyRef> KeyRef = std::make_unique<TKMRPageKeyRef>();
  TKMRPageManager* PageManager;  // not owned
  TKMRBTree Tree;

  // The largest value of a page that still takes amount more (below 0: none does).
  virtual int32_t RoomLimit(int32_t amount) const = 0;
  // Whether a page of this value takes amount more.
  bool HasRoom(int32_t value, int32_t amount) const { return value <= RoomLimit(amount); }

  int32_t RootPageNo() const { return Tree.RootPageNo; }
  void SetRootPageNo(int32_t pageNo) { Tree.RootPageNo = pageNo; }
  void CreateTree(int32_t sessionID) { Tree.CreateTree(sessionID); }
  void DropTree(int32_t sessionID) { Tree.DropTree(sessionID); }
  void EmptyTree(int32_t sessionID) { Tree.EmptyTree(sessionID); }

  bool FindFirstPath(int32_t sessionID, TKMRKeyPath& path) { return Tree.FindFirst(sessionID, path, 20115); }
  bool FindLastPath(int32_t sessionID, TKMRKeyPath& path) { return Tree.FindLast(sessionID, path, 20116); }
  bool MoveNext(int32_t sessionID, TKMRKeyPath& path) { return Tree.MoveNext(sessionID, path, 20099, 20100); }
  bool MovePrior(int32_t sessionID, TKMRKeyPath& path) { return Tree.MovePrior(sessionID, path, 20101, 20102); }
  // The path of the page's entry; false when the page is not listed.
  bool FindPage(int32_t sessionID, int32_t pageNo, TKMRKeyPath& path);
  uint16_t GetValueAtPath(int32_t sessionID, const TKMRKeyPath& path) const;
  void SetValueAtPath(int32_t sessionID, const TKMRKeyPath& path, uint16_t value);
  int32_t GetPageNoAtPath(int32_t sessionID, const TKMRKeyPath& path) const;

  bool FindPageWithRoom(int32_t sessionID, int32_t amount, int32_t& pageNo);
  // The same, also giving the path of the page's entry, for AddValueAtPath while the tree has not
  // changed since; leaf (when given) receives that entry's leaf, still open and pinned, for the
  // add to use (nil when no page has room).
  // lastLeaf (when given) is the path of the tree's last leaf as the caller knows the tree
  // unchanged since it was found: the search opens that leaf without descending from the root.
  // It may be path itself.
  bool FindPageWithRoom(int32_t sessionID, int32_t amount, int32_t& pageNo, TKMRKeyPath& path,
                        TKMRBTreePagePtr* leaf = nullptr, const TKMRKeyPath* lastLeaf = nullptr);
  // A listed page's value grows by amount (20106 without room); an unlisted page is added.
  void AddValue(int32_t sessionID, int32_t amount, int32_t pageNo);
  // The value of the entry at the path grows by amount (20106 without room). leaf: the path's
  // leaf as FindPageWithRoom handed it over (nil: it is opened here).
  void AddValueAtPath(int32_t sessionID, int32_t amount, const TKMRKeyPath& path, TKMRBTreePage* leaf = nullptr);
  // leaf: the pinned leaf of the path's last level. When it is still the tree's last leaf and
  // the path's entry is its last one, listing pageNo with room for amount more, that entry's
  // value grows by amount and the answer is true: the page FindPageWithRoom would find from that
  // path. Otherwise nothing changes and the answer is false.
  bool AddToLastEntry(TKMRBTreePage& leaf, const TKMRKeyPath& path, int32_t pageNo, int32_t amount);
  // newValue < 0: the value shrinks by amount; else it becomes newValue. A value of 0 removes
  // the page.
  void SubtractOrSetValue(int32_t sessionID, int32_t amount, int32_t pageNo, int32_t newValue);
};

class TKMRBTreeRecordPageIndex : public TKMRBTreePageIndex {
 public:
  using TKMRBTreePageIndex::TKMRBTreePageIndex;

  int32_t RecordsPerPage = 0;

  int32_t RoomLimit(int32_t amount) const override;
  bool FindPageWithRoom(int32_t sessionID, int32_t& pageNo) {
    return TKMRBTreePageIndex::FindPageWithRoom(sessionID, 1, pageNo);
  }
  bool FindPageWithRoom(int32_t sessionID, int32_t& pageNo, TKMRKeyPath& path, TKMRBTreePagePtr* leaf = nullptr,
                        const TKMRKeyPath* lastLeaf = nullptr) {
    return TKMRBTreePageIndex::FindPageWithRoom(sessionID, 1, pageNo, path, leaf, lastLeaf);
  }
  void AddRecords(int32_t sessionID, int32_t pageNo, int32_t count) { AddValue(sessionID, count, pageNo); }
  // The page at the path (from FindPageWithRoom, the tree unchanged since) takes count more;
  // leaf as for AddValueAtPath.
  void AddRecordsAtPath(int32_t sessionID, const TKMRKeyPath& path, int32_t count, TKMRBTreePage* leaf = nullptr) {
    AddValueAtPath(sessionID, count, path, leaf);
  }
  // Count 0 removes the page.
  void SetRecordCount(int32_t sessionID, int32_t pageNo, int32_t count) { SubtractOrSetValue(sessionID, 1, pageNo, count); }
  bool GetFirstPage(int32_t sessionID, int32_t& pageNo);
  bool GetLastPage(int32_t sessionID, int32_t& pageNo);
  bool GetNextPage(int32_t sessionID, int32_t pageNo, int32_t& nextPageNo);
  // Every page number in order (GetFirstPage, then GetNextPage to the end), read a leaf at a time.
  void ListPages(int32_t sessionID, std::vector<int32_t>& pages);
  bool GetPriorPage(int32_t sessionID, int32_t pageNo, int32_t& priorPageNo);
  // The page holding the record after `before` records in table order, and its place there.
  void FindPageByRecNo(int32_t sessionID, int32_t& pageNo, int32_t& offset, int64_t before);
  // The records on the pages listed before pageNo, plus extra.
  void CountRecordsBefore(int32_t sessionID, int32_t pageNo, int64_t extra, int64_t& count);
  // The sum of all counts; 20292 when it differs from expected.
  int64_t CheckRecordCount(int32_t sessionID, int64_t expected);
};

class TKMRBTreeBlobPageIndex : public TKMRBTreePageIndex {
 public:
  using TKMRBTreePageIndex::TKMRBTreePageIndex;

  int32_t RoomLimit(int32_t amount) const override;
  bool FindPageWithRoom(int32_t sessionID, int32_t amount, int32_t& pageNo) {
    return TKMRBTreePageIndex::FindPageWithRoom(sessionID, amount, pageNo);
  }
  void AddUsedSpace(int32_t sessionID, int32_t amount, int32_t pageNo) { AddValue(sessionID, amount, pageNo); }
  // A value reaching 0 removes the page.
  void ReleaseSpace(int32_t sessionID, int32_t amount, int32_t pageNo) { SubtractOrSetValue(sessionID, amount, pageNo, -1); }
  // The page's value, -1 when it is not listed.
  int32_t GetUsedSpace(int32_t sessionID, int32_t pageNo);
};
