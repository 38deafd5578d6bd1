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
  // ordered in memory within maxHeldBytes; inOrder answers PostedInOrder.
  static std::vector<std::string> Written(const std::vector<int>& values, int64_t maxHeldBytes, bool& inOrder) {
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
      EXPECT_TRUE(writer.SortAll({0}, {false}, maxHeldBytes));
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

}  // namespace
