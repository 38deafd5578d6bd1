/*
 * Implements an untyped pointer list on a vector. Each index is checked before the vector is
 * touched, so a failed call throws and leaves the list as it was.
 */
#include "platform/rtl/List.h"

#include <algorithm>
#include <utility>

#include "platform/rtl/Format.h"

namespace rtl {

EListError::EListError(int64_t index) : Exception(Format("List index out of bounds (%d)", {index})) {}

void TList::Check(int64_t index, int64_t limit) const {
  if (index < 0 || index >= limit) throw EListError(index);
}

void* TList::Get(int32_t index) const {
  Check(index, Count());
  return items_[index];
}

void TList::Put(int32_t index, void* item) {
  Check(index, Count());
  items_[index] = item;
}

int32_t TList::Add(void* item) {
  items_.push_back(item);
  return Count() - 1;
}

void TList::Insert(int32_t index, void* item) {
  // Count itself is a valid position and appends; the 64-bit sum keeps the added 1 from
  // overflowing.
  Check(index, int64_t{Count()} + 1);
  items_.insert(items_.begin() + index, item);
}

void TList::Delete(int32_t index) {
  Check(index, Count());
  items_.erase(items_.begin() + index);
}

int32_t TList::IndexOf(const void* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int32_t>(it - items_.begin());
}

// Removes the first match only; later duplicates stay.
int32_t TList::Remove(const void* item) {
  int32_t i = IndexOf(item);
  if (i >= 0) Delete(i);
  return i;
}

void TList::Exchange(int32_t a, int32_t b) {
  Check(a, Count());
  Check(b, Count());
  std::swap(items_[a], items_[b]);
}

}  // namespace rtl
