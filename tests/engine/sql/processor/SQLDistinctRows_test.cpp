// DISTINCT over rows that come in no order gives each distinct row once, where it first came
// (NULL equal to NULL, texts case-sensitive), whether its columns are read straight from the
// table's records (whole numbers, texts, floats, dates, one to three columns) or computed; and
// grouping on whole numbers over many groups whose aggregates are read from the records gives the
// totals of a model.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "tests/engine/sql/support/SQLFileTest.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int kRows = 3000;
const char* const kNames[] = {"ana", "Ana", "\xC1ngel", "angel", "zeta", "Zeta", "\xD1u", "nu"};

// Row i's values, NULL as nullopt.
std::optional<int> K(int i) { return i % 11 == 4 ? std::nullopt : std::optional<int>((i * 7919) % 1500 - 700); }
std::optional<int> G(int i) { return i % 7 == 3 ? std::nullopt : std::optional<int>((i * 37) % 5 - 2); }
std::optional<std::string> Name(int i) {
  return i % 5 == 2 ? std::nullopt : std::optional<std::string>(kNames[(i * 11) % 8]);
}
std::optional<double> F(int i) { return i % 9 == 4 ? std::nullopt : std::optional<double>(((i * 13) % 17) / 4.0 - 2); }

std::string Text(const std::optional<int>& v) { return v ? std::to_string(*v) : std::string(); }
std::string Text(const std::optional<std::string>& v) { return v ? *v : std::string(); }

class SQLDistinctRows : public SQLFileTest {
 protected:
  void SetUp() override {
    SQLFileTest::SetUp();
    TKMRTable t;
    CreateRowsTable(t);
    for (int i = 0; i < kRows; ++i) {
      t.Append();
      if (K(i)) t.FieldByName("k").SetAsInteger(*K(i));
      if (G(i)) t.FieldByName("g").SetAsInteger(*G(i));
      if (Name(i)) t.FieldByName("nomb").SetAsString(*Name(i));
      if (F(i)) t.FieldByName("f").SetAsFloat(*F(i));
      t.Post();
    }
  }

  // The rows of text as lines of each row's distinct key, in the order the keys first come.
  template <typename Key>
  static Lines FirstOfEach(Key (*key)(int), std::string (*line)(const Key&)) {
    std::set<Key> seen;
    Lines lines;
    for (int i = 0; i < kRows; ++i)
      if (seen.insert(key(i)).second) lines.push_back(line(key(i)));
    return lines;
  }
};

TEST_F(SQLDistinctRows, EachRowOnceWhereItFirstCame) {
  using KG = std::tuple<std::optional<int>, std::optional<int>>;
  using NG = std::tuple<std::optional<std::string>, std::optional<int>>;
  using GKN = std::tuple<std::optional<int>, std::optional<int>, std::optional<std::string>>;
  const Lines byK = FirstOfEach<std::optional<int>>(K, [](const std::optional<int>& k) { return Text(k); });
  const Lines byKG =
      FirstOfEach<KG>([](int i) { return KG{K(i) ? std::optional<int>(*K(i) % 10) : std::nullopt, G(i)}; },
                      [](const KG& r) { return Text(std::get<0>(r)) + "|" + Text(std::get<1>(r)); });
  const Lines byName =
      FirstOfEach<std::optional<std::string>>(Name, [](const std::optional<std::string>& n) { return Text(n); });
  const Lines byNameG = FirstOfEach<NG>([](int i) { return NG{Name(i), G(i)}; },
                                        [](const NG& r) { return Text(std::get<0>(r)) + "|" + Text(std::get<1>(r)); });
  const Lines byGKN =
      FirstOfEach<GKN>([](int i) { return GKN{G(i), K(i) ? std::optional<int>(*K(i) % 3) : std::nullopt, Name(i)}; },
                       [](const GKN& r) {
                         return Text(std::get<0>(r)) + "|" + Text(std::get<1>(r)) + "|" + Text(std::get<2>(r));
                       });
  EXPECT_EQ(Rows("SELECT DISTINCT k FROM filas"), byK);
  EXPECT_EQ(byK.size(), 1501u);
  // Computed columns are read as values, not from the records.
  EXPECT_EQ(Rows("SELECT DISTINCT k - 0 FROM filas"), byK);
  EXPECT_EQ(Rows("SELECT DISTINCT k - k / 10 * 10, g FROM filas"), byKG);
  EXPECT_EQ(Rows("SELECT DISTINCT nomb FROM filas"), byName);
  EXPECT_EQ(Rows("SELECT DISTINCT nomb, g FROM filas"), byNameG);
  EXPECT_EQ(Rows("SELECT DISTINCT g, k - k / 3 * 3, nomb FROM filas"), byGKN);
  // Floats: every distinct value once.
  const Lines floats = Rows("SELECT DISTINCT f FROM filas");
  EXPECT_EQ(floats.size(), 18u);
  EXPECT_EQ(std::set<std::string>(floats.begin(), floats.end()).size(), floats.size());
  EXPECT_EQ(TemporaryTables(), Lines{});
}

TEST_F(SQLDistinctRows, ManyWholeNumberGroupsMatchAModel) {
  struct Totals {
    int count = 0, counted = 0;
    int64_t sum = 0;
  };
  std::map<std::optional<int>, Totals> byK;
  for (int i = 0; i < kRows; ++i) {
    Totals& t = byK[K(i)];
    ++t.count;
    if (G(i)) {
      ++t.counted;
      t.sum += *G(i);
    }
  }
  Lines expected;
  for (const auto& [k, t] : byK)
    expected.push_back(Text(k) + "|" + std::to_string(t.count) + "|" + std::to_string(t.counted) + "|" +
                       (t.counted ? std::to_string(t.sum) : std::string()));
  EXPECT_EQ(Rows("SELECT k, COUNT(*), COUNT(g), SUM(g) FROM filas GROUP BY k"), expected);
  // Averages of floats as grouping over the ordered input gives them (a subquery in HAVING keeps
  // to that).
  const std::string text = "SELECT k, COUNT(*), AVG(f), SUM(g), AVG(g) FROM filas GROUP BY k";
  const Lines rows = Rows(text);
  EXPECT_EQ(rows.size(), byK.size());
  EXPECT_EQ(rows, Rows(text + " HAVING COUNT(*) > (SELECT MIN(k) - 1000 FROM filas)"));
  EXPECT_EQ(TemporaryTables(), Lines{});
}

}  // namespace
