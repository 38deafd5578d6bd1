// TKMRDistinctFilter: the adjacent-duplicate test of DISTINCT while rows are written to a result
// table: it keeps the previous row's values of the distinct columns and tells whether the next
// row repeats them. Values compare as the result table's unique index compares them:
// case-sensitively, NULL equal to NULL; the unique index then rejects the duplicates that did not
// arrive next to each other.
//
// TKMRDistinctKeys: the set of the distinct rows' keys (their values' bytes) met so far, each
// numbered in the order it came: one block of key bytes and an open-addressed table of hashes and
// places in it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/values/variant/KMRVariant.h"

class TKMRDistinctFilter {
 public:
  explicit TKMRDistinctFilter(int32_t columnCount);

  // Takes the row's values (one per distinct column) as the previous row's; true when they all
  // equal the previous row's (never for the first row).
  bool RepeatsPrevious(const std::vector<const TKMRVariant*>& row);

 private:
  std::vector<std::unique_ptr<TKMRVariant>> previous_;
  bool havePrevious_ = false;
};

class TKMRDistinctKeys {
 public:
  // Adds key; false when it was there already.
  bool Insert(std::string_view key) { return Add(key).second; }
  // The key's number (0 for the first key added, and so on), and whether it was added now.
  std::pair<size_t, bool> Add(std::string_view key);
  size_t Size() const { return count_; }

 private:
  struct Slot {
    uint64_t Hash = 0;
    size_t Offset = 0;
    uint32_t Length = 0;
    bool Used = false;
    size_t Id = 0;
  };
  void Grow();

  std::string bytes_;
  std::vector<Slot> slots_;
  size_t count_ = 0;
};
