// RunJoinWalk: the row pairs of a join of two inputs sorted ascending on their keys (NULL keys
// first), found in one merge pass that re-reads a group of equal right keys once per left row
// with that key. It yields exactly the rows of nested loops over the two inputs: every pair whose
// keys are equal and that passes the residual condition, then, for an outer join, each row of the
// preserved side that had no such pair, with the other side NULL. NULL keys never match, so in a
// full join a pair of NULL keys gives two rows. Without keys every pair is a candidate.
//
// Rows are named by their position in their input (0 .. count - 1); a side that is NULL in an
// output row is -1. compare gives the raw comparison of the keys of a left and a right row
// (TKMRCompareResult: equal, left less, left greater, only left NULL, only right NULL, both NULL),
// consistent with the order both inputs are sorted in; residual tests a candidate pair.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/sql/processor/KMRTableReference.h"
#include "engine/values/variant/KMRVariant.h"

struct TKMRJoinWalkInput {
  TKMRJoinType Kind = TKMRJoinType::Inner;
  bool HasKeys = true;
  int64_t LeftCount = 0;
  int64_t RightCount = 0;
  std::function<TKMRCompareResult(int64_t left, int64_t right)> Compare;  // unused without keys
  std::function<bool(int64_t left, int64_t right)> Residual;              // nil: every pair passes
};

void RunJoinWalk(const TKMRJoinWalkInput& input, const std::function<void(int64_t left, int64_t right)>& emit);
