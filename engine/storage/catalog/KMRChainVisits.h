// TKMRChainVisits: the pages a walk along a chain of pages has met, to tell a chain that loops
// (a page met twice) from one that goes on. Most chains of the catalog and of a table's internal
// files are a page or a few long and are read at every open: their pages are kept in place and
// searched in order, and only a longer chain takes a hash set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_set>

class TKMRChainVisits {
 public:
  // Whether pageNo is met for the first time (it is remembered then).
  bool Visit(int32_t pageNo) {
    for (size_t i = 0; i < count_; ++i)
      if (first_[i] == pageNo) return false;
    if (!more_.empty() && more_.count(pageNo) != 0) return false;
    if (count_ < first_.size()) {
      first_[count_++] = pageNo;
      return true;
    }
    more_.insert(pageNo);
    return true;
  }

 private:
  std::array<int32_t, 16> first_{};
  size_t count_ = 0;
  std::unordered_set<int32_t> more_;
};
