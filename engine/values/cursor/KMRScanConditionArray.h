// TKMRScanSearchConditionArray: the scan conditions of one statement's planning, owned by the
// array. The conditions that record WHERE expressions come first (AddForExpression); expression
// nodes add the index conditions those expressions allow (AddCopy), the planner chooses at most
// two of them and RemoveUnchosen drops the removable rest. Used by one thread at a time.
//
// Errors (EKMRException): 10413 "Invalid item number - ItemNo = %d, ItemCount = %d" for a
// position outside the array; 10414 "Nil pointer occured" for an empty entry; 10388 "Invalid scan
// condition - indexID = %d, count = %d" (the condition's IndexID and the array's Count) for a copy
// of a condition with neither expression nor index.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/values/cursor/KMRScanCondition.h"

class TKMRScanSearchConditionArray {
 public:
  TKMRScanSearchConditionArray() = default;
  TKMRScanSearchConditionArray(const TKMRScanSearchConditionArray&) = delete;
  TKMRScanSearchConditionArray& operator=(const TKMRScanSearchConditionArray&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TKMRScanSearchCondition* Items(int32_t index) const;

  // Frees the condition and closes the gap.
  void Delete(int32_t index);
  // A condition recording expression: operator none, no key, no index.
  TKMRScanSearchCondition* AddForExpression(TKMRExpression* expression);
  // An own copy of condition, which must have an expression or an index.
  TKMRScanSearchCondition* AddCopy(const TKMRScanSearchCondition& condition);
  // Deletes every removable condition that is not at one of the two chosen positions (-1: none),
  // the last position included, and moves the chosen positions to where their conditions end up.
  void RemoveUnchosen(int32_t& chosen1, int32_t& chosen2);

 private:
  void CheckIndex(int32_t index) const;

  std::vector<std::unique_ptr<TKMRScanSearchCondition>> items_;
};
