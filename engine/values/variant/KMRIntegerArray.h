// TKMRIntegerArray: a growable array of int32 (lists of field and column numbers). Capacity grows
// by a step that doubles at each growth up to MaxStep (created with (0, 10, 100) the capacities
// run 20, 60, 140, 240, 340 ...), and shrinks to the count when a smaller count leaves more than
// ShrinkStep unused entries (ShrinkStep doubling likewise).
//
// A negative count, and a Delete position outside 0 .. Count - 1, raise the list index error
// ("List index out of bounds (%d)").
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TKMRIntegerArray {
 public:
  TKMRIntegerArray(int32_t initialCount = 0, int32_t step = 10, int32_t maxStep = 100);

  void SetCount(int32_t n);
  void Append(int32_t v);
  void Delete(int32_t i);
  bool Contains(int32_t v) const;

  int32_t Count() const { return Count_; }
  int32_t Capacity() const { return Capacity_; }
  int32_t GrowStep() const { return GrowStep_; }
  int32_t ShrinkStep() const { return ShrinkStep_; }
  int32_t MaxStep() const { return MaxStep_; }

  // Items 0 .. Count - 1 (unchecked, like the array itself).
  int32_t& operator[](int32_t i) { return Items[static_cast<size_t>(i)]; }
  int32_t operator[](int32_t i) const { return Items[static_cast<size_t>(i)]; }

  std::vector<int32_t> Items;  // Capacity entries

 private:
  int32_t Count_ = 0;
  int32_t GrowStep_;
  int32_t ShrinkStep_;
  int32_t MaxStep_;
  int32_t Capacity_ = 0;
};
