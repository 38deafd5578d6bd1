/*
 * Combines the rows of two inputs under the set operators, handing out row positions rather than
 * values. RunSetMerge chooses between plain concatenation and two merge walks; RunFlatUnion does
 * the union walk on flat keys, and RunSetLookup answers INTERSECT and EXCEPT by probing sorted
 * hashes of the right keys. The walks only move forward through their inputs, so they give right
 * results only when both are in the comparison's order.
 */
#include "engine/sql/algebra/KMRSetMerge.h"

#include <algorithm>
#include <utility>

#include "engine/sql/algebra/KMRFlatKeys.h"
#include "engine/sql/algebra/KMRKeyOrder.h"

namespace {

// Left keys 1, 1, 3 and right keys 1, 2 give left row 0, right row 1 and left row 2: left row 1
// and right row 0 equal the last row given and are dropped.
void MergeUnion(const TKMRSetMergeInput& in, const std::function<void(int, int64_t)>& emit) {
  int64_t l = 0, r = 0;
  int lastSide = -1;
  int64_t lastRow = -1;
  auto take = [&](int side, int64_t row) {
    // Sorted inputs bring equal rows together, so comparing with the last row given is enough to
    // find a duplicate from either side.
    if (lastSide >= 0 && in.Compare(lastSide, lastRow, side, row) == crEqual) return;
    emit(side, row);
    lastSide = side;
    lastRow = row;
  };
  while (l < in.LeftCount || r < in.RightCount) {
    if (r >= in.RightCount || (l < in.LeftCount && in.Compare(0, l, 1, r) != crGreater))
      take(0, l++);
    else
      take(1, r++);
  }
}

void MergeIntersectOrExcept(const TKMRSetMergeInput& in, const std::function<void(int, int64_t)>& emit) {
  const bool intersect = in.Kind == TKMRSetKind::Intersect;
  int64_t r = 0;
  for (int64_t l = 0; l < in.LeftCount; ++l) {
    TKMRCompareResult c = crLess;
    while (r < in.RightCount && (c = in.Compare(0, l, 1, r)) == crGreater) ++r;
    // The walk stops at an equal right row without passing it, so further left duplicates meet it
    // again. The count is tested too, since c tells nothing about a match once the right rows have
    // run out.
    const bool found = r < in.RightCount && c == crEqual;
    if (found == intersect) emit(0, l);
  }
}

}  // namespace

void RunSetMerge(const TKMRSetMergeInput& in, const std::function<void(int side, int64_t row)>& emit) {
  if (in.Kind == TKMRSetKind::Union && in.All) {
    for (int64_t l = 0; l < in.LeftCount; ++l) emit(0, l);
    for (int64_t r = 0; r < in.RightCount; ++r) emit(1, r);
  } else if (in.Kind == TKMRSetKind::Union) {
    MergeUnion(in, emit);
  } else {
    MergeIntersectOrExcept(in, emit);
  }
}

void RunSetLookup(const TKMRFlatKeys& leftKeys, const TKMRFlatKeys& rightKeys, size_t rightCount,
                  const std::vector<int64_t>& leftOrder, bool intersect, const std::function<void(int64_t row)>& emit) {
  // The right rows by their keys' hash.
  std::vector<std::pair<uint64_t, int64_t>> hashes(rightCount);
  for (size_t r = 0; r < rightCount; ++r) hashes[r] = {rightKeys.Hash(r), static_cast<int64_t>(r)};
  KeyRadixSort(hashes, [](const std::pair<uint64_t, int64_t>& h) { return h.first; });
  for (int64_t l : leftOrder) {
    const uint64_t hash = leftKeys.Hash(static_cast<size_t>(l));
    bool found = false;
    // Row numbers start at 0, so -1 places the search before the first entry of this hash. The
    // loop then compares the values themselves, as different keys may share a hash.
    for (auto it = std::lower_bound(hashes.begin(), hashes.end(), std::pair<uint64_t, int64_t>{hash, -1});
         !found && it != hashes.end() && it->first == hash; ++it)
      found = leftKeys.SameValues(static_cast<size_t>(l), rightKeys, static_cast<size_t>(it->second));
    if (found == intersect) emit(l);
  }
}

void RunFlatUnion(const TKMRFlatKeys& leftKeys, const TKMRFlatKeys& rightKeys, const std::vector<int64_t>& leftOrder,
                  const std::vector<int64_t>& rightOrder, std::vector<std::pair<int, int64_t>>& rows) {
  // As MergeUnion: the lower row first, the left one of an equal pair, a row equal to the one
  // given before it dropped.
  const TKMRFlatKeys* lastKeys = nullptr;
  size_t lastRow = 0;
  auto take = [&](int side, const TKMRFlatKeys& keys, int64_t row) {
    const size_t at = static_cast<size_t>(row);
    if (lastKeys != nullptr && lastKeys->Compare(lastRow, keys, at, false) == crEqual) return;
    rows.push_back({side, row});
    lastKeys = &keys;
    lastRow = at;
  };
  size_t l = 0, r = 0;
  while (l < leftOrder.size() || r < rightOrder.size()) {
    if (r >= rightOrder.size() ||
        (l < leftOrder.size() && leftKeys.Compare(static_cast<size_t>(leftOrder[l]), rightKeys,
                                                  static_cast<size_t>(rightOrder[r]), false) != crGreater))
      take(0, leftKeys, leftOrder[l++]);
    else
      take(1, rightKeys, rightOrder[r++]);
  }
}
