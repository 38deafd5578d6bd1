// TKMRColumnMarks: a set of column numbers 0 .. size - 1, for the lookups an operator makes while
// its tree is built. The bits of the usual few hundred columns live inside the object, so that a
// lookup allocates nothing; a larger set keeps them on the heap. A number outside the range is
// never in the set and cannot be inserted.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

class TKMRColumnMarks {
 public:
  explicit TKMRColumnMarks(size_t size) : size_(size) {
    if (size_ > kInline) heap_.assign(size_, false);
  }

  bool Contains(int32_t n) const {
    if (n < 0 || static_cast<size_t>(n) >= size_) return false;
    return size_ > kInline ? heap_[static_cast<size_t>(n)] : inline_[static_cast<size_t>(n)];
  }
  // Adds n; false when it was in the set already or lies outside the range.
  bool Insert(int32_t n) {
    if (n < 0 || static_cast<size_t>(n) >= size_ || Contains(n)) return false;
    if (size_ > kInline)
      heap_[static_cast<size_t>(n)] = true;
    else
      inline_.set(static_cast<size_t>(n));
    return true;
  }

 private:
  static constexpr size_t kInline = 256;
  size_t size_;
  std::bitset<kInline> inline_;
  std::vector<bool> heap_;
};
