// Statements that change many rows (INSERT ... SELECT, UPDATE and DELETE with a condition) change
// them straight through the table's cursor: they must give what the same statements give when
// every row goes through the table component, the way every row went before. Each statement runs
// both ways on the same fresh tables, outside and inside a transaction: the same rows affected,
// the same error (code and message), the same file afterwards (every row, BLOB and memo value and
// index), and the same AUTOINC value for the next row.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/dml/KMRDirectRowChanges.h"
#include "engine/storage/file/KMRRetry.h"
#include "tests/engine/sql/components/support/PupilTable.h"
#include "tests/engine/sql/support/SQLErrorCode.h"
#include "tests/engine/sql/support/SQLFileTest.h"

namespace {

using Lines = std::vector<std::string>;

// What one run of a statement left.
struct Outcome {
  int64_t affected = -1;
  int32_t error = 0;
  std::string message;
  Lines afterStatement;  // the file after the statement
  Lines afterNextRow;    // then after one more row (its AUTOINC value), or after the rollback
};

class SQLBulkRowChanges : public SQLFileTest {
 protected:
  void SetUp() override {
    SQLFileTest::SetUp();
    // The pauses between an UPDATE's attempts are not slept.
    previousSleep_ = SetStorageSleepHook([](int32_t) {});
  }
  void TearDown() override {
    TKMRDirectRowChanges::SetRowByRowOnly(false);
    SetStorageSleepHook(previousSleep_);
    SQLFileTest::TearDown();
  }

  // Source rows: a value too long for the target's text, one too large for its SMALLINT, NULLs.
  void CreateTables() {
    Exec("CREATE TABLE src (k INTEGER, s SMALLINT, v VARCHAR(12), f FLOAT, big LARGEINT, m MEMO)");
    Exec("INSERT INTO src VALUES (1, 10, 'uno', 1.5, 1, 'memo uno'), (2, 20, 'dos', 2.5, 2, NULL), "
         "(3, 30, 'tres', NULL, 3, 'memo tres'), (4, NULL, 'cuatro largo', 4.25, 4, 'm4'), "
         "(5, 50, NULL, 5, 100000, 'm5'), (6, 60, 'seis', 6, 6, 'm6'), (7, 70, 'siete', 7, -7, 'm7'), "
         "(8, 80, 'ocho', 8, 8, 'm8')");
    // Two indexes, one unique; a required field, a default, a memo and an AUTOINC counter.
    Exec("CREATE TABLE dst (k INTEGER NOT NULL, s SMALLINT, v VARCHAR(4) DEFAULT 'nada', f FLOAT, m MEMO, "
         "id AUTOINC, UNIQUE INDEX dk (k), INDEX dv (v, s))");
    Exec("INSERT INTO dst (k, s, v, f, m) VALUES (100, 1, 'a', 0.5, 'ma'), (101, 2, 'b', NULL, NULL), "
         "(102, 3, 'c', 1, 'mc'), (103, 4, NULL, 2, 'md'), (104, 5, 'e', 3, 'me'), (105, 6, 'f', 4, NULL), "
         "(106, 7, 'g', 5, 'mg'), (107, 8, 'h', 6, 'mh')");
  }

  Outcome RunOnce(const std::string& text, bool inTransaction) {
    CreateTables();
    Outcome o;
    if (inTransaction) database_->StartTransaction();
    o.error = ErrorCodeOf([&] { o.affected = Exec(text); }, &o.message);
    o.afterStatement = comptest::DumpDatabase("BDID");
    if (inTransaction) database_->Rollback();
    else Exec("INSERT INTO dst (k) VALUES (999)");
    o.afterNextRow = comptest::DumpDatabase("BDID");
    Exec("DROP TABLE dst");
    Exec("DROP TABLE src");
    return o;
  }

  std::function<void(int32_t)> previousSleep_;
};

TEST_F(SQLBulkRowChanges, EveryStatementGivesWhatTheRowByRowWayGives) {
  struct Case {
    const char* text;
    int64_t affected;  // outside a transaction; -1 when the statement fails
  };
  const Case cases[] = {
      // Without a column list the values fill the first fields; the rest take their defaults.
      {"INSERT INTO dst SELECT k, s, v, f FROM src", 8},
      {"INSERT INTO dst (k, v, s, f) SELECT k + 10, v, big, s FROM src WHERE big < 1000", 7},
      {"INSERT INTO dst (k, v) SELECT k, 'x' + v FROM src WHERE v IS NOT NULL", 7},
      // Memo values are copied (read through the result's fields).
      {"INSERT INTO dst (k, m, v) SELECT k, m, v FROM src", 8},
      // Rows stored straight and rows stored through the fields in turn: text into a memo
      // field, NULL straight.
      {"INSERT INTO dst (k, m) SELECT k, v FROM src", 8},
      // Part way: a value too large for SMALLINT, a unique key twice, a required field left NULL.
      {"INSERT INTO dst (k, s) SELECT k + 10, big FROM src", -1},
      {"INSERT INTO dst (k, v) SELECT k + 98, v FROM src", -1},
      {"INSERT INTO dst (s, v) SELECT s, v FROM src", -1},
      {"INSERT INTO dst (k, s) SELECT k, 'siete' FROM src", -1},
      // Plain fields of another table, read row by row as they are stored: a projection in
      // another order, a condition the table's cursor tests, failures part way.
      {"INSERT INTO dst (v, k) SELECT v, k FROM src WHERE s >= 20", 6},
      {"INSERT INTO dst (k, v, s) SELECT k, v, s FROM src WHERE k > 2 AND v <> 'seis'", 5},
      {"INSERT INTO dst (k, s) SELECT k, big FROM src", -1},
      {"INSERT INTO dst (k, v) SELECT s, v FROM src", -1},
      // Copied first: a subquery reading the target, an ordering, the target itself (any case).
      {"INSERT INTO dst (k, v) SELECT k, v FROM src WHERE k NOT IN (SELECT k FROM dst)", 8},
      {"INSERT INTO dst (k, v) SELECT k, v FROM src ORDER BY v DESC", 8},
      {"INSERT INTO SRC (k, v) SELECT k, v FROM src", 8},
      // Indexed fields changed, NULLs, memo values set and cleared.
      {"UPDATE dst SET s = s + 1, v = 'u' WHERE k > 101", 6},
      {"UPDATE dst SET f = NULL, v = NULL WHERE k > 100", 7},
      {"UPDATE dst SET m = 'nuevo', s = 9 WHERE k < 104", 4},
      {"UPDATE dst SET m = NULL WHERE k >= 102", 6},
      // A floating-point value into a SMALLINT field through the field, NULL straight.
      {"UPDATE dst SET s = f WHERE k > 100", 7},
      {"UPDATE dst SET s = (k - 100) * 10000 WHERE k >= 100", -1},
      {"UPDATE dst SET k = 105 WHERE k > 101", -1},
      {"UPDATE dst SET k = NULL WHERE k > 104", -1},
      {"DELETE FROM dst WHERE s > 2", 6},
      {"DELETE FROM dst WHERE k <> 103 AND m IS NOT NULL", 5},
      // Rows an index answers: a point, a range with a condition it leaves to each row, a leading
      // column of a two-column index, none.
      {"DELETE FROM dst WHERE k = 103", 1},
      {"UPDATE dst SET v = 'p' WHERE k = 102 AND s = 3", 1},
      {"UPDATE dst SET s = s + 100, m = 'r' WHERE k BETWEEN 101 AND 105 AND f IS NOT NULL", 4},
      {"DELETE FROM dst WHERE k >= 102 AND k < 106 AND s <> 5", 3},
      {"DELETE FROM dst WHERE v = 'c'", 1},
      {"UPDATE dst SET f = 9 WHERE k = 100 AND s = 9", 0},
      // The indexed field itself, the rows moving further into the range or out of it: each is
      // changed once.
      {"UPDATE dst SET k = k + 10 WHERE k >= 104", 4},
      {"UPDATE dst SET k = k - 10 WHERE k > 101 AND k < 107 AND s <> 4", 4},
      {"UPDATE dst SET v = 'h' + v WHERE v >= 'b' AND v <= 'f'", 4},
  };
  for (const Case& c : cases) {
    for (const bool inTransaction : {false, true}) {
      SCOPED_TRACE(std::string(c.text) + (inTransaction ? " (in a transaction)" : ""));
      TKMRDirectRowChanges::SetRowByRowOnly(true);
      const Outcome rowByRow = RunOnce(c.text, inTransaction);
      TKMRDirectRowChanges::SetRowByRowOnly(false);
      const Outcome direct = RunOnce(c.text, inTransaction);
      EXPECT_EQ(direct.affected, rowByRow.affected);
      EXPECT_EQ(direct.error, rowByRow.error);
      EXPECT_EQ(direct.message, rowByRow.message);
      // (Compared whole: a difference would print every line.)
      EXPECT_TRUE(direct.afterStatement == rowByRow.afterStatement);
      EXPECT_TRUE(direct.afterNextRow == rowByRow.afterNextRow);
      if (!inTransaction) {
        EXPECT_EQ(direct.affected, c.affected);
        EXPECT_EQ(direct.error != 0, c.affected < 0);
      }
    }
  }
}

}  // namespace
