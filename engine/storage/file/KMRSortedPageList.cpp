/*
 * Holds page pointers that can be found by number, by age of last use and by position in page
 * order, all over one pool of nodes addressed by index. A hash table with linear probing leads to
 * the first node of a number, and NextEqual chains further pages of that number behind it. A
 * linked list runs from oldest_ to newest_ in rising Stamp order, because Add and Touch both stamp
 * a node and put it at the newest end. order_ lists the nodes by page number; Remove and Delete
 * mark it stale, and FindPosition rebuilds it when needed.
 */
#include "engine/storage/file/KMRSortedPageList.h"

#include <algorithm>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/file/KMRPage.h"

namespace {

// Storage kept by an emptied list; a larger one (a session's list after a big transaction) is
// given back.
constexpr size_t kKeptNodes = 4096;
// InsertSlot starts from this size and doubles it, so the slot count stays a power of two, as the
// mask arithmetic needs.
constexpr size_t kMinSlots = 16;

}  // namespace

TKMRSortedPageList::TKMRSortedPageList(int32_t initialCount) {
  if (initialCount > 0) nodes_.reserve(static_cast<size_t>(initialCount));
}

int64_t TKMRSortedPageList::FindSlot(int32_t pageNo) const {
  // Also covers a list without any slots yet, where the mask would be meaningless.
  if (usedSlots_ == 0) return -1;
  const size_t mask = slots_.size() - 1;
  for (size_t i = SlotOf(pageNo);; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    // An empty slot ends the search; the half-full limit guarantees that there is one, so the loop
    // stops.
    if (s.Head < 0) return -1;
    if (s.PageNo == pageNo) return static_cast<int64_t>(i);
  }
}

void TKMRSortedPageList::Rehash(size_t size) {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(size, Slot{});
  // Ends at 32 minus the base-2 logarithm of size: 16 slots give 28.
  hashShift_ = 32;
  for (size_t s = size; s > 1; s >>= 1) --hashShift_;
  usedSlots_ = 0;
  // Only chain heads are moved; nodes with equal numbers stay linked behind them.
  for (const Slot& s : old) {
    if (s.Head >= 0) InsertSlot(s.PageNo, s.Head);
  }
}

// The number must not be in the table yet, since the probe compares no numbers. With 16 slots the
// ninth entry makes 18 > 16 and doubles the table to 32.
void TKMRSortedPageList::InsertSlot(int32_t pageNo, int32_t head) {
  // At most half full: probes stay short.
  if ((usedSlots_ + 1) * 2 > slots_.size()) Rehash(std::max(kMinSlots, slots_.size() * 2));
  // Taken after the possible Rehash, which changes the size and the home slots.
  const size_t mask = slots_.size() - 1;
  size_t i = SlotOf(pageNo);
  while (slots_[i].Head >= 0) i = (i + 1) & mask;
  slots_[i] = Slot{pageNo, head};
  ++usedSlots_;
}

void TKMRSortedPageList::EraseSlot(size_t slot) {
  // Backward shift: every later slot of the probe run that may move into the hole does, so no
  // search ever stops early at a hole.
  const size_t mask = slots_.size() - 1;
  size_t hole = slot;
  for (size_t i = (hole + 1) & mask; slots_[i].Head >= 0; i = (i + 1) & mask) {
    const size_t home = SlotOf(slots_[i].PageNo);
    // The entry may fill the hole unless its home lies cyclically in (hole, i].
    const bool homeAfterHole = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
    // With the hole at 14 and i wrapped round to 1, an entry whose home is 15 stays, as its search
    // never passes 14; one whose home is 14 moves.
    if (homeAfterHole) continue;
    slots_[hole] = slots_[i];
    hole = i;
  }
  slots_[hole] = Slot{};
  --usedSlots_;
}

int32_t TKMRSortedPageList::NewNode() {
  // Freed nodes form a stack linked through Newer, ended by -1.
  if (freeNodes_ >= 0) {
    const int32_t n = freeNodes_;
    freeNodes_ = nodes_[static_cast<size_t>(n)].Newer;
    return n;
  }
  nodes_.emplace_back();
  return static_cast<int32_t>(nodes_.size() - 1);
}

void TKMRSortedPageList::LinkNewest(int32_t n) {
  Node& node = nodes_[static_cast<size_t>(n)];
  node.Older = newest_;
  node.Newer = -1;
  if (newest_ >= 0) {
    nodes_[static_cast<size_t>(newest_)].Newer = n;
  } else {
    oldest_ = n;
  }
  newest_ = n;
}

void TKMRSortedPageList::Unlink(int32_t n) {
  Node& node = nodes_[static_cast<size_t>(n)];
  if (node.Older >= 0) {
    nodes_[static_cast<size_t>(node.Older)].Newer = node.Newer;
  } else {
    oldest_ = node.Newer;
  }
  if (node.Newer >= 0) {
    nodes_[static_cast<size_t>(node.Newer)].Older = node.Older;
  } else {
    newest_ = node.Older;
  }
}

void TKMRSortedPageList::Add(TKMRPage* page) {
  // Must come before the reference below is taken: growing nodes_ may move every node.
  const int32_t n = NewNode();
  Node& node = nodes_[static_cast<size_t>(n)];
  node.Page = page;
  node.Stamp = ++clock_;
  node.Seq = ++seq_;
  node.PageNo = page->PageNo;
  node.NextEqual = -1;
  LinkNewest(n);
  const int64_t slot = FindSlot(page->PageNo);
  if (slot < 0) {
    InsertSlot(page->PageNo, n);
  } else {
    // Equal numbers go after the ones present.
    int32_t last = slots_[static_cast<size_t>(slot)].Head;
    while (nodes_[static_cast<size_t>(last)].NextEqual >= 0) last = nodes_[static_cast<size_t>(last)].NextEqual;
    nodes_[static_cast<size_t>(last)].NextEqual = n;
  }
  // A number past the last one keeps the page order (pages added in ascending order, as a scan
  // reads them or a session creates them).
  if (orderValid_ && (order_.empty() || nodes_[static_cast<size_t>(order_.back())].PageNo <= page->PageNo)) {
    order_.push_back(n);
  } else {
    orderValid_ = false;
  }
  ++count_;
}

void TKMRSortedPageList::AddSorted(const std::vector<TKMRPage*>& pages) {
  for (TKMRPage* page : pages) Add(page);
}

// Leaves order_ to the caller, except that removing the last node clears the whole list, order_
// included.
void TKMRSortedPageList::RemoveNode(int32_t n) {
  Node& node = nodes_[static_cast<size_t>(n)];
  Unlink(n);
  const size_t slot = static_cast<size_t>(FindSlot(node.PageNo));
  int32_t& head = slots_[slot].Head;
  if (head == n) {
    if (node.NextEqual >= 0) {
      // The next page of the same number takes over the slot, so the number stays findable.
      head = node.NextEqual;
    } else {
      EraseSlot(slot);
    }
  } else {
    int32_t prev = head;
    while (nodes_[static_cast<size_t>(prev)].NextEqual != n) prev = nodes_[static_cast<size_t>(prev)].NextEqual;
    nodes_[static_cast<size_t>(prev)].NextEqual = node.NextEqual;
  }
  node = Node{};
  node.Newer = freeNodes_;
  freeNodes_ = n;
  --count_;
  if (count_ == 0) Clear();
}

bool TKMRSortedPageList::Remove(TKMRPage* page) {
  const int64_t slot = FindSlot(page->PageNo);
  if (slot < 0) return false;
  for (int32_t n = slots_[static_cast<size_t>(slot)].Head; n >= 0; n = nodes_[static_cast<size_t>(n)].NextEqual) {
    if (nodes_[static_cast<size_t>(n)].Page == page) {
      RemoveNode(n);
      // order_ still holds the index of the freed node, which NewNode may hand out again, so it
      // must be rebuilt before use.
      orderValid_ = false;
      return true;
    }
  }
  return false;
}

void TKMRSortedPageList::Delete(int32_t pageNo) {
  if (count_ == 0) RaiseKMR(20165, "TSortedPageList.Delete - no elements in array!");
  const int64_t slot = FindSlot(pageNo);
  if (slot < 0) {
    RaiseKMR(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d", {pageNo, Count()});
  }
  // Among pages with equal numbers this removes the one added first.
  RemoveNode(slots_[static_cast<size_t>(slot)].Head);
  orderValid_ = false;
}

void TKMRSortedPageList::Touch(TKMRPage* page) {
  const int64_t slot = FindSlot(page->PageNo);
  if (slot >= 0) {
    for (int32_t n = slots_[static_cast<size_t>(slot)].Head; n >= 0; n = nodes_[static_cast<size_t>(n)].NextEqual) {
      Node& node = nodes_[static_cast<size_t>(n)];
      if (node.Page != page) continue;
      node.Stamp = ++clock_;
      // A node that is already newest keeps its place; its higher stamp still fits the order.
      if (n != newest_) {
        Unlink(n);
        LinkNewest(n);
      }
      return;
    }
  }
  RaiseKMR(20167, "Page not found");
}

TKMRPage* TKMRSortedPageList::Find(int32_t pageNo) const {
  const int64_t slot = FindSlot(pageNo);
  return slot < 0 ? nullptr : nodes_[static_cast<size_t>(slots_[static_cast<size_t>(slot)].Head)].Page;
}

void TKMRSortedPageList::BuildOrder() const {
  order_.clear();
  order_.reserve(static_cast<size_t>(count_));
  for (int32_t n = oldest_; n >= 0; n = nodes_[static_cast<size_t>(n)].Newer) order_.push_back(n);
  std::sort(order_.begin(), order_.end(), [this](int32_t a, int32_t b) { return Before(a, b); });
  orderValid_ = true;
}

// Gives the position of the first page whose number is not below pageNo: in 3, 5, 5, 9 the number
// 5 gives 1, 6 gives 3 and 10 gives 4, the end.
int32_t TKMRSortedPageList::FindPosition(int32_t pageNo) const {
  if (!orderValid_) BuildOrder();
  auto it = std::lower_bound(order_.begin(), order_.end(), pageNo,
                             [this](int32_t n, int32_t no) { return nodes_[static_cast<size_t>(n)].PageNo < no; });
  return static_cast<int32_t>(it - order_.begin());
}

int32_t TKMRSortedPageList::IndexOf(int32_t pageNo) const {
  return FindSlot(pageNo) < 0 ? -1 : FindPosition(pageNo);
}

TKMRPage* TKMRSortedPageList::FindOldest() {
  // Stamps are unique, so the oldest entry is the first of the stamp order.
  if (oldest_ < 0) return nullptr;
  // Sets the bound for FindOlder, which finds nothing below it until LastStamp is raised or the
  // entries change.
  LastStamp = nodes_[static_cast<size_t>(oldest_)].Stamp;
  return nodes_[static_cast<size_t>(oldest_)].Page;
}

// Each hit lowers LastStamp, so repeated calls move to ever older entries. Pages 7, 3, 5 with
// stamps 1, 2, 3 and LastStamp 4 give page 3, then page 7, then nullptr.
TKMRPage* TKMRSortedPageList::FindOlder() {
  // The entries below LastStamp are the start of the stamp order; the first of them in page order.
  int32_t best = -1;
  for (int32_t n = oldest_; n >= 0 && nodes_[static_cast<size_t>(n)].Stamp < LastStamp;
       n = nodes_[static_cast<size_t>(n)].Newer) {
    if (best < 0 || Before(n, best)) best = n;
  }
  if (best < 0) return nullptr;
  LastStamp = nodes_[static_cast<size_t>(best)].Stamp;
  return nodes_[static_cast<size_t>(best)].Page;
}

// clock_ and seq_ run on, so stamps given after a Clear are still higher than those given before.
void TKMRSortedPageList::Clear() {
  if (nodes_.capacity() > kKeptNodes) {
    nodes_ = {};
    slots_ = {};
    order_ = {};
    hashShift_ = 32;
  } else {
    nodes_.clear();
    // The slot count is unchanged, so hashShift_ still fits it.
    slots_.assign(slots_.size(), Slot{});
    order_.clear();
  }
  freeNodes_ = -1;
  count_ = 0;
  oldest_ = -1;
  newest_ = -1;
  usedSlots_ = 0;
  orderValid_ = true;
}

void TKMRSortedPageList::DeleteAt(int32_t i) {
  const int32_t n = OrderAt(i);
  RemoveNode(n);
  // After the last removal order_ is already empty, and erasing at begin() + i would be out of
  // range.
  if (count_ > 0) order_.erase(order_.begin() + i);
}

void TKMRSortedPageList::DeleteFirst(int32_t n) {
  if (n <= 0) return;
  n = std::min(n, Count());
  // Removing everything is handled apart because RemoveNode would clear order_ at the last node,
  // leaving nothing for the erase below.
  if (n == count_) {
    Clear();
    return;
  }
  if (!orderValid_) BuildOrder();
  for (int32_t i = 0; i < n; ++i) RemoveNode(order_[static_cast<size_t>(i)]);
  // The remaining entries keep their page order, so order_ stays valid without a rebuild.
  order_.erase(order_.begin(), order_.begin() + n);
}
