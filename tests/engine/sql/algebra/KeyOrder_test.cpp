// The shared sort core against a stable sort by the codes (NULL lowest, descending reversed, ties
// in row order): seeded columns of narrow and of extreme codes (0 and the highest, which leave no
// room for NULL below them), with and without NULLs. Column by column it always orders them; where
// the packed word cannot hold them it must refuse, never order wrongly.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "engine/sql/algebra/KMRKeyOrder.h"

namespace {

TEST(KeyOrder, OrdersAreTheStableOrderOfTheCodes) {
  std::mt19937_64 random(20261213);
  int packedRounds = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const size_t columnCount = 1 + random() % 3;
    const size_t rows = round % 50 == 0 ? random() % 2 : random() % 300;
    std::vector<std::vector<uint64_t>> codes(columnCount, std::vector<uint64_t>(rows));
    std::vector<std::vector<uint8_t>> nulls(columnCount, std::vector<uint8_t>(rows));
    std::vector<TKMRSortKeyColumn> columns(columnCount);
    for (size_t c = 0; c < columnCount; ++c) {
      const int shape = static_cast<int>(random() % 4);  // narrow, signed around 0, extremes, wide
      const bool withNulls = random() % 2 == 0;
      for (size_t r = 0; r < rows; ++r) {
        const int64_t small = static_cast<int64_t>(random() % 7) - 3;
        uint64_t code = shape == 0   ? 1000 + static_cast<uint64_t>(small + 3)
                        : shape == 1 ? SignedKeyCode(small)
                        : shape == 2 ? (small < 0 ? 0 : small > 0 ? ~uint64_t{0} : uint64_t{1} << 63)
                                     : random() >> (random() % 64);
        codes[c][r] = code;
        nulls[c][r] = withNulls && random() % 5 == 0 ? 1 : 0;
      }
      columns[c] = {codes[c].data(), withNulls ? nulls[c].data() : nullptr, random() % 2 == 0};
    }
    std::vector<uint32_t> expected(rows);
    std::iota(expected.begin(), expected.end(), 0u);
    std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
      for (size_t c = 0; c < columnCount; ++c) {
        const bool na = columns[c].Nulls != nullptr && nulls[c][a] != 0;
        const bool nb = columns[c].Nulls != nullptr && nulls[c][b] != 0;
        if (na != nb) return columns[c].Descending ? nb : na;
        if (na) continue;
        if (codes[c][a] != codes[c][b]) return columns[c].Descending ? codes[c][a] > codes[c][b] : codes[c][a] < codes[c][b];
      }
      return false;
    });
    std::vector<uint32_t> order;
    RadixKeyOrder(columns, rows, order);
    ASSERT_EQ(order, expected) << "column by column";
    order.clear();
    if (!PackedKeyOrder(columns, rows, order)) {
      EXPECT_TRUE(order.empty());
      continue;
    }
    ++packedRounds;
    ASSERT_EQ(order, expected);
  }
  EXPECT_GT(packedRounds, 100);
}

TEST(KeyOrder, RadixSortIsStableOnEveryByte) {
  std::mt19937_64 random(7);
  std::vector<std::pair<uint64_t, uint32_t>> items(5000);
  for (uint32_t i = 0; i < items.size(); ++i) items[i] = {(random() % 50) << ((random() % 8) * 8), i};
  auto expected = items;
  std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  KeyRadixSort(items, [](const std::pair<uint64_t, uint32_t>& p) { return p.first; });
  EXPECT_EQ(items, expected);
}

}  // namespace
