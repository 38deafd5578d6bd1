/*
 * Keeps a count apart from a larger allocated capacity, so that most appends need no reallocation.
 * Append goes through SetCount, which alone resizes the storage and adapts the two steps; Delete
 * only moves entries and lowers the count.
 */
#include "engine/values/variant/KMRIntegerArray.h"

#include <algorithm>

#include "platform/rtl/Checked.h"
#include "platform/rtl/List.h"

TKMRIntegerArray::TKMRIntegerArray(int32_t initialCount, int32_t step, int32_t maxStep)
    : GrowStep_(step), ShrinkStep_(step), MaxStep_(maxStep) {
  SetCount(initialCount);
}

void TKMRIntegerArray::SetCount(int32_t n) {
  if (n < 0) throw rtl::EListError(n);
  if (n == 0) {
    // Emptying frees the storage but keeps the steps: after a first growth to 20 with steps (10,
    // 100), the next growth from empty gives 40.
    Count_ = Capacity_ = 0;
    Items.clear();
    Items.shrink_to_fit();
    return;
  }
  if (n > Capacity_) {
    GrowStep_ = static_cast<int32_t>(std::min<int64_t>(int64_t{GrowStep_} * 2, MaxStep_));
    int64_t grown = int64_t{Capacity_} + GrowStep_;
    Capacity_ = grown > n ? rtl::CheckedCast<int32_t>(grown) : n;
    Items.resize(static_cast<size_t>(Capacity_), 0);
  } else if (n < Count_ && Capacity_ - n > ShrinkStep_) {
    ShrinkStep_ = static_cast<int32_t>(std::min<int64_t>(int64_t{ShrinkStep_} * 2, MaxStep_));
    Capacity_ = n;
    Items.resize(static_cast<size_t>(n));
    Items.shrink_to_fit();
  }
  Count_ = n;
}

void TKMRIntegerArray::Append(int32_t v) {
  SetCount(rtl::CheckedAdd(Count_, 1));
  Items[static_cast<size_t>(Count_ - 1)] = v;
}

void TKMRIntegerArray::Delete(int32_t i) {
  if (i < 0 || i >= Count_) throw rtl::EListError(i);
  std::copy(Items.begin() + i + 1, Items.begin() + Count_, Items.begin() + i);
  --Count_;
}

bool TKMRIntegerArray::Contains(int32_t v) const {
  // The search stops at Count_ because Items also holds spare entries, including values left
  // behind by Delete.
  return std::find(Items.begin(), Items.begin() + Count_, v) != Items.begin() + Count_;
}
