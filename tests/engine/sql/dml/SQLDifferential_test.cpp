// Row changes checked against SQLite: seeded random INSERT (values and SELECT), UPDATE and DELETE
// statements on the same table in both, autocommit and in transactions that end in COMMIT or
// ROLLBACK; after every statement both report the same rows affected and hold the same rows.
//
// Each text runs on SQLite as SQLiteText rewrites it (its rules are the documented dialect
// differences); the texts are never empty (an empty text is stored as NULL here).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>

#include "platform/rtl/Format.h"
#include "tests/engine/sql/support/SQLFileTest.h"
#include "tests/engine/sql/support/SQLiteDialect.h"

namespace {

class SQLDifferential : public SQLFileTest {
 protected:
  void SetUp() override {
    SQLFileTest::SetUp();
    ASSERT_EQ(sqlite3_open(":memory:", &lite_), SQLITE_OK);
    Both("CREATE TABLE t (k INTEGER, a INTEGER, s VARCHAR(10))");
  }
  void TearDown() override {
    sqlite3_close(lite_);
    SQLFileTest::TearDown();
  }
  void Both(const std::string& ours) {
    const int64_t a = Exec(ours);
    const int64_t b = SQLiteExec(lite_, SQLiteText(ours));
    if (ours.rfind("INSERT", 0) == 0 || ours.rfind("UPDATE", 0) == 0 || ours.rfind("DELETE", 0) == 0) {
      EXPECT_EQ(a, b) << ours;
    }
  }
  std::vector<std::string> OurRows() { return Rows("SELECT k, a, s FROM t ORDER BY k"); }
  std::vector<std::string> TheirRows() { return SQLiteRows(lite_, "SELECT k, a, s FROM t ORDER BY k"); }

  sqlite3* lite_ = nullptr;
};

TEST_F(SQLDifferential, RandomStatementsAgreeWithSQLite) {
  std::mt19937 random(20260);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  const char* texts[] = {"'uno'", "'dos'", "'tres'", "NULL"};
  int32_t nextKey = 1;
  int32_t copies = 0;
  for (int step = 0; step < 120; ++step) {
    std::string text;
    switch (pick(7)) {
      case 0:
      case 1: {
        text = "INSERT INTO t VALUES ";
        for (int r = 0, rows = 1 + pick(3); r < rows; ++r)
          text += rtl::Format("%s(%d, %d, %s)", {std::string(r ? ", " : ""), nextKey++, pick(20), std::string(texts[pick(4)])});
        break;
      }
      case 2:
        if (copies++ > 3) continue;
        text = rtl::Format("INSERT INTO t (k, a) SELECT k + %d, a FROM t WHERE a < %d", {1000 * copies, pick(20)});
        break;
      case 3: text = rtl::Format("UPDATE t SET a = a + 1, s = %s WHERE a > %d", {std::string(texts[pick(4)]), pick(20)}); break;
      case 4: text = rtl::Format("UPDATE t SET a = k, s = 'k' WHERE k = %d", {pick(nextKey + 1)}); break;
      case 5: text = rtl::Format("DELETE FROM t WHERE a >= %d AND s = %s", {pick(20), std::string(texts[pick(3)])}); break;
      default: text = rtl::Format("DELETE FROM t WHERE k = %d", {pick(nextKey + 1)}); break;
    }
    // Some statements run in a transaction that ends either way.
    const int frame = pick(5);
    if (frame == 0) Both("START TRANSACTION");
    Both(text);
    if (frame == 0) Both(pick(2) ? "COMMIT" : "ROLLBACK");
    ASSERT_EQ(OurRows(), TheirRows()) << "after " << text;
  }
  EXPECT_FALSE(OurRows().empty());
}

}  // namespace
