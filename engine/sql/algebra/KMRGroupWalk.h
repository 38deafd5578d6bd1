// RunGroupWalk: the groups of an input sorted on its grouping key, as runs of consecutive rows
// whose keys compare equal (NULL equals NULL, so NULL keys form one group). Without grouping
// fields the whole input is one group, also when it is empty (an aggregate over no rows still
// gives a row); with grouping fields an empty input has no group.
//
// Rows are positions 0 .. count - 1; sameGroup tells whether two rows have equal keys; onGroup
// gets the first and the last row of each group (last = first - 1 for the empty single group).
#pragma once

#include <cstdint>
#include <functional>

void RunGroupWalk(int64_t count, bool singleGroup, const std::function<bool(int64_t a, int64_t b)>& sameGroup,
                  const std::function<void(int64_t first, int64_t last)>& onGroup);
