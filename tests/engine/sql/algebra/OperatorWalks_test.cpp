// Model tests of the executor's row walks over in-memory rows, seeded: the join walk against
// nested loops, set operations against multisets, and the row range of TOP n, m against slicing.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "engine/sql/algebra/KMRJoinWalk.h"
#include "engine/sql/algebra/KMRRowRange.h"
#include "engine/sql/algebra/KMRSetMerge.h"

namespace {

using Key = std::optional<int>;  // nullopt is NULL

// Sorted as the inputs arrive: NULL first, then ascending.
std::vector<Key> RandomSortedKeys(std::mt19937& rng, int maxCount, int range, int nullPercent) {
  // The count may come out 0, so the walks also meet empty inputs. The new elements start as
  // nullopt.
  std::vector<Key> keys(std::uniform_int_distribution<int>(0, maxCount)(rng));
  // A roll below nullPercent leaves the key NULL: with 20, the rolls 0 to 19 do. Both ends of the
  // value range count, so a range of 4 draws from five values and up to nine rows repeat keys
  // often.
  for (Key& k : keys)
    if (std::uniform_int_distribution<int>(0, 99)(rng) >= nullPercent) k = std::uniform_int_distribution<int>(0, range)(rng);
  std::sort(keys.begin(), keys.end());  // nullopt sorts first
  return keys;
}

// Keeps the NULL cases apart from the ordering, so that the join walk can tell two NULL keys,
// which must not join, from two equal values.
TKMRCompareResult RawCompare(const Key& a, const Key& b) {
  if (!a && !b) return crBothNull;
  if (!a) return crFirstNull;
  if (!b) return crSecondNull;
  return *a < *b ? crLess : (*b < *a ? crGreater : crEqual);
}

// Folds the NULL cases into a plain ordering: NULL equals NULL and comes before any value. That is
// also how std::optional compares, so the multisets of the model group rows the same way.
TKMRCompareResult ReducedCompare(const Key& a, const Key& b) {
  const TKMRCompareResult raw = RawCompare(a, b);
  return raw == crBothNull ? crEqual : raw == crFirstNull ? crLess : raw == crSecondNull ? crGreater : raw;
}

using Pairs = std::multiset<std::pair<int64_t, int64_t>>;

// The model of a join: each pair of rows is tried, whatever the order of the inputs. Results are
// pairs of row positions, with -1 for the side an outer join fills with NULLs.
Pairs NestedLoops(TKMRJoinType kind, bool hasKeys, const std::vector<Key>& left, const std::vector<Key>& right,
                  const std::function<bool(int64_t, int64_t)>& residual) {
  Pairs out;
  // Kept across the whole outer loop, because a right row is known to be unmatched only after the
  // last left row was tried.
  std::vector<bool> rightMatched(right.size(), false);
  for (size_t l = 0; l < left.size(); ++l) {
    bool matched = false;
    for (size_t r = 0; r < right.size(); ++r) {
      // Both keys must hold a value, so NULL never equals NULL here. A cross join, or a join
      // without keys, accepts the pair whatever the keys are.
      const bool keysMatch =
          kind == TKMRJoinType::Cross || !hasKeys || (left[l] && right[r] && *left[l] == *right[r]);
      // The residual is part of the match: a pair it rejects marks neither row, so an outer join
      // may still give both of them with -1.
      if (!keysMatch || (residual && !residual(static_cast<int64_t>(l), static_cast<int64_t>(r)))) continue;
      matched = rightMatched[r] = true;
      out.insert({static_cast<int64_t>(l), static_cast<int64_t>(r)});
    }
    if (!matched && (kind == TKMRJoinType::Left || kind == TKMRJoinType::Full)) out.insert({static_cast<int64_t>(l), -1});
  }
  for (size_t r = 0; r < right.size(); ++r)
    if (!rightMatched[r] && (kind == TKMRJoinType::Right || kind == TKMRJoinType::Full))
      out.insert({-1, static_cast<int64_t>(r)});
  return out;
}

// Runs the walk under test and gathers its rows in the model's form. A multiset leaves the order
// of the rows unchecked, but a pair given twice still shows as a difference.
Pairs Walk(TKMRJoinType kind, bool hasKeys, const std::vector<Key>& left, const std::vector<Key>& right,
           const std::function<bool(int64_t, int64_t)>& residual) {
  TKMRJoinWalkInput in;
  in.Kind = kind;
  in.HasKeys = hasKeys;
  in.LeftCount = static_cast<int64_t>(left.size());
  in.RightCount = static_cast<int64_t>(right.size());
  in.Compare = [&](int64_t l, int64_t r) { return RawCompare(left[static_cast<size_t>(l)], right[static_cast<size_t>(r)]); };
  in.Residual = residual;
  Pairs out;
  RunJoinWalk(in, [&](int64_t l, int64_t r) { out.insert({l, r}); });
  return out;
}

TEST(JoinWalk, FixedCases) {
  const Key N;
  struct Case {
    TKMRJoinType kind;
    std::vector<Key> left, right;
    Pairs expected;
  };
  // The expected pairs are row positions, not keys: in the full join of {1, 3} with {2, 3, 3},
  // left row 1 meets right rows 1 and 2, while left row 0 and right row 0 stay alone.
  const Case cases[] = {
      // Equal keys twice on both sides: four rows, and the walk ends.
      {TKMRJoinType::Inner, {5, 5}, {5, 5}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
      {TKMRJoinType::Inner, {N, 5}, {N, 5}, {{1, 1}}},
      {TKMRJoinType::Left, {N, 5}, {N, 6}, {{0, -1}, {1, -1}}},
      // A pair of NULL keys in a full join gives two rows.
      {TKMRJoinType::Full, {N}, {N}, {{0, -1}, {-1, 0}}},
      {TKMRJoinType::Right, {}, {1, 2}, {{-1, 0}, {-1, 1}}},
      {TKMRJoinType::Full, {1, 3}, {2, 3, 3}, {{0, -1}, {-1, 0}, {1, 1}, {1, 2}}},
      {TKMRJoinType::Inner, {1, 2}, {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.kind, true, c.left, c.right, nullptr), c.expected);
}

TEST(JoinWalk, EveryKindGivesTheNestedLoopRows) {
  std::mt19937 rng(20261212);
  const TKMRJoinType kinds[] = {TKMRJoinType::Cross, TKMRJoinType::Inner, TKMRJoinType::Left, TKMRJoinType::Right,
                                TKMRJoinType::Full};
  for (int round = 0; round < 400; ++round) {
    const std::vector<Key> left = RandomSortedKeys(rng, 9, 4, 20);
    const std::vector<Key> right = RandomSortedKeys(rng, 9, 4, 20);
    // Rounds 0, 7, 14 and so on join without keys, so only the residual, if there is one, narrows
    // the pairs.
    const bool hasKeys = round % 7 != 0;
    const int salt = round % 5;
    std::function<bool(int64_t, int64_t)> residual;
    // Rejects about a quarter of the pairs, other ones as the salt changes: in round 1 the salt is
    // 1, so (0, 0) gives 1 and passes, while (1, 0) gives 4 and is rejected.
    if (round % 3 == 1) residual = [salt](int64_t l, int64_t r) { return (l * 3 + r + salt) % 4 != 0; };
    for (TKMRJoinType kind : kinds) {
      EXPECT_EQ(Walk(kind, hasKeys, left, right, residual), NestedLoops(kind, hasKeys, left, right, residual))
          << "round " << round << " kind " << static_cast<int>(kind);
      // Swapped children: a left join read from the other side is a right join.
      if (kind == TKMRJoinType::Left && !residual) {
        Pairs mirrored;
        // The inputs are passed swapped, so each pair comes back as (right, left) and is turned
        // round before comparing; an unmatched left row arrives as (-1, r) and becomes (r, -1).
        for (auto [l, r] : Walk(TKMRJoinType::Right, hasKeys, right, left, nullptr)) mirrored.insert({r, l});
        EXPECT_EQ(mirrored, NestedLoops(kind, hasKeys, left, right, nullptr)) << "round " << round;
      }
    }
  }
}

// Returns the rows as (side, row) in the order they were emitted, side 0 being the left input,
// since the order matters for UNION ALL.
std::vector<std::pair<int, int64_t>> Merge(TKMRSetKind kind, bool all, const std::vector<Key>& left,
                                           const std::vector<Key>& right) {
  TKMRSetMergeInput in;
  in.Kind = kind;
  in.All = all;
  in.LeftCount = static_cast<int64_t>(left.size());
  in.RightCount = static_cast<int64_t>(right.size());
  // Each row comes with its own side, so two rows of the same input can be compared as well as
  // rows of different ones.
  in.Compare = [&](int s1, int64_t r1, int s2, int64_t r2) {
    const Key& a = (s1 == 0 ? left : right)[static_cast<size_t>(r1)];
    const Key& b = (s2 == 0 ? left : right)[static_cast<size_t>(r2)];
    return ReducedCompare(a, b);
  };
  std::vector<std::pair<int, int64_t>> out;
  RunSetMerge(in, [&](int side, int64_t row) { out.push_back({side, row}); });
  return out;
}

TEST(SetMerge, OperationsGiveTheMultisetResults) {
  std::mt19937 rng(7);
  for (int round = 0; round < 500; ++round) {
    // Every fifth round has an empty first input: UNION must still give the second's first row.
    std::vector<Key> left = round % 5 == 0 ? std::vector<Key>{} : RandomSortedKeys(rng, 8, 5, 15);
    std::vector<Key> right = RandomSortedKeys(rng, 8, 5, 15);
    const std::multiset<Key> l(left.begin(), left.end()), r(right.begin(), right.end());
    // Turns emitted positions back into keys: which of several equal rows was given does not
    // matter, but how many were given does.
    auto values = [&](const std::vector<std::pair<int, int64_t>>& rows) {
      std::multiset<Key> out;
      for (auto [side, row] : rows) out.insert((side == 0 ? left : right)[static_cast<size_t>(row)]);
      return out;
    };
    std::multiset<Key> unionAll = l, unionDistinct, intersect, except;
    unionAll.insert(r.begin(), r.end());
    // The count test keeps one of each key, NULL included, although the container would hold
    // repeats.
    for (const Key& k : unionAll)
      if (!unionDistinct.count(k)) unionDistinct.insert(k);
    // Each left row is decided on its own by whether its key occurs on the right, so repeats on
    // the left stay: {2, 2, 3} with {2} gives {2, 2} for INTERSECT and {3} for EXCEPT.
    for (const Key& k : l) (r.count(k) ? intersect : except).insert(k);

    const auto all = Merge(TKMRSetKind::Union, true, left, right);
    EXPECT_EQ(values(all), unionAll) << round;
    // UNION ALL: every left row first, in order, then every right row.
    for (size_t i = 0; i < all.size(); ++i)
      EXPECT_EQ(all[i], (i < left.size() ? std::pair<int, int64_t>{0, static_cast<int64_t>(i)}
                                         : std::pair<int, int64_t>{1, static_cast<int64_t>(i - left.size())}));
    EXPECT_EQ(values(Merge(TKMRSetKind::Union, false, left, right)), unionDistinct) << round;
    EXPECT_EQ(values(Merge(TKMRSetKind::Intersect, false, left, right)), intersect) << round;
    // Asking for all rows changes nothing for INTERSECT: the same model result is expected as
    // without it.
    EXPECT_EQ(values(Merge(TKMRSetKind::Intersect, true, left, right)), intersect) << round;
    EXPECT_EQ(values(Merge(TKMRSetKind::Except, false, left, right)), except) << round;
  }
}

TEST(RowRange, TopCountStartIsASliceOfTheRowsPassingTheCondition) {
  std::mt19937 rng(5);
  for (int round = 0; round < 400; ++round) {
    const int rows = std::uniform_int_distribution<int>(0, 30)(rng);
    // A count of -1 stands for no limit, and 0 must give no rows.
    const int count = std::uniform_int_distribution<int>(-1, 12)(rng);
    const int start = std::uniform_int_distribution<int>(-1, 12)(rng);
    const int modulus = std::uniform_int_distribution<int>(1, 3)(rng);
    auto passes = [&](int row) { return row % modulus == 0; };
    // The input keeps what its own range allows of the rows passing its condition; TOP then
    // takes its range of those.
    const TKMRRowRange top(start, count);
    // The child's range only limits how many rows are read; skipping the rows before the start is
    // left to the walk over its output, or they would be skipped twice.
    TKMRRowRange child = top.ForChild();
    std::vector<int> input;
    // The condition is tested before Take, so a row that fails it uses up none of the range. Full
    // ends the scan early.
    for (int row = 0; row < rows && !child.Full(); ++row)
      if (passes(row) && child.Take()) input.push_back(row);
    // A copy, because Take moves the range on.
    TKMRRowRange topWalk = top;
    std::vector<int> output;
    for (int row : input)
      if (topWalk.Take()) output.push_back(row);

    std::vector<int> filtered;
    for (int row = 0; row < rows; ++row)
      if (passes(row)) filtered.push_back(row);
    // A start below 1 counts as 1, and positions are zero-based here: start 5 gives 4, start -1
    // gives 0. A start past the last row leaves the slice empty.
    const size_t from = static_cast<size_t>(std::max(start, 1) - 1);
    std::vector<int> expected;
    for (size_t i = from; i < filtered.size() && (count < 0 || expected.size() < static_cast<size_t>(count)); ++i)
      expected.push_back(filtered[i]);
    EXPECT_EQ(output, expected) << "rows " << rows << " TOP " << count << ", " << start;
  }
  // TOP 10, 5 gives the rows 5 to 14.
  TKMRRowRange top(5, 10);
  std::vector<int> kept;
  for (int row = 1; row <= 30; ++row)
    if (top.Take()) kept.push_back(row);
  EXPECT_EQ(kept.front(), 5);
  EXPECT_EQ(kept.back(), 14);
  // The child must also supply the four rows that are skipped: 4 + 10 = 14.
  EXPECT_EQ(top.ForChild().RowLimit(), 14);
}

}  // namespace
