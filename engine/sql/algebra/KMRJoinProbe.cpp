#include "engine/sql/algebra/KMRJoinProbe.h"

#include <algorithm>

namespace {

// Chained hash table of the rows of one input that have no NULL key, each chain in input order.
// One key of whole numbers in a range not much wider than the rows are many is its own bucket
// (number - lowest): a chain then holds only rows of that number.
class RowHash {
 public:
  RowHash(const TKMRFlatKeys& keys, int64_t count) : keys_(keys) {
    if (keys.OneNumberKey() && Dense(count)) return;
    size_t buckets = 16;
    while (buckets < 2 * static_cast<size_t>(count)) buckets *= 2;
    mask_ = buckets - 1;
    head_.assign(buckets, -1);
    next_.assign(static_cast<size_t>(count), -1);
    // From the last row back, each put in front of its chain: the chains run in input order.
    for (int64_t r = count - 1; r >= 0; --r) {
      if (keys.HasNull(static_cast<size_t>(r))) continue;
      const size_t b = static_cast<size_t>(keys.Hash(static_cast<size_t>(r)) & mask_);
      next_[static_cast<size_t>(r)] = head_[b];
      head_[b] = r;
    }
  }
  // The rows whose keys equal row at of other (no NULL key), in input order, into rows.
  void Find(const TKMRFlatKeys& other, size_t at, std::vector<int64_t>& rows) const {
    if (dense_) {
      const int64_t number = other.Number(at);
      if (number < lowest_ || number > highest_) return;
      for (int64_t r = head_[static_cast<size_t>(static_cast<uint64_t>(number) - static_cast<uint64_t>(lowest_))]; r >= 0;
           r = next_[static_cast<size_t>(r)])
        rows.push_back(r);
      return;
    }
    for (int64_t r = head_[static_cast<size_t>(other.Hash(at) & mask_)]; r >= 0; r = next_[static_cast<size_t>(r)])
      if (other.SameKeys(at, keys_, static_cast<size_t>(r))) rows.push_back(r);
  }

 private:
  // Lays the numbers out one bucket each when their range is at most four times the rows.
  bool Dense(int64_t count) {
    bool any = false;
    for (int64_t r = 0; r < count; ++r) {
      if (keys_.HasNull(static_cast<size_t>(r))) continue;
      const int64_t number = keys_.Number(static_cast<size_t>(r));
      lowest_ = any ? std::min(lowest_, number) : number;
      highest_ = any ? std::max(highest_, number) : number;
      any = true;
    }
    const uint64_t span = static_cast<uint64_t>(highest_) - static_cast<uint64_t>(lowest_);
    if (!any || span > 4 * static_cast<uint64_t>(count)) return false;
    dense_ = true;
    head_.assign(static_cast<size_t>(span) + 1, -1);
    next_.assign(static_cast<size_t>(count), -1);
    // From the last row back, each put in front of its chain: the chains run in input order.
    for (int64_t r = count - 1; r >= 0; --r) {
      if (keys_.HasNull(static_cast<size_t>(r))) continue;
      const size_t b = static_cast<size_t>(static_cast<uint64_t>(keys_.Number(static_cast<size_t>(r))) -
                                           static_cast<uint64_t>(lowest_));
      next_[static_cast<size_t>(r)] = head_[b];
      head_[b] = r;
    }
    return true;
  }

  const TKMRFlatKeys& keys_;
  bool dense_ = false;
  int64_t lowest_ = 0, highest_ = 0;
  uint64_t mask_ = 0;
  std::vector<int64_t> head_, next_;
};

// The end of the group that starts at order[i]: the rows after it with its keys (a row with a NULL
// key is alone); the other input's rows of its key into matches.
size_t Group(const TKMRFlatKeys& keys, const std::vector<int64_t>& order, size_t i, const RowHash& other,
             std::vector<int64_t>& matches) {
  const size_t at = static_cast<size_t>(order[i]);
  size_t end = i + 1;
  matches.clear();
  if (keys.HasNull(at)) return end;
  while (end < order.size() && keys.SameKeys(at, keys, static_cast<size_t>(order[end]))) ++end;
  other.Find(keys, at, matches);
  return end;
}

// The walk, giving each pair to emit (called directly: one call per pair costs more than finding
// it).
template <typename Emit>
void Probe(const TKMRJoinProbeInput& in, Emit&& emit) {
  std::vector<int64_t> matches;  // the other input's rows of the current group, in input order
  if (in.Kind == TKMRJoinType::Right) {
    const RowHash lefts(*in.LeftKeys, in.LeftCount);
    std::vector<uint8_t> matched;
    for (size_t i = 0; i < in.RightOrder.size();) {
      const size_t end = Group(*in.RightKeys, in.RightOrder, i, lefts, matches);
      matched.assign(end - i, 0);
      for (int64_t l : matches)
        for (size_t k = i; k < end; ++k) {
          const int64_t r = in.RightOrder[k];
          if (in.Residual && !in.Residual(l, r)) continue;
          matched[k - i] = 1;
          emit(l, r);
        }
      for (size_t k = i; k < end; ++k)
        if (matched[k - i] == 0) emit(-1, in.RightOrder[k]);
      i = end;
    }
    return;
  }
  const RowHash rights(*in.RightKeys, in.RightCount);
  const bool keepsLeft = in.Kind == TKMRJoinType::Left;
  for (size_t i = 0; i < in.LeftOrder.size();) {
    const size_t end = Group(*in.LeftKeys, in.LeftOrder, i, rights, matches);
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

}  // namespace

void RunJoinProbe(const TKMRJoinProbeInput& in, const std::function<void(int64_t left, int64_t right)>& emit) {
  Probe(in, emit);
}

void RunJoinProbe(const TKMRJoinProbeInput& in, std::vector<std::pair<int64_t, int64_t>>& pairs) {
  Probe(in, [&pairs](int64_t left, int64_t right) { pairs.push_back({left, right}); });
}
