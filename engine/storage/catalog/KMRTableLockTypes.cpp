/*
 * Answers from one fixed matrix which lock types different sessions may hold together, and derives
 * from the same matrix which type covers another. Changing a cell therefore changes the covering
 * as well.
 */
#include "engine/storage/catalog/KMRTableLockTypes.h"

namespace {

// Row: held by another session; column: requested.
constexpr bool kCompatible[kTableLockTypeCount][kTableLockTypeCount] = {
    {1, 1, 1, 1, 1, 1, 0},  // tlOpen
    {1, 1, 1, 1, 0, 1, 0},  // tlRead
    {1, 1, 1, 0, 1, 1, 0},  // tlEdit
    {1, 1, 0, 0, 0, 1, 0},  // tlPendingWrite
    {1, 0, 1, 0, 0, 1, 0},  // tlWrite
    {1, 1, 1, 1, 1, 1, 0},  // tlRecord
    {0, 0, 0, 0, 0, 0, 0},  // tlExclusive
};

}  // namespace

bool LockTypesCompatible(TKMRTableLockType held, TKMRTableLockType requested) {
  return kCompatible[held][requested];
}

bool LockTypeCovers(TKMRTableLockType a, TKMRTableLockType b) {
  // tlPendingWrite covers tlRead, since tlOpen, tlRead and tlRecord suit both. tlExclusive suits
  // no type, so it covers them all.
  for (int t = 0; t < kTableLockTypeCount; ++t) {
    auto other = static_cast<TKMRTableLockType>(t);
    if (LockTypesCompatible(a, other) && !LockTypesCompatible(b, other)) return false;
  }
  return true;
}
