#include "engine/sql/algebra/KMRDistinctFilter.h"

#include "engine/values/expressions/KMRExprNodeArithmetic.h"

TKMRDistinctFilter::TKMRDistinctFilter(int32_t columnCount) {
  for (int32_t i = 0; i < columnCount; ++i) previous_.push_back(std::make_unique<TKMRVariant>());
}

bool TKMRDistinctFilter::RepeatsPrevious(const std::vector<const TKMRVariant*>& row) {
  bool equal = havePrevious_;
  for (size_t i = 0; i < previous_.size() && i < row.size(); ++i) {
    if (equal && row[i]->Compare(*previous_[i], false, false, false) != crEqual) equal = false;
    CopyVariant(*previous_[i], *row[i]);
  }
  havePrevious_ = true;
  return equal;
}
