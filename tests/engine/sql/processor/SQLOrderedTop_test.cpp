// TOP n over an ordering keeps only the rows that come first while it reads: its rows are exactly
// the first n rows the whole ordered result gives, ties (kept in the order the rows were read),
// NULLs, descending and text columns, computed columns and conditions included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "tests/engine/sql/support/SQLFileTest.h"

namespace {

class SQLOrderedTop : public SQLFileTest {
 protected:
  void SetUp() override {
    SQLFileTest::SetUp();
    TKMRTable t;
    CreateRowsTable(t);
    const char* names[] = {"ana", "Ana", "\xC1ngel", "zeta", "b", "Zeta"};
    for (int k = 0; k < 300; ++k) {
      t.Append();
      t.FieldByName("k").SetAsInteger(k);
      // Few values, many ties, some NULL.
      if (k % 7 != 3) t.FieldByName("g").SetAsInteger((k * 37) % 5);
      if (k % 5 != 2) t.FieldByName("nomb").SetAsString(names[(k * 11) % 6]);
      if (k % 9 != 4) t.FieldByName("f").SetAsFloat(((k * 13) % 17) / 4.0);
      t.Post();
    }
  }

  // The first n rows of the ordered statement without TOP.
  std::vector<std::string> FirstRows(const std::string& select, size_t n) {
    std::vector<std::string> rows = Rows(select);
    if (rows.size() > n) rows.resize(n);
    return rows;
  }
};

TEST_F(SQLOrderedTop, TopOfAnOrderingIsTheOrderingsFirstRows) {
  const char* const orders[] = {
      "g", "g DESC", "nomb", "nomb DESC", "g, nomb", "g DESC, f", "f", "f DESC, k DESC", "2", "d", "d DESC, k",
  };
  for (const char* order : orders) {
    for (size_t n : {0u, 1u, 7u, 60u, 299u, 300u, 400u}) {
      SCOPED_TRACE(std::string(order) + " / " + std::to_string(n));
      const std::string tail = " k, g, nomb, f, g * 2 + 1 AS d FROM filas WHERE k <> 150 ORDER BY " + std::string(order);
      EXPECT_EQ(Rows("SELECT TOP " + std::to_string(n) + tail), FirstRows("SELECT" + tail, n));
    }
  }
  // TOP n, m: rows m to m + n - 1 of the ordering.
  std::vector<std::string> all = Rows("SELECT k, g FROM filas ORDER BY g DESC");
  EXPECT_EQ(Rows("SELECT TOP 10, 5 k, g FROM filas ORDER BY g DESC"),
            std::vector<std::string>(all.begin() + 4, all.begin() + 14));
}

}  // namespace
