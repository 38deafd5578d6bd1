// TKMRSortedPageList: the pages of one list (the shared page cache or one session's changed
// pages), seen in ascending page-number order (equal numbers in the order they were added), with
// an LRU clock: every Add and Touch gives the page a new, larger stamp. The list does not own its
// pages; the page manager creates and frees them.
//
// Bookkeeping is constant time per page: a hash of page numbers finds a number's entries, and a
// doubly linked list keeps the entries in stamp order (stamps only grow, so the newest stamp is
// always at its end), which gives the oldest entry at once. The page-order view (Item, IndexOf,
// FindPosition, DeleteAt, DeleteFirst) is built when asked for after a change and kept while only
// stamps change or numbers are added at the end; a caller that walks the list in page order pays
// one sort for the walk, and a list asked only by number (the cache) never sorts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TKMRPage;

class TKMRSortedPageList {
 public:
  // initialCount: the number of entries to make room for.
  explicit TKMRSortedPageList(int32_t initialCount = 0);

  int32_t Count() const { return count_; }
  // The entry at position i of page order.
  TKMRPage* Item(int32_t i) const { return nodes_[OrderAt(i)].Page; }
  int64_t StampAt(int32_t i) const { return nodes_[OrderAt(i)].Stamp; }

  // Adds the page after the entries of its number, with a new stamp.
  void Add(TKMRPage* page);
  // Removes the first entry of pageNo (20165 on an empty list, 20166 when absent).
  void Delete(int32_t pageNo);
  // Removes the entry of that very page; false when the list does not hold it.
  bool Remove(TKMRPage* page);
  // Gives the page a new stamp (20167 "Page not found" when it is not in the list).
  void Touch(TKMRPage* page);
  // The first page of that number, nil when none.
  TKMRPage* Find(int32_t pageNo) const;
  // Position of the first entry of pageNo in page order, -1 when none.
  int32_t IndexOf(int32_t pageNo) const;
  // Position of the first equal key, or where pageNo would be inserted.
  int32_t FindPosition(int32_t pageNo) const;
  // The page with the smallest stamp; LastStamp := its stamp. Nil when empty.
  TKMRPage* FindOldest();
  // The first page in page order whose stamp is below LastStamp; LastStamp := its stamp. Nil when
  // none.
  TKMRPage* FindOlder();
  // The first page in stamp order (least recently stamped first) that pred accepts; nil when none.
  template <class Pred>
  TKMRPage* FirstByStamp(Pred pred) const {
    for (int32_t n = oldest_; n >= 0; n = nodes_[static_cast<size_t>(n)].Newer) {
      if (pred(nodes_[static_cast<size_t>(n)].Page)) return nodes_[static_cast<size_t>(n)].Page;
    }
    return nullptr;
  }
  void Clear();
  void DeleteAt(int32_t i);
  // Removes the first n entries in page order.
  void DeleteFirst(int32_t n);
  // Adds pages given in ascending page order (equal numbers in the order given), each with a new
  // stamp in that order: the same as Add for each of them.
  void AddSorted(const std::vector<TKMRPage*>& pages);

  // The last stamp given out (the first stamp is 1).
  int64_t Clock() const { return clock_; }
  // The stamp found by the last FindOldest or FindOlder.
  int64_t LastStamp = 0;

 private:
  struct Node {
    TKMRPage* Page = nullptr;  // nil: a free node
    int64_t Stamp = 0;
    uint64_t Seq = 0;  // order of addition: places equal numbers in page order
    int32_t PageNo = 0;
    int32_t Older = -1;      // stamp order
    int32_t Newer = -1;      // stamp order; for a free node, the next free one
    int32_t NextEqual = -1;  // the next entry of the same number, in page order
  };
  // Open addressing with linear probing: a page number and the first node of that number.
  struct Slot {
    int32_t PageNo = 0;
    int32_t Head = -1;  // -1: empty
  };

  size_t SlotOf(int32_t pageNo) const {
    return static_cast<size_t>((static_cast<uint32_t>(pageNo) * 0x9E3779B1u) >> hashShift_);
  }
  // The slot holding pageNo, or -1.
  int64_t FindSlot(int32_t pageNo) const;
  void InsertSlot(int32_t pageNo, int32_t head);
  void EraseSlot(size_t slot);
  void Rehash(size_t size);
  int32_t NewNode();
  void LinkNewest(int32_t n);
  void Unlink(int32_t n);
  // Takes node n out of the stamp order, its number's chain and the hash, and frees it.
  void RemoveNode(int32_t n);
  // The node at position i of page order.
  int32_t OrderAt(int32_t i) const {
    if (!orderValid_) BuildOrder();
    return order_[static_cast<size_t>(i)];
  }
  void BuildOrder() const;
  bool Before(int32_t a, int32_t b) const {
    const Node& x = nodes_[static_cast<size_t>(a)];
    const Node& y = nodes_[static_cast<size_t>(b)];
    return x.PageNo != y.PageNo ? x.PageNo < y.PageNo : x.Seq < y.Seq;
  }

  std::vector<Node> nodes_;
  int32_t freeNodes_ = -1;
  int32_t count_ = 0;
  int32_t oldest_ = -1;
  int32_t newest_ = -1;
  std::vector<Slot> slots_;
  size_t usedSlots_ = 0;
  int hashShift_ = 32;
  int64_t clock_ = 0;
  uint64_t seq_ = 0;
  // Page order, valid while orderValid_.
  mutable std::vector<int32_t> order_;
  mutable bool orderValid_ = true;
};
