// The seven table lock types, the matrix of which types different sessions may hold on one table
// at the same time, and which type covers which (A covers B when every type compatible with A is
// compatible with B: a session holding A gets B without a byte of its own).
#pragma once

#include <cstdint>

enum TKMRTableLockType : uint8_t {
  tlOpen = 0,
  tlRead = 1,
  tlEdit = 2,
  tlPendingWrite = 3,
  tlWrite = 4,
  tlRecord = 5,
  tlExclusive = 6,
};

inline constexpr int32_t kTableLockTypeCount = 7;

// Whether a lock of type held by another session allows a request of type requested (symmetric).
bool LockTypesCompatible(TKMRTableLockType held, TKMRTableLockType requested);
bool LockTypeCovers(TKMRTableLockType a, TKMRTableLockType b);
