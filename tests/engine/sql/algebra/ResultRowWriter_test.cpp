// Rows ordered in memory while they are written to a temporary result table: posted in the
// ordering when they all fit the memory bound, else posted as written (the table's index then
// orders them), with nothing lost either way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/algebra/KMRResultRowWriter.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/data/Field.h"
#include "tests/engine/sql/support/SQLFileTest.h"

namespace {

class ResultRowWriter : public SQLFileTest {
 protected:
  // The rows a temporary table holds, in its own order, after writing values (NULL for < 0)
  // ordered in memory within maxHeldBytes (descending or not); inOrder answers PostedInOrder.
  static std::vector<std::string> Written(const std::vector<int>& values, int64_t maxHeldBytes, bool& inOrder,
                                          bool descending = false) {
    TKMRTable table;
    table.SetTemporary(true);
    table.SetTableName("TEMPORARY_TABLE_WRITER");
    TKMRAdvFieldDef& def = table.AdvFieldDefs.Add();
    def.Name = "v";
    def.AdvancedType = aftInteger;
    TKMRAdvFieldDef& seq = table.AdvFieldDefs.Add();
    seq.Name = "n";
    seq.AdvancedType = aftInteger;
    table.CreateTable();
    table.Open();
    {
      TKMRResultRowWriter writer(table);
      EXPECT_TRUE(writer.SortAll({0}, {descending}, maxHeldBytes));
      TKMRVariant value;
      for (size_t i = 0; i < values.size(); ++i) {
        writer.Begin();
        value.Clear(bftInteger);
        if (values[i] >= 0) value.SetAsInteger(values[i]);
        writer.Set(0, value);
        value.SetAsInteger(static_cast<int32_t>(i));
        writer.Set(1, value);
        writer.Post();
      }
      writer.Finish();
      inOrder = writer.PostedInOrder();
    }
    std::vector<std::string> rows;
    for (table.First(); !table.Eof(); table.Next())
      rows.push_back(table.Fields()[0].AsString() + "/" + table.Fields()[1].AsString());
    table.Close();
    table.DeleteTable();
    return rows;
  }
};

TEST_F(ResultRowWriter, RowsComeInTheOrderingOrAsWrittenPastTheBound) {
  const std::vector<int> values = {5, -1, 2, 5, 0, -1, 2};
  bool inOrder = false;
  EXPECT_EQ(Written(values, TKMRResultRowWriter::kMaxHeldBytes, inOrder),
            (std::vector<std::string>{"/1", "/5", "0/4", "2/2", "2/6", "5/0", "5/3"}));
  EXPECT_TRUE(inOrder);
  // A bound a few rows exceed: every row is posted as it was written.
  EXPECT_EQ(Written(values, 200, inOrder),
            (std::vector<std::string>{"5/0", "/1", "2/2", "5/3", "0/4", "/5", "2/6"}));
  EXPECT_FALSE(inOrder);
  EXPECT_EQ(Written({}, TKMRResultRowWriter::kMaxHeldBytes, inOrder), std::vector<std::string>{});
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(TemporaryTables(), std::vector<std::string>{});
}

// A few rows are ordered by their values alone, more by a sorter given the keys of the rows held
// before it: either way NULL comes first (last descending) and equal values keep the order written.
TEST_F(ResultRowWriter, FewAndManyRowsComeInTheSameOrdering) {
  struct Case {
    std::vector<int> values;
    bool descending;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {{3, 3, -1, 1}, true, {"3/0", "3/1", "1/3", "/2"}},
      {{7}, false, {"7/0"}},
      // Eight rows, then one more: the ninth brings the sorter.
      {{4, 2, 4, -1, 1, 2, 0, 3}, false, {"/3", "0/6", "1/4", "2/1", "2/5", "3/7", "4/0", "4/2"}},
      {{4, 2, 4, -1, 1, 2, 0, 3, 2}, false, {"/3", "0/6", "1/4", "2/1", "2/5", "2/8", "3/7", "4/0", "4/2"}},
      {{4, 2, 4, -1, 1, 2, 0, 3, 2, -1, 9, 4},
       true,
       {"9/10", "4/0", "4/2", "4/11", "3/7", "2/1", "2/5", "2/8", "1/4", "0/6", "/3", "/9"}},
  };
  for (const Case& c : cases) {
    bool inOrder = false;
    EXPECT_EQ(Written(c.values, TKMRResultRowWriter::kMaxHeldBytes, inOrder, c.descending), c.rows)
        << c.values.size() << " rows";
    EXPECT_TRUE(inOrder);
  }
  EXPECT_EQ(TemporaryTables(), std::vector<std::string>{});
}

}  // namespace
