// The in-memory row order of ORDER BY against a stable sort by the engine's value comparison
// (NULL lowest, descending reversed, ties in arrival order), on seeded rows of whole numbers of
// each width, dates, floats and texts with case, accents and NULLs, one to three key columns and
// twelve, added as drawn, already in the order and in the order but for one row; and a
// whole-number column that is given a value of another width.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/algebra/KMRRowSorter.h"
#include "engine/values/variant/KMRVariant.h"

namespace {

using Row = std::vector<std::unique_ptr<TKMRVariant>>;

// A value of kind k for a random draw: few distinct values, so that ties are many.
std::unique_ptr<TKMRVariant> Value(int kind, std::mt19937& random) {
  auto v = std::make_unique<TKMRVariant>();
  const int draw = static_cast<int>(random() % 9);
  if (draw == 0) {
    const TKMRBaseFieldType types[] = {bftSmallInt, bftInteger, bftLargeInt, bftCardinal, bftDate, bftFloat, bftString};
    v->Clear(types[kind]);
    return v;
  }
  const int n = static_cast<int>(random() % 41) - 20;
  static const char* const texts[] = {"ana", "Ana", "\xC1ngel", "angel", "zeta", "Zeta", "\xD1u", "nu", "b", "a b"};
  switch (kind) {
    case 0: v->SetAsSmallInt(static_cast<int16_t>(n * 1000)); break;
    case 1: v->SetAsInteger(n * 100000); break;
    case 2: v->SetAsLargeInt(static_cast<int64_t>(n) << 40); break;
    case 3: v->SetAsCardinal(static_cast<uint32_t>(n + 20) * 200000000u); break;
    case 4: v->SetAsDateDay(730000 + n); break;
    case 5: v->SetAsFloat(n == 0 ? -0.0 : n / 4.0); break;
    default: v->SetAsString(texts[static_cast<size_t>(n + 20) % 10]); break;
  }
  return v;
}

TEST(RowSorter, OrdersAsAStableSortByTheValueComparison) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 300; ++round) {
    // Past 64 bits of ranks (the last rounds' twelve columns) rows are compared column by column.
    const size_t columns = round < 280 ? 1 + random() % 3 : 12;
    std::vector<int> kinds;
    std::vector<bool> descending;
    for (size_t c = 0; c < columns; ++c) {
      kinds.push_back(static_cast<int>(random() % 7));
      descending.push_back(random() % 2 == 0);
    }
    const size_t count = random() % 200;
    std::vector<Row> rows(count);
    for (Row& row : rows)
      for (size_t c = 0; c < columns; ++c) row.push_back(Value(kinds[c], random));
    const auto before = [&](uint32_t a, uint32_t b) {
      for (size_t c = 0; c < columns; ++c) {
        const TKMRCompareResult r = rows[a][c]->Compare(*rows[b][c], false, false, false);
        if (r != crEqual) return descending[c] ? r == crGreater : r == crLess;
      }
      return false;
    };
    // The rows added in the sequence given: the order is a stable sort of the sequence.
    const auto check = [&](const std::vector<uint32_t>& sequence, const char* what) {
      TKMRRowSorter sorter(descending);
      for (uint32_t r : sequence) {
        std::vector<const TKMRVariant*> keys;
        for (const auto& value : rows[r]) keys.push_back(value.get());
        sorter.Add(keys);
      }
      ASSERT_EQ(sorter.Rows(), sequence.size());
      std::vector<uint32_t> expected(sequence.size());
      std::iota(expected.begin(), expected.end(), 0u);
      std::stable_sort(expected.begin(), expected.end(),
                       [&](uint32_t a, uint32_t b) { return before(sequence[a], sequence[b]); });
      ASSERT_EQ(sorter.Order(), expected) << "round " << round << ", " << what;
    };
    std::vector<uint32_t> arrival(count);
    std::iota(arrival.begin(), arrival.end(), 0u);
    check(arrival, "as drawn");
    // Already in the order (ties in arrival order), and so but for one row moved to the end.
    std::vector<uint32_t> sorted = arrival;
    std::stable_sort(sorted.begin(), sorted.end(), before);
    check(sorted, "in order");
    if (count > 1) {
      std::rotate(sorted.begin(), sorted.begin() + 1, sorted.end());
      check(sorted, "in order but the first row last");
    }
  }
}

TEST(RowSorter, AWholeNumberColumnGivenAnotherWidthIsOrderedByComparison) {
  TKMRVariant a, b, c, d;
  a.SetAsInteger(7);
  b.SetAsInteger(-3);
  c.SetAsLargeInt(5);
  d.Clear(bftInteger);
  TKMRRowSorter sorter({false});
  for (const TKMRVariant* v : {&a, &b, &c, &d, &b}) sorter.Add({v});
  EXPECT_EQ(sorter.Order(), (std::vector<uint32_t>{3, 1, 4, 2, 0}));
}

}  // namespace
