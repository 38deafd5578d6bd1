/*
 * Keeps a root-to-leaf path as a stack of levels and turns it into an order, a fraction or a
 * single number. PushLevel and PopLevel move LevelCount and CurrentLevel together, while the
 * reading methods walk the first LevelCount levels and ignore whatever older entries lie beyond.
 * ToNumber and FromNumber are inverse for the entry numbers only, given the same maxEntries.
 */
#include "engine/values/cursor/KMRKeyPath.h"

#include <array>
#include <cstdint>

#include "engine/foundation/KMRExcept.h"
#include "platform/rtl/Checked.h"

namespace {
[[noreturn]] void InvalidPath(int32_t code) { RaiseKMR(code, "Invalid index key path"); }
}  // namespace

void TKMRKeyPath::Clear() {
  LevelCount = 0;
  CurrentLevel = 0;
}

void TKMRKeyPath::Assign(const TKMRKeyPath& source) {
  LevelCount = source.LevelCount;
  CurrentLevel = source.CurrentLevel;
  // Only the levels in use are copied; later slots keep stale values that LevelCount hides.
  for (int32_t i = 0; i < LevelCount; ++i) Levels[static_cast<size_t>(i)] = source.Levels[static_cast<size_t>(i)];
}

void TKMRKeyPath::PushLevel(int32_t pageNo, int32_t entryNo, int32_t entryCount) {
  if (CurrentLevel < 0 || CurrentLevel >= kMaxLevels || LevelCount >= kMaxLevels) InvalidPath(20051);
  Levels[static_cast<size_t>(CurrentLevel)] = {pageNo, entryNo, entryCount};
  ++CurrentLevel;
  ++LevelCount;
}

void TKMRKeyPath::PopLevel() {
  if (LevelCount <= 0) InvalidPath(20051);
  --CurrentLevel;
  --LevelCount;
}

int32_t TKMRKeyPath::CurrentPageNo() const {
  if (CurrentLevel < 0 || CurrentLevel >= kMaxLevels) InvalidPath(20051);
  return Levels[static_cast<size_t>(CurrentLevel)].PageNo;
}

bool TKMRKeyPath::ContainsPage(int32_t pageNo) const {
  for (int32_t i = 0; i < LevelCount; ++i) {
    if (Levels[static_cast<size_t>(i)].PageNo == pageNo) return true;
  }
  return false;
}

int32_t TKMRKeyPath::Compare(const TKMRKeyPath& path1, const TKMRKeyPath& path2) {
  if (path1.LevelCount != path2.LevelCount) InvalidPath(20051);
  for (int32_t i = 0; i < path1.LevelCount; ++i) {
    const TKMRKeyPathLevel& a = path1.Levels[static_cast<size_t>(i)];
    const TKMRKeyPathLevel& b = path2.Levels[static_cast<size_t>(i)];
    // Reached only while all entries above are equal, so both paths must have come to the same
    // page. The first differing entry returns before the pages below it, which may differ, are
    // looked at.
    if (a.PageNo != b.PageNo) InvalidPath(20052);
    if (a.EntryNo < b.EntryNo) return -1;
    if (a.EntryNo > b.EntryNo) return 1;
  }
  return 0;
}

double TKMRKeyPath::ApproximatePosition() const {
  // Leaf first: each level up weighs its entry by the product of the entry counts below it.
  double sum = 0;
  double weight = 1;
  // Root entry 1 of 4 and leaf entry 5 of 10 give sum 5 + 1 * 10 = 15 and weight 40, so 0.375.
  for (int32_t i = LevelCount - 1; i >= 0; --i) {
    const TKMRKeyPathLevel& level = Levels[static_cast<size_t>(i)];
    sum += static_cast<double>(level.EntryNo) * weight;
    weight *= static_cast<double>(level.EntryCount);
  }
  // A level with entry count 0, as FromNumber makes, brings weight to 0 and must not be divided
  // by.
  return LevelCount == 0 || weight == 0 ? 0.0 : sum / weight;
}

int64_t TKMRKeyPath::ToNumber(int32_t maxEntries) const {
  const int64_t base = static_cast<int64_t>(maxEntries) + 1;
  // Digit by digit from the root: number * base + digit, the leaf's digit last.
  int64_t number = 0;
  for (int32_t k = 0; k < LevelCount; ++k) {
    // The added 1 keeps entry 0 from becoming a leading zero, which would lose the level. With
    // maxEntries 9, entries 2 and 4 give 3 * 10 + 5 = 35.
    const int64_t digit = static_cast<int64_t>(Levels[static_cast<size_t>(k)].EntryNo) + 1;
    number = rtl::CheckedAdd(rtl::CheckedMul(number, base), digit);
  }
  return number;
}

void TKMRKeyPath::FromNumber(int64_t number, int32_t maxEntries) {
  if (number <= 0 || maxEntries < 1) InvalidPath(20051);
  // The digits from the leaf up, one division each (in 32 bits when the number fits).
  std::array<int32_t, kMaxLevels> digits{};
  int32_t count = 0;
  auto split = [&](auto n, auto base) {
    for (; n > 0; n /= base) {
      // Tested before the write, so a 33rd digit raises instead of overrunning the array.
      if (count == kMaxLevels) InvalidPath(20051);
      digits[static_cast<size_t>(count++)] = static_cast<int32_t>(n % base) - 1;
    }
  };
  if (number <= UINT32_MAX && maxEntries < INT32_MAX)
    split(static_cast<uint32_t>(number), static_cast<uint32_t>(maxEntries) + 1);
  else
    split(number, static_cast<int64_t>(maxEntries) + 1);
  // The path changes only once all digits are split, so a number that raises leaves it as it was.
  Clear();
  LevelCount = count;
  for (int32_t k = 0; k < count; ++k) Levels[static_cast<size_t>(count - 1 - k)] = {-1, digits[static_cast<size_t>(k)], 0};
}
