// TKMRKeyPath: a position in one B-tree from the root down, at most 32 levels. Level 0 is the
// root, the last level the leaf; each level records the page, the entry of that page the path
// goes through (or points at) and the page's entry count when the level was recorded.
// CurrentLevel is a cursor over the levels for a split or merge climbing back up the path;
// PushLevel writes at CurrentLevel, so CurrentLevel equals LevelCount while a path is built.
//
// Compare orders two positions in one tree: paths of different depth raise 20051 and paths
// through different pages 20052 "Invalid index key path". A path deeper than 32 levels, a level
// outside the path or a position number that is not positive raise 20051 as well.
//
// ToNumber (MaxEntries) numbers a position with the digits EntryNo + 1 in base MaxEntries + 1,
// the leaf least significant; FromNumber rebuilds a path of such digits without page numbers
// (page -1, entry count 0), which serves only for ordering and ToNumber.
#pragma once

#include <array>
#include <cstdint>

struct TKMRKeyPathLevel {
  int32_t PageNo = 0;
  int32_t EntryNo = 0;
  int32_t EntryCount = 0;
};

class TKMRKeyPath {
 public:
  static constexpr int32_t kMaxLevels = 32;

  std::array<TKMRKeyPathLevel, kMaxLevels> Levels{};
  int32_t LevelCount = 0;
  int32_t CurrentLevel = 0;

  void Clear();
  void Assign(const TKMRKeyPath& source);
  void PushLevel(int32_t pageNo, int32_t entryNo, int32_t entryCount);
  void PopLevel();
  void LevelUp() { --CurrentLevel; }
  void LevelDown() { ++CurrentLevel; }
  int32_t CurrentPageNo() const;
  bool ContainsPage(int32_t pageNo) const;
  // -1, 0 or 1.
  static int32_t Compare(const TKMRKeyPath& path1, const TKMRKeyPath& path2);
  // The position as a fraction from 0 (the first entry) towards 1.
  double ApproximatePosition() const;
  int64_t ToNumber(int32_t maxEntries) const;
  void FromNumber(int64_t number, int32_t maxEntries);
};
