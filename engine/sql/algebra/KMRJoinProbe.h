// RunJoinProbe: the row pairs of an inner or left join on keys that can be hashed: the left input
// in the order of its keys, each group of equal left keys paired with the right rows of that key,
// found through a hash table of the right input instead of sorting it. It yields the same rows in
// the same order as RunJoinWalk over both inputs sorted stably on their keys: for each group, in
// key order, every left row of the group against the group's right rows in their input order (the
// pairs that pass the residual), a left row without such a pair alone for a left join; NULL keys
// never match.
//
// Rows are named by their position in their input; -1 is the NULL row of the right side.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/sql/algebra/KMRFlatKeys.h"
#include "engine/sql/processor/KMRTableReference.h"

struct TKMRJoinProbeInput {
  TKMRJoinType Kind = TKMRJoinType::Inner;  // Inner or Left
  const TKMRFlatKeys* LeftKeys = nullptr;    // Hashable, paired with RightKeys
  const TKMRFlatKeys* RightKeys = nullptr;
  std::vector<int64_t> LeftOrder;            // the left rows sorted stably on their keys
  int64_t RightCount = 0;
  std::function<bool(int64_t left, int64_t right)> Residual;  // nil: every pair passes
};

void RunJoinProbe(const TKMRJoinProbeInput& input, const std::function<void(int64_t left, int64_t right)>& emit);
