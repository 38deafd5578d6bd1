// TKMRDistinctFilter: the adjacent-duplicate test of DISTINCT while rows are written to a result
// table: it keeps the previous row's values of the distinct columns and tells whether the next
// row repeats them. Values compare as the result table's unique index compares them:
// case-sensitively, NULL equal to NULL; the unique index then rejects the duplicates that did not
// arrive next to each other.
#pragma once

#include <cstdint>
#include <memory>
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
