/*
 * Holds scan conditions in a vector of owning pointers. Growth of the vector moves only these
 * pointers, so a condition returned by an add method stays at its address until its entry is
 * deleted. Items and Delete both pass through CheckIndex first.
 */
#include "engine/values/cursor/KMRScanConditionArray.h"

#include "engine/foundation/KMRExcept.h"

void TKMRScanSearchConditionArray::CheckIndex(int32_t index) const {
  // The range test must come first, since the nil test below already reads the entry.
  if (index < 0 || index >= Count())
    RaiseKMR(10413, "Invalid item number - ItemNo = %d, ItemCount = %d", {index, Count()});
  if (items_[static_cast<size_t>(index)] == nullptr) RaiseKMR(10414, "Nil pointer occured");
}

TKMRScanSearchCondition* TKMRScanSearchConditionArray::Items(int32_t index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].get();
}

void TKMRScanSearchConditionArray::Delete(int32_t index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

TKMRScanSearchCondition* TKMRScanSearchConditionArray::AddForExpression(TKMRExpression* expression) {
  auto condition = std::make_unique<TKMRScanSearchCondition>(false);
  condition->Expression = expression;
  items_.push_back(std::move(condition));
  return items_.back().get();
}

TKMRScanSearchCondition* TKMRScanSearchConditionArray::AddCopy(const TKMRScanSearchCondition& condition) {
  if (condition.Expression == nullptr && condition.IndexID == -1)
    RaiseKMR(10388, "Invalid scan condition - indexID = %d, count = %d", {condition.IndexID, Count()});
  auto copy = std::make_unique<TKMRScanSearchCondition>(false);
  copy->Assign(condition);
  items_.push_back(std::move(copy));
  return items_.back().get();
}

// With four removable conditions and 1 and 3 chosen, deleting entry 0 makes the choices 0 and 2,
// then deleting entry 1 makes them 0 and 1. A choice of -1 matches no entry and is never shifted.
void TKMRScanSearchConditionArray::RemoveUnchosen(int32_t& chosen1, int32_t& chosen2) {
  int32_t i = 0;
  while (i < Count()) {
    if (i == chosen1 || i == chosen2 || !items_[static_cast<size_t>(i)]->Removable) {
      ++i;
      continue;
    }
    Delete(i);
    if (chosen1 > i) --chosen1;
    if (chosen2 > i) --chosen2;
    // The scan restarts after a deletion; it ends because every restart has shortened the array.
    i = 0;
  }
}
