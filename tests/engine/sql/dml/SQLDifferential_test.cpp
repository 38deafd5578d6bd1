// Row changes checked against SQLite: seeded random INSERT (values and SELECT), UPDATE and DELETE
// statements on the same table in both, autocommit and in transactions that end in COMMIT or
// ROLLBACK; after every statement both report the same rows affected and hold the same rows.
// The table has a memo column (TEXT there) and a picture column (a BLOB there, its bytes bound as
// a parameter on both sides and compared byte for byte).
//
// The statements reach SQLite through the differential tests' one translation (ToSQLite).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>

#include "engine/values/lexer/KMRSQLParams.h"
#include "platform/rtl/Format.h"
#include "tests/engine/sql/support/SQLFileTest.h"
#include "tests/engine/sql/support/SQLiteMirror.h"

namespace {

class SQLDifferential : public SQLFileTest {
 protected:
  void SetUp() override {
    SQLFileTest::SetUp();
    Exec("CREATE TABLE t (k INTEGER, a INTEGER, s VARCHAR(10), m MEMO, p GRAPHIC)");
    lite_.Exec("CREATE TABLE t (k INTEGER, a INTEGER, s TEXT COLLATE es, m TEXT, p BLOB)");
  }
  // Runs the statement on both, the picture parameter ":p" (when given) bound on both.
  void Both(const std::string& ours, const std::string& picture = {}) {
    query_.Params.Clear();
    if (!picture.empty()) {
      TKMRSQLParam& param = query_.Params.AddParam();
      param.Name = "p";
      param.SetData(picture.data(), static_cast<int32_t>(picture.size()), true, bftBlob);
    }
    const int64_t a = Exec(ours);
    const int64_t b = picture.empty() ? lite_.Exec(ToSQLite(ours)) : lite_.Exec(ToSQLite(ours), {{"p", BlobCell(picture)}});
    if (ours.rfind("INSERT", 0) == 0 || ours.rfind("UPDATE", 0) == 0 || ours.rfind("DELETE", 0) == 0) {
      EXPECT_EQ(a, b) << ours;
    }
  }
  static constexpr const char* kDump = "SELECT k, a, s, m, p FROM t ORDER BY k";
  std::vector<SQLRow> OurRows() {
    Run(kDump);
    return ResultRows(*processor_);
  }
  std::vector<SQLRow> TheirRows() { return lite_.Rows(kDump); }

  SQLiteMirror lite_;
};

TEST_F(SQLDifferential, RandomStatementsAgreeWithSQLite) {
  std::mt19937 random(20260);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  const char* texts[] = {"'uno'", "'dos'", "'tres'", "NULL"};
  // Memo texts: long, with quotes and line ends, and NULL.
  const std::string memos[] = {"'" + std::string(700, 'm') + "'", "'linea ''uno''\tlinea dos'", "'corto'",
                               "NULL"};
  // Picture bytes: with zero bytes, every byte value, a few pages long.
  auto picture = [&](int n) {
    std::string bytes;
    for (int i = 0, size = 1 + pick(n); i < size; ++i) bytes += static_cast<char>((i * 131 + n) & 0xff);
    return bytes;
  };
  int32_t nextKey = 1;
  int32_t copies = 0;
  for (int step = 0; step < 120; ++step) {
    std::string text, bytes;
    switch (pick(9)) {
      case 0:
      case 1: {
        text = "INSERT INTO t (k, a, s) VALUES ";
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
      case 6:
        text = rtl::Format("INSERT INTO t (k, a, s, m, p) VALUES (%d, %d, %s, %s, :p)",
                           {nextKey++, pick(20), std::string(texts[pick(4)]), memos[pick(4)]});
        bytes = picture(pick(2) ? 300 : 20000);
        break;
      case 7:
        text = rtl::Format("UPDATE t SET m = %s, p = :p WHERE a < %d", {memos[pick(4)], pick(20)});
        bytes = picture(9000);
        break;
      default: text = rtl::Format("DELETE FROM t WHERE k = %d", {pick(nextKey + 1)}); break;
    }
    // Some statements run in a transaction that ends either way.
    const int frame = pick(5);
    if (frame == 0) Both("START TRANSACTION");
    Both(text, bytes);
    if (frame == 0) Both(pick(2) ? "COMMIT" : "ROLLBACK");
    ASSERT_EQ(ResultDifference(OurRows(), TheirRows(), {0}), "") << "after " << text;
  }
  // The run ends with memo texts and pictures stored, so both columns were compared.
  const std::vector<SQLRow> rows = OurRows();
  EXPECT_FALSE(rows.empty());
  auto holds = [&](size_t column, const std::string& prefix) {
    for (const SQLRow& row : rows)
      if (row[column].rfind(prefix, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(holds(3, "s:mmmm"));
  EXPECT_TRUE(holds(4, "b:"));
}

}  // namespace
