// RunJoinProbe: the row pairs of an inner, left or right join on keys that can be hashed. The
// preserved input (the left one for an inner or left join, the right one for a right join) is
// walked in the order of its keys, and each group of its equal keys is paired with the other
// input's rows of that key, found through a hash table of that input instead of sorting it. It
// yields the same rows in the same order as RunJoinWalk over both inputs sorted stably on their
// keys: for each group, in key order, every left row of the group's against every right row of
// its, each side in input order (the pairs that pass the residual); a left join gives a left row
// without such a pair alone after its pairs, a right join the group's right rows without one after
// the group's pairs. NULL keys never match.
//
// Rows are named by their position in their input; -1 is the other side's NULL row.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/sql/algebra/KMRFlatKeys.h"
#include "engine/sql/processor/KMRTableReference.h"

struct TKMRJoinProbeInput {
  TKMRJoinType Kind = TKMRJoinType::Inner;  // Inner, Left or Right
  const TKMRFlatKeys* LeftKeys = nullptr;    // Hashable, paired with RightKeys
  const TKMRFlatKeys* RightKeys = nullptr;
  std::vector<int64_t> LeftOrder;            // inner and left joins: the left rows sorted stably on their keys
  int64_t RightCount = 0;                    // inner and left joins
  std::vector<int64_t> RightOrder;           // right joins: the right rows sorted stably on their keys
  int64_t LeftCount = 0;                     // right joins
  std::function<bool(int64_t left, int64_t right)> Residual;  // nil: every pair passes
};

void RunJoinProbe(const TKMRJoinProbeInput& input, const std::function<void(int64_t left, int64_t right)>& emit);
// The same pairs, appended to pairs.
void RunJoinProbe(const TKMRJoinProbeInput& input, std::vector<std::pair<int64_t, int64_t>>& pairs);
