// An ordered copy (a result that is not live) gives its rows in exactly the order an index of the
// base table on the same columns gives them, as a live result on one table shows them through a
// temporary index: whole numbers, floats, dates and texts (case, accents), NULLs, descending
// columns, many ties (kept in the order the rows were read), one to three columns; and a GROUP BY
// and a DISTINCT over the same rows keep the order of their groups.
#include <gtest/gtest.h>

#include <string>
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
    t.SetDatabaseName("BDID");
    t.SetTableName("filas");
    t.FieldDefs().Add("k", db::ftInteger);
    t.FieldDefs().Add("g", db::ftSmallint);
    t.FieldDefs().Add("nomb", db::ftString, 12);
    t.FieldDefs().Add("f", db::ftFloat);
    t.FieldDefs().Add("d", db::ftDate);
    t.FieldDefs().Add("big", db::ftLargeint);
    t.CreateTable();
    t.Open();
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
