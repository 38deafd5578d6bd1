// TKMRTableLockList: the table locks one session (connection slot) holds, in the order taken,
// with nesting counts, whether each lock has its byte (or, for tlExclusive, the whole-file lock
// byte) held in the table-locks file, and whether it was asked with TolerateEditLocks.
//
// A list going away with entries left is a fault of its owner; the destructor never throws: the
// lock manager checks the lists before it frees them (20201) and reports after closing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/catalog/KMRTableLockTypes.h"

struct TKMRTableLockEntry {
  TKMRTableLockType Type = tlOpen;
  int32_t TableLockID = 0;
  int32_t Count = 0;
  bool InFile = false;
  bool TolerateEditLocks = false;
};

class TKMRTableLockList {
 public:
  std::vector<TKMRTableLockEntry> Entries;

  // Counts up an existing (type, id) entry, else appends one with count 1.
  void AddLock(TKMRTableLockType type, int32_t id, bool inFile, bool tolerate);
  // 20202 when absent; counts down and removes at 0 (or when forced); answers the entry's in-file
  // flag when it was removed, false when it stays.
  bool RemoveLock(TKMRTableLockType type, int32_t id, bool force);
  TKMRTableLockEntry* Find(TKMRTableLockType type, int32_t id);
  bool HasLock(TKMRTableLockType type, int32_t id) { return Find(type, id) != nullptr; }
  bool HasLockWithFlag(TKMRTableLockType type, int32_t id, bool tolerate);
  // Another entry of the table whose type covers the requested one.
  bool HasCoveringLock(TKMRTableLockType type, int32_t id) const;
  // The released type covers the entry's type and the entry has no byte in the file.
  static bool NeedsFileByte(const TKMRTableLockEntry& entry, TKMRTableLockType released);
  bool Empty() const { return Entries.empty(); }
};
