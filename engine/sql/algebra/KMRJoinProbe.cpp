#include "engine/sql/algebra/KMRJoinProbe.h"

void RunJoinProbe(const TKMRJoinProbeInput& in, const std::function<void(int64_t left, int64_t right)>& emit) {
  const TKMRFlatKeys& left = *in.LeftKeys;
  const TKMRFlatKeys& right = *in.RightKeys;
  // Chained hash table of the right rows with no NULL key, each chain in input order.
  size_t buckets = 16;
  while (buckets < 2 * static_cast<size_t>(in.RightCount)) buckets *= 2;
  const uint64_t mask = buckets - 1;
  std::vector<int64_t> head(buckets, -1), tail(buckets, -1), next(static_cast<size_t>(in.RightCount), -1);
  for (int64_t r = 0; r < in.RightCount; ++r) {
    if (right.HasNull(static_cast<size_t>(r))) continue;
    const size_t b = static_cast<size_t>(right.Hash(static_cast<size_t>(r)) & mask);
    if (tail[b] < 0)
      head[b] = r;
    else
      next[static_cast<size_t>(tail[b])] = r;
    tail[b] = r;
  }
  const bool keepsLeft = in.Kind == TKMRJoinType::Left;
  std::vector<int64_t> matches;  // the right rows of the current group, in input order
  const size_t count = in.LeftOrder.size();
  for (size_t i = 0; i < count;) {
    const int64_t first = in.LeftOrder[i];
    const size_t at = static_cast<size_t>(first);
    // The group: the left rows after first with its keys (a row with a NULL key is alone).
    size_t end = i + 1;
    matches.clear();
    if (!left.HasNull(at)) {
      while (end < count && left.SameKeys(at, left, static_cast<size_t>(in.LeftOrder[end]))) ++end;
      for (int64_t r = head[static_cast<size_t>(left.Hash(at) & mask)]; r >= 0; r = next[static_cast<size_t>(r)])
        if (left.SameKeys(at, right, static_cast<size_t>(r))) matches.push_back(r);
    }
    for (; i < end; ++i) {
      const int64_t l = in.LeftOrder[i];
      bool matched = false;
      for (int64_t r : matches) {
        if (in.Residual && !in.Residual(l, r)) continue;
        matched = true;
        emit(l, r);
      }
      if (!matched && keepsLeft) emit(l, -1);
    }
  }
}
