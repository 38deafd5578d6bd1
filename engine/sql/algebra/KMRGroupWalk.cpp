/*
 * Finds group borders in one pass, comparing each row with its group's first.
 */
#include "engine/sql/algebra/KMRGroupWalk.h"

void RunGroupWalk(int64_t count, bool singleGroup, const std::function<bool(int64_t a, int64_t b)>& sameGroup,
                  const std::function<void(int64_t first, int64_t last)>& onGroup) {
  if (singleGroup) {
    onGroup(0, count - 1);
    return;
  }
  int64_t first = 0;
  // The extra pass at row == count closes the last group; count 0 skips the loop.
  for (int64_t row = 1; row <= count; ++row) {
    if (row < count && sameGroup(first, row)) continue;
    onGroup(first, row - 1);
    first = row;
  }
}
