#include "engine/storage/file/KMRSortedPageList.h"

#include <algorithm>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/file/KMRPage.h"

TKMRSortedPageList::TKMRSortedPageList(int32_t initialCount) { SetCount(initialCount); }

void TKMRSortedPageList::Grow(size_t needed) {
  if (needed <= Keys.capacity()) return;
  GrowStep = std::min(GrowStep * 2, MaxStep);
  size_t target = std::max(needed, Keys.capacity() + static_cast<size_t>(GrowStep));
  Keys.reserve(target);
  Entries.reserve(target);
}

void TKMRSortedPageList::MaybeShrink() {
  if (Keys.empty()) {
    Keys = {};
    Entries = {};
    return;
  }
  if (Keys.capacity() - Keys.size() > static_cast<size_t>(ShrinkStep)) {
    ShrinkStep = std::min(ShrinkStep * 2, MaxStep);
    Keys.shrink_to_fit();
    Entries.shrink_to_fit();
  }
}

void TKMRSortedPageList::SetCount(int32_t n) {
  ForgetAll();
  if (n < 0) n = 0;
  Grow(static_cast<size_t>(n));
  Keys.resize(static_cast<size_t>(n), 0);
  Entries.resize(static_cast<size_t>(n));
  MaybeShrink();
}

int32_t TKMRSortedPageList::FindPosition(int32_t pageNo) const {
  auto it = std::lower_bound(Keys.begin(), Keys.end(), pageNo);
  return static_cast<int32_t>(it - Keys.begin());
}

int32_t TKMRSortedPageList::IndexOf(int32_t pageNo) const {
  int32_t i = FindPosition(pageNo);
  return (i < Count() && Keys[static_cast<size_t>(i)] == pageNo) ? i : -1;
}

TKMRPage* TKMRSortedPageList::Find(int32_t pageNo) const {
  Recent& recent = recent_[RecentSlot(pageNo)];
  if (recent.Page && recent.PageNo == pageNo) return recent.Page;
  int32_t i = IndexOf(pageNo);
  if (i < 0) return nullptr;
  recent = {pageNo, Entries[static_cast<size_t>(i)].Page};
  return recent.Page;
}

void TKMRSortedPageList::InsertAt(int32_t i, TKMRPage* page, int64_t stamp) {
  Forget(page->PageNo);
  Grow(Keys.size() + 1);
  Keys.insert(Keys.begin() + i, page->PageNo);
  Entries.insert(Entries.begin() + i, Entry{page, stamp});
}

void TKMRSortedPageList::DeleteAt(int32_t i) {
  Forget(Keys[static_cast<size_t>(i)]);
  Keys.erase(Keys.begin() + i);
  Entries.erase(Entries.begin() + i);
  MaybeShrink();
}

void TKMRSortedPageList::DeleteFirst(int32_t n) {
  if (n <= 0) return;
  n = std::min(n, Count());
  if (static_cast<size_t>(n) >= kRecentSlots) {
    ForgetAll();
  } else {
    for (int32_t i = 0; i < n; ++i) Forget(Keys[static_cast<size_t>(i)]);
  }
  Keys.erase(Keys.begin(), Keys.begin() + n);
  Entries.erase(Entries.begin(), Entries.begin() + n);
  MaybeShrink();
}

void TKMRSortedPageList::AddSorted(const std::vector<TKMRPage*>& pages) {
  if (pages.empty()) return;
  Grow(Keys.size() + pages.size());
  std::vector<int32_t> keys;
  std::vector<Entry> entries;
  keys.reserve(Keys.capacity());
  entries.reserve(Entries.capacity());
  size_t i = 0;
  for (TKMRPage* page : pages) {
    Forget(page->PageNo);
    // Equal numbers go after the ones present.
    for (; i < Keys.size() && Keys[i] <= page->PageNo; ++i) {
      keys.push_back(Keys[i]);
      entries.push_back(Entries[i]);
    }
    keys.push_back(page->PageNo);
    entries.push_back(Entry{page, ++Clock});
  }
  keys.insert(keys.end(), Keys.begin() + static_cast<std::ptrdiff_t>(i), Keys.end());
  entries.insert(entries.end(), Entries.begin() + static_cast<std::ptrdiff_t>(i), Entries.end());
  Keys.swap(keys);
  Entries.swap(entries);
}

void TKMRSortedPageList::Add(TKMRPage* page) {
  ++Clock;
  // Equal numbers go after the ones present.
  auto it = std::upper_bound(Keys.begin(), Keys.end(), page->PageNo);
  InsertAt(static_cast<int32_t>(it - Keys.begin()), page, Clock);
}

void TKMRSortedPageList::Delete(int32_t pageNo) {
  if (Keys.empty()) RaiseKMR(20165, "TSortedPageList.Delete - no elements in array!");
  int32_t i = IndexOf(pageNo);
  if (i < 0) {
    RaiseKMR(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d", {pageNo, Count()});
  }
  DeleteAt(i);
}

void TKMRSortedPageList::Touch(TKMRPage* page) {
  int32_t i = FindPosition(page->PageNo);
  for (; i < Count() && Keys[static_cast<size_t>(i)] == page->PageNo; ++i) {
    if (Entries[static_cast<size_t>(i)].Page == page) {
      Entries[static_cast<size_t>(i)].Stamp = ++Clock;
      return;
    }
  }
  RaiseKMR(20167, "Page not found");
}

TKMRPage* TKMRSortedPageList::FindOldest() {
  TKMRPage* oldest = nullptr;
  for (const Entry& e : Entries) {
    if (!oldest || e.Stamp < LastStamp) {
      oldest = e.Page;
      LastStamp = e.Stamp;
    }
  }
  return oldest;
}

TKMRPage* TKMRSortedPageList::FindOlder() {
  for (const Entry& e : Entries) {
    if (e.Stamp < LastStamp) {
      LastStamp = e.Stamp;
      return e.Page;
    }
  }
  return nullptr;
}

void TKMRSortedPageList::Clear() {
  ForgetAll();
  Keys.clear();
  Entries.clear();
}
