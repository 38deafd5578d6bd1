#include "engine/sql/algebra/KMRJoinWalk.h"

#include <vector>

namespace {

bool KeepsLeft(TKMRJoinType kind) { return kind == TKMRJoinType::Left || kind == TKMRJoinType::Full; }
bool KeepsRight(TKMRJoinType kind) { return kind == TKMRJoinType::Right || kind == TKMRJoinType::Full; }

// Every left row against every right row in [rightBegin, rightEnd) for the left rows in
// [leftBegin, leftEnd): the candidates of a group of equal keys, or of the whole inputs without
// keys. Unmatched rows of a preserved side come out as the group ends.
void JoinBlock(const TKMRJoinWalkInput& in, int64_t leftBegin, int64_t leftEnd, int64_t rightBegin, int64_t rightEnd,
               const std::function<void(int64_t, int64_t)>& emit) {
  std::vector<bool> rightMatched(KeepsRight(in.Kind) ? static_cast<size_t>(rightEnd - rightBegin) : 0, false);
  for (int64_t l = leftBegin; l < leftEnd; ++l) {
    bool matched = false;
    for (int64_t r = rightBegin; r < rightEnd; ++r) {
      if (in.Residual && !in.Residual(l, r)) continue;
      matched = true;
      if (!rightMatched.empty()) rightMatched[static_cast<size_t>(r - rightBegin)] = true;
      emit(l, r);
    }
    if (!matched && KeepsLeft(in.Kind)) emit(l, -1);
  }
  for (size_t i = 0; i < rightMatched.size(); ++i)
    if (!rightMatched[i]) emit(-1, rightBegin + static_cast<int64_t>(i));
}

}  // namespace

void RunJoinWalk(const TKMRJoinWalkInput& in, const std::function<void(int64_t left, int64_t right)>& emit) {
  if (!in.HasKeys || in.Kind == TKMRJoinType::Cross) {
    JoinBlock(in, 0, in.LeftCount, 0, in.RightCount, emit);
    return;
  }
  int64_t l = 0, r = 0;
  while (l < in.LeftCount && r < in.RightCount) {
    const TKMRCompareResult c = in.Compare(l, r);
    if (c == crEqual) {
      // The group: the right rows equal to row l, then the left rows equal to the first of them.
      int64_t rightEnd = r + 1;
      while (rightEnd < in.RightCount && in.Compare(l, rightEnd) == crEqual) ++rightEnd;
      int64_t leftEnd = l + 1;
      while (leftEnd < in.LeftCount && in.Compare(leftEnd, r) == crEqual) ++leftEnd;
      JoinBlock(in, l, leftEnd, r, rightEnd, emit);
      l = leftEnd;
      r = rightEnd;
    } else if (c == crLess || c == crFirstNull || c == crBothNull) {
      // The left row is lower (a NULL key is lowest and equals nothing): it has no partner.
      if (KeepsLeft(in.Kind)) emit(l, -1);
      ++l;
    } else {
      if (KeepsRight(in.Kind)) emit(-1, r);
      ++r;
    }
  }
  for (; l < in.LeftCount; ++l)
    if (KeepsLeft(in.Kind)) emit(l, -1);
  for (; r < in.RightCount; ++r)
    if (KeepsRight(in.Kind)) emit(-1, r);
}
