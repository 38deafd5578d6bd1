// A statement reading the result of another one: INSERT ... SELECT takes its rows from a grouped,
// distinct, ordered or cut result, and a subquery from a distinct, ordered or aggregated one;
// a result with a memo column is read the same way. Each reader sees the rows, fields and ordering
// the result shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/sql/support/SQLFileTest.h"

namespace {

using Lines = std::vector<std::string>;

class SQLResultReaders : public SQLFileTest {
 protected:
  void SetUp() override {
    SQLFileTest::SetUp();
    Exec("CREATE TABLE fuente (id INTEGER, g INTEGER, t VARCHAR(10), m MEMO)");
    Exec("INSERT INTO fuente (id, g, t, m) VALUES (1, 1, 'b', 'uno')");
    Exec("INSERT INTO fuente (id, g, t, m) VALUES (2, 2, 'a', 'dos')");
    Exec("INSERT INTO fuente (id, g, t, m) VALUES (3, 1, 'c', 'tres')");
    Exec("INSERT INTO fuente (id, g, t) VALUES (4, 2, 'a')");
    Exec("CREATE TABLE destino (g INTEGER, t VARCHAR(10))");
    Exec("CREATE TABLE notas (id INTEGER, m MEMO)");
  }
};

TEST_F(SQLResultReaders, InsertTakesTheRowsTheResultShows) {
  struct Case {
    std::string insert;
    std::string readBack;
    int64_t inserted;
    Lines rows;
  };
  const Case cases[] = {
      {"INSERT INTO destino (g, t) SELECT DISTINCT g, t FROM fuente", "SELECT * FROM destino ORDER BY g, t", 3,
       {"1|b", "1|c", "2|a"}},
      {"INSERT INTO destino (g, t) SELECT g, MAX(t) AS t FROM fuente GROUP BY g", "SELECT * FROM destino ORDER BY g", 2,
       {"1|c", "2|a"}},
      {"INSERT INTO destino (g, t) SELECT TOP 2 id, t + '!' FROM fuente ORDER BY t DESC",
       "SELECT * FROM destino ORDER BY g", 2, {"1|b!", "3|c!"}},
      {"INSERT INTO destino (g, t) SELECT f.id, d.t FROM fuente f JOIN fuente d ON d.id = f.id + 1 WHERE f.g = 1",
       "SELECT * FROM destino ORDER BY g", 2, {"1|a", "3|a"}},
      {"INSERT INTO notas (id, m) SELECT id, m FROM fuente WHERE g = 2 ORDER BY id DESC",
       "SELECT * FROM notas ORDER BY id", 2, {"2|dos", "4|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.insert);
    Exec("DELETE FROM destino");
    Exec("DELETE FROM notas");
    EXPECT_EQ(Exec(c.insert), c.inserted);
    EXPECT_EQ(Rows(c.readBack), c.rows);
    EXPECT_EQ(TemporaryTables(), Lines{});
  }
}

TEST_F(SQLResultReaders, SubqueriesReadTheResultTheyMake) {
  struct Case {
    std::string select;
    Lines rows;
  };
  const Case cases[] = {
      {"SELECT id FROM fuente WHERE t IN (SELECT DISTINCT t FROM fuente WHERE g = 2) ORDER BY id", {"2", "4"}},
      {"SELECT id FROM fuente WHERE g = (SELECT MAX(g) FROM fuente WHERE id < 3) ORDER BY id", {"2", "4"}},
      {"SELECT id FROM fuente WHERE id IN (SELECT id FROM fuente WHERE g = 1 ORDER BY t DESC) ORDER BY id",
       {"1", "3"}},
      {"SELECT id FROM fuente WHERE t = (SELECT MIN(t + '') FROM fuente) ORDER BY id", {"2", "4"}},
      // A result with a memo column.
      {"SELECT o.id FROM fuente o WHERE EXISTS (SELECT f.m, f.id FROM fuente f WHERE f.id = o.id + 2 ORDER BY f.t) "
       "ORDER BY o.id",
       {"1", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    EXPECT_EQ(Rows(c.select), c.rows);
    EXPECT_EQ(TemporaryTables(), Lines{});
  }
}

}  // namespace
