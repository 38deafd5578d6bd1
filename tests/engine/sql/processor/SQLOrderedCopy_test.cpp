// An ordered copy (a result that is not live) gives its rows in exactly the order an index of the
// base table on the same columns gives them, as a live result on one table shows them through a
// temporary index: whole numbers, floats, dates and texts (case, accents), NULLs, descending
// columns, many ties (kept in the order the rows were read), one to three columns; a GROUP BY
// and a DISTINCT over the same rows keep the order of their groups; and grouping on whole
// numbers, by few groups or by many, gives the groups of a model in their values' order, and on
// any values the groups of the ordered input.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/sql/components/KMRQuery.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "tests/engine/sql/support/SQLFileTest.h"

namespace {

using Lines = std::vector<std::string>;

class SQLOrderedCopy : public SQLFileTest {
 protected:
  void SetUp() override {
    SQLFileTest::SetUp();
    TKMRTable t;
    CreateRowsTable(t, [](TKMRTable& table) {
      table.FieldDefs().Add("d", db::ftDate);
      table.FieldDefs().Add("big", db::ftLargeint);
      table.FieldDefs().Add("m", db::ftMemo);
    });
    const char* names[] = {"ana", "Ana", "\xC1ngel", "angel", "zeta", "Zeta", "\xD1u", "nu"};
    for (int k = 0; k < 400; ++k) {
      t.Append();
      // Rows not in the order of k, few values, many ties, some NULL.
      t.FieldByName("k").SetAsInteger((k * 151) % 400 - 200);
      if (k % 7 != 3) t.FieldByName("g").SetAsInteger((k * 37) % 5 - 2);
      if (k % 5 != 2) t.FieldByName("nomb").SetAsString(names[(k * 11) % 8]);
      if (k % 9 != 4) t.FieldByName("f").SetAsFloat(((k * 13) % 17) / 4.0 - 2);
      if (k % 6 != 1) t.FieldByName("d").SetAsString("0" + std::to_string(1 + k % 9) + "/03/2024");
      if (k % 8 != 5) t.FieldByName("big").SetAsInteger(((k * 7) % 11 - 5) * 100000);
      if (k % 3 != 0) t.FieldByName("m").SetAsString("nota " + std::to_string(k % 13));
      t.Post();
    }
  }

  // The rows of the result of text, live or a copy, its fields joined by "|".
  static Lines QueryRows(const std::string& text, bool live) {
    TKMRQuery query;
    query.SetDatabaseName("BDID");
    query.RequestLive = live;
    query.SQL().Add(text);
    query.Open();
    EXPECT_EQ(query.ReadOnly(), !live) << text;
    Lines lines;
    for (query.First(); !query.Eof(); query.Next()) {
      std::string line;
      for (int32_t i = 0; i < query.FieldCount(); ++i) line += (i ? "|" : "") + query.Fields()[i].AsString();
      lines.push_back(line);
    }
    query.Close();
    return lines;
  }
  static Lines LiveRows(const std::string& text) { return QueryRows(text, true); }
  static Lines CopyRows(const std::string& text) { return QueryRows(text, false); }
};

TEST_F(SQLOrderedCopy, ACopyIsOrderedAsTheIndexOrdersTheTable) {
  const char* const orders[] = {
      "k", "k DESC", "g", "g DESC", "nomb", "nomb DESC", "f", "f DESC", "d", "d DESC", "big", "big DESC",
      "g, nomb", "nomb DESC, g", "g DESC, f, d", "d, nomb DESC, big", "big DESC, g DESC, k",
  };
  for (const char* order : orders) {
    SCOPED_TRACE(order);
    const std::string text = "SELECT k, g, nomb, f, d, big FROM filas ORDER BY " + std::string(order);
    const Lines copy = CopyRows(text);
    EXPECT_EQ(copy.size(), 400u);
    EXPECT_EQ(copy, LiveRows(text));
    // A condition and a projection change neither.
    const std::string filtered = "SELECT nomb, k, d FROM filas WHERE k <> 7 ORDER BY " + std::string(order);
    EXPECT_EQ(CopyRows(filtered), LiveRows(filtered));
  }
  EXPECT_EQ(TemporaryTables(), Lines{});
}

TEST_F(SQLOrderedCopy, WholeNumberGroupsMatchAModel) {
  // The rows as SetUp makes them: k, g (NULL as nullopt) and big.
  struct Totals {
    int count = 0;
    int64_t sum = 0;
    int minimum = 1 << 30, maximum = -(1 << 30);
  };
  using Key = std::tuple<std::optional<int>, std::optional<int64_t>>;
  std::map<Key, Totals> byBoth;
  std::map<std::optional<int>, Totals> byG;
  std::map<int, Totals> byK;
  for (int k = 0; k < 400; ++k) {
    const int kv = (k * 151) % 400 - 200;
    const std::optional<int> g = k % 7 != 3 ? std::optional<int>((k * 37) % 5 - 2) : std::nullopt;
    const std::optional<int64_t> big =
        k % 8 != 5 ? std::optional<int64_t>(((k * 7) % 11 - 5) * int64_t{100000}) : std::nullopt;
    for (Totals* t : {&byBoth[{g, big}], &byG[g], &byK[kv]}) {
      ++t->count;
      t->sum += kv;
      t->minimum = std::min(t->minimum, kv);
      t->maximum = std::max(t->maximum, kv);
    }
  }
  auto text = [](const auto& v) { return v ? std::to_string(*v) : std::string(); };
  auto totals = [](const Totals& t) {
    return std::to_string(t.count) + "|" + std::to_string(t.sum) + "|" + std::to_string(t.minimum) + "|" +
           std::to_string(t.maximum);
  };
  Lines expectG, expectBoth, expectK, expectHaving;
  for (const auto& [g, t] : byG) {
    expectG.push_back(text(g) + "|" + totals(t));
    if (t.count > 60) expectHaving.push_back(text(g) + "|" + totals(t));
  }
  for (const auto& [key, t] : byBoth) expectBoth.push_back(text(std::get<0>(key)) + "|" + text(std::get<1>(key)) + "|" + totals(t));
  for (const auto& [k, t] : byK) expectK.push_back(std::to_string(k) + "|" + totals(t));
  const std::string aggregates = "COUNT(*), SUM(k), MIN(k), MAX(k) FROM filas";
  EXPECT_EQ(CopyRows("SELECT g, " + aggregates + " GROUP BY g"), expectG);
  EXPECT_EQ(CopyRows("SELECT g, " + aggregates + " GROUP BY g HAVING COUNT(*) > 60"), expectHaving);
  EXPECT_EQ(CopyRows("SELECT g, big, " + aggregates + " GROUP BY g, big"), expectBoth);
  // More groups than are kept by their values: the ordered input is read instead.
  EXPECT_EQ(CopyRows("SELECT k, " + aggregates + " GROUP BY k"), expectK);
  // Every kind of aggregate, by few groups and by many, on whole numbers, floats and texts, as
  // grouping over the ordered input gives it (a subquery in HAVING keeps to that).
  const std::string all = "MIN(nomb), MAX(nomb), MIN(f), MAX(d), SUM(f), AVG(f), AVG(big), COUNT(nomb), "
                          "COUNT(DISTINCT nomb), SUM(DISTINCT g) FROM filas";
  const std::string ordered = " HAVING COUNT(*) > (SELECT MIN(k) - 1000 FROM filas)";
  for (const char* keys : {"g", "g, big", "k", "k, g", "d", "nomb", "nomb, g", "f", "g, f, nomb"}) {
    SCOPED_TRACE(keys);
    const std::string text = "SELECT " + std::string(keys) + ", " + all + " GROUP BY " + keys;
    // A memo the aggregates read is not held in memory: the input is then ordered in its table.
    const std::string memo = "SELECT " + std::string(keys) + ", COUNT(m), " + all + " GROUP BY " + keys;
    EXPECT_EQ(CopyRows(memo), CopyRows(memo + ordered));
    const Lines rows = CopyRows(text);
    EXPECT_FALSE(rows.empty());
    EXPECT_EQ(rows, CopyRows(text + ordered));
  }
  // Many groups whose aggregates are all COUNT, SUM or AVG keep only their values and totals;
  // also when a total leaves the plain numbers late in the input (k = -100 is the 301st row).
  for (const char* list : {"COUNT(*), SUM(k), AVG(f), COUNT(f), SUM(big), AVG(big), SUM(g), AVG(g)",
                           "SUM(CASE WHEN k = -100 THEN f ELSE k END), COUNT(g)"})
    for (const char* keys : {"k", "k, g", "g"}) {
      SCOPED_TRACE(std::string(keys) + ": " + list);
      const std::string text = "SELECT " + std::string(keys) + ", " + list + " FROM filas GROUP BY " + keys;
      const Lines rows = CopyRows(text);
      EXPECT_EQ(rows.size(), std::string(keys) == "g" ? 6u : 400u);
      EXPECT_EQ(rows, CopyRows(text + ordered));
    }
  EXPECT_EQ(TemporaryTables(), Lines{});
}

// An ordering the copy is not written in (a boolean column) is given by an index the result
// table gets after it is filled: its rows come in that ordering all the same, and the table goes
// with the statement.
TEST_F(SQLOrderedCopy, ACopyOrderedThroughAnIndexOfItsOwn) {
  TKMRTable flags;
  flags.SetDatabaseName("BDID");
  flags.SetTableName("marcas");
  flags.FieldDefs().Add("k", db::ftInteger);
  flags.FieldDefs().Add("b", db::ftBoolean);
  flags.CreateTable();
  flags.Open();
  for (int k = 0; k < 40; ++k) {
    flags.Append();
    flags.FieldByName("k").SetAsInteger((k * 7) % 40 - 20);
    flags.FieldByName("b").SetAsBoolean((k * 7) % 40 - 20 > 0);
    flags.Post();
  }
  flags.Close();
  Lines expected;
  for (int k = 1; k < 20; ++k) expected.push_back(std::to_string(k));
  for (int k = -20; k <= 0; ++k) expected.push_back(std::to_string(k));
  for (const char* text : {"SELECT k, b FROM marcas ORDER BY b DESC, k", "SELECT TOP 50 k, b FROM marcas ORDER BY 2 DESC, k"}) {
    SCOPED_TRACE(text);
    Lines ks;
    for (const std::string& line : CopyRows(text)) ks.push_back(line.substr(0, line.find('|')));
    EXPECT_EQ(ks, expected);
    EXPECT_EQ(TemporaryTables(), Lines{});
  }
}

TEST_F(SQLOrderedCopy, GroupsAndDistinctRowsComeInTheirKeysOrder) {
  // The groups' order is the order of their keys in the copy the grouping reads.
  const Lines groups = Rows("SELECT nomb, g, COUNT(*) FROM filas GROUP BY nomb, g");
  const Lines keys = Rows("SELECT DISTINCT nomb, g FROM filas ORDER BY nomb, g");
  ASSERT_EQ(groups.size(), keys.size());
  for (size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(groups[i].rfind(keys[i] + "|", 0), 0u) << groups[i];
  EXPECT_EQ(CopyRows("SELECT DISTINCT nomb FROM filas ORDER BY nomb DESC"),
            LiveRows("SELECT DISTINCT nomb FROM filas ORDER BY nomb DESC"));
  EXPECT_EQ(TemporaryTables(), Lines{});
}

}  // namespace
