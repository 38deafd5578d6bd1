// TKMRSortedPageList: the pages of one list (the shared page cache or one session's changed
// pages) in ascending page-number order, found by binary search, with an LRU clock: every Add
// and Touch gives the page a new, larger stamp. The list does not own its pages; the page
// manager creates and frees them. Find remembers its last answers in a small table by page number
// (a hit skips the search); every change that takes a page out of the list, or may put one before
// an equal number, forgets that number. Keys and Entries change only through the members.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class TKMRPage;

class TKMRSortedPageList {
 public:
  explicit TKMRSortedPageList(int32_t initialCount = 0);

  struct Entry {
    TKMRPage* Page = nullptr;
    int64_t Stamp = 0;
  };

  int32_t Count() const { return static_cast<int32_t>(Keys.size()); }
  TKMRPage* Item(int32_t i) const { return Entries[static_cast<size_t>(i)].Page; }
  int64_t StampAt(int32_t i) const { return Entries[static_cast<size_t>(i)].Stamp; }

  // Inserts the page at the place of its number, with a new stamp.
  void Add(TKMRPage* page);
  // Removes the entry of pageNo (20165 on an empty list, 20166 when absent).
  void Delete(int32_t pageNo);
  // Gives the page a new stamp (20167 "Page not found" when it is not in the list).
  void Touch(TKMRPage* page);
  TKMRPage* Find(int32_t pageNo) const;
  int32_t IndexOf(int32_t pageNo) const;
  // Position of an equal key, or where pageNo would be inserted.
  int32_t FindPosition(int32_t pageNo) const;
  // The page with the smallest stamp (the first in page order on a tie); nil when empty.
  TKMRPage* FindOldest();
  // The first page in page order whose stamp is below LastStamp; nil when none.
  TKMRPage* FindOlder();
  void Clear();
  void DeleteAt(int32_t i);
  // Removes the first n entries.
  void DeleteFirst(int32_t n);
  // Adds pages given in ascending page order (equal numbers in the order given), each with a new
  // stamp in that order: the result of Add for each of them, in one pass over the list.
  void AddSorted(const std::vector<TKMRPage*>& pages);
  void InsertAt(int32_t i, TKMRPage* page, int64_t stamp);
  void SetCount(int32_t n);

  std::vector<int32_t> Keys;
  std::vector<Entry> Entries;
  int32_t GrowStep = 1000;
  int32_t ShrinkStep = 1000;
  int32_t MaxStep = 10000;
  int64_t Clock = 0;
  int64_t LastStamp = 0;

 private:
  void Grow(size_t needed);
  void MaybeShrink();
  // What Find last answered for a number whose low bits select the slot; Page nil: nothing.
  struct Recent {
    int32_t PageNo = 0;
    TKMRPage* Page = nullptr;
  };
  static constexpr size_t kRecentSlots = 256;
  static size_t RecentSlot(int32_t pageNo) { return static_cast<uint32_t>(pageNo) % kRecentSlots; }
  void Forget(int32_t pageNo) {
    Recent& r = recent_[RecentSlot(pageNo)];
    if (r.PageNo == pageNo) r.Page = nullptr;
  }
  void ForgetAll() { recent_.fill(Recent{}); }
  mutable std::array<Recent, kRecentSlots> recent_{};
};
