// INSERT, UPDATE and DELETE run many times through one query with new parameter values (the
// statement kept parsed between runs) against the same statements each run by a query made for
// that run alone, on twin tables of one file: "alumnos" for the kept queries, "gemelos" for the
// fresh ones. Another user of the file changes both twins alike between the runs: the SQL peer,
// a process of its own, changes rows or adds an index; another connection of this process drops
// the table and makes it again with other columns. After every run both twins hold the same rows
// and both statements affected as many.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRQuery.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/storage/catalog/KMRDatabaseData.h"
#include "engine/storage/local/KMRLocalCursor.h"
#include "platform/data/Field.h"
#include "platform/data/Params.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/support/BoundValues.h"
#include "tests/engine/sql/support/KeptQueriesTest.h"
#include "tests/engine/sql/support/SQLErrorCode.h"
#include "tests/engine/storage/support/PeerProcess.h"

namespace {

constexpr const char* kCreate =
    "create table %T (numero VARCHAR(6) NOT NULL, nomb VARCHAR(30), norden SMALLINT, UNIQUE INDEX numero (numero))";
// The same names in another order, after a field of its own.
constexpr const char* kRecreate =
    "create table %T (extra VARCHAR(5), norden SMALLINT, nomb VARCHAR(30), numero VARCHAR(6) NOT NULL, "
    "UNIQUE INDEX numero (numero))";

// The text with %T standing for the table.
std::string On(std::string text, const std::string& table) {
  for (size_t at = text.find("%T"); at != std::string::npos; at = text.find("%T", at)) text.replace(at, 2, table);
  return text;
}

using sqltest::Bind;
using sqltest::Bound;
using sqltest::I;
using sqltest::N;
using sqltest::Number;
using sqltest::T;

class SQLPreparedStatements : public sqltest::KeptQueriesTest {
 protected:
  void SetUp() override {
    KeptQueriesTest::SetUp();
    for (const char* table : {"alumnos", "gemelos"}) {
      Fresh(On(kCreate, table), {});
      for (int n = 1; n <= 8; ++n)
        Fresh(On("insert into %T (numero, nomb, norden) values (:k, :n, :o)", table),
              {{"k", T(Number(n))}, {"n", T("Nombre" + std::to_string(n))}, {"o", I(n)}});
    }
    OpenTheOtherUsers();
  }

  // The statement run by a query made for this run alone (on the database component named
  // database); the rows it affected.
  int32_t Fresh(const std::string& text, const std::vector<Bound>& values, const char* database = "BDID") {
    TKMRQuery query;
    query.SetDatabaseName(database);
    query.SQL().Add(text);
    Bind(query, values);
    query.ExecSQL();
    return query.RowsAffected();
  }
  // The statement run by the query kept for its text, made at its first run.
  int32_t Kept(const std::string& text, const std::vector<Bound>& values) {
    std::unique_ptr<TKMRQuery>& query = kept_[text];
    if (!query) {
      query = std::make_unique<TKMRQuery>();
      query->SetDatabaseName("BDID");
      query->SQL().Add(text);
    }
    return Run(*query, values);
  }
  static int32_t Run(TKMRQuery& query, const std::vector<Bound>& values) {
    Bind(query, values);
    query.ExecSQL();
    return query.RowsAffected();
  }
  // The statement (%T for the table) on both twins: the kept query on one, a fresh one on the
  // other, affecting as many rows and leaving the same rows.
  void OnBoth(const std::string& text, const std::vector<Bound>& values) {
    SCOPED_TRACE(text);
    const int32_t kept = Kept(On(text, "alumnos"), values);
    const int32_t fresh = Fresh(On(text, "gemelos"), values);
    EXPECT_EQ(kept, fresh);
    EXPECT_EQ(Rows("alumnos"), Rows("gemelos"));
  }
  std::vector<std::string> Rows(const std::string& table) {
    TKMRQuery query;
    query.SetDatabaseName("BDID");
    query.SQL().Add("select numero, nomb, norden from " + table + " order by numero");
    query.Open();
    std::vector<std::string> rows;
    for (; !query.Eof(); query.Next())
      rows.push_back(query.Fields()[0].AsString() + "|" + query.Fields()[1].AsString() + "|" +
                     query.Fields()[2].AsString());
    return rows;
  }
  // A statement (%T for the table) run on both twins by the peer process.
  void PeerOnBoth(const std::string& text) {
    for (const char* table : {"alumnos", "gemelos"}) {
      const std::string answer = peer_.Ask("exec " + On(text, table));
      EXPECT_EQ(answer.substr(0, 2), "ok") << On(text, table) << ": " << answer;
    }
  }
  // A statement (%T for the table) run on both twins through the other connection.
  void OtherOnBoth(const std::string& text) {
    for (const char* table : {"alumnos", "gemelos"}) Fresh(On(text, table), {}, "OTRA");
  }

};

constexpr const char* kInsert = "insert into %T (numero, nomb, norden) values (:k, :n, :o)";
constexpr const char* kUpdate = "update %T set nomb=:n, norden=:o where numero=:k";
constexpr const char* kDelete = "delete from %T where numero=:k";

// Each statement runs once, the other user changes the twins, and each statement runs again
// several times with new values: the kept statements do what fresh ones do, reading the rows and
// the definitions the other user left.
TEST_F(SQLPreparedStatements, KeptStatementsDoWhatFreshOnesDoAfterAnotherUsersChange) {
  struct Change {
    const char* name;
    bool byPeer;  // the peer process, else the other connection
    std::vector<std::string> statements;
  };
  const Change changes[] = {
      {"nothing", true, {}},
      {"rows changed",
       true,
       {"update %T set nomb='Otro', norden=99 where numero>='000004'",
        "insert into %T (numero, nomb, norden) values ('000205', 'Ajeno', 5)", "delete from %T where numero='000006'"}},
      {"an index added", true, {"create index pornombre on %T (nomb)"}},
      {"the table dropped and made again",
       false,
       {"drop table %T", kRecreate, "insert into %T (numero, nomb, norden, extra) values ('000003', 'Nuevo', 3, 'x')",
        "insert into %T (numero, nomb, norden, extra) values ('000007', 'Nuevo', 7, 'y')"}},
      {"the table dropped and made again by another program",
       true,
       {"drop table %T", kCreate, "insert into %T (numero, nomb, norden) values ('000003', 'Otro', 3)",
        "insert into %T (numero, nomb, norden) values ('000007', 'Otro', 7)"}},
  };
  int round = 0;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    ++round;
    OnBoth(kInsert, {{"k", T(Number(100 * round))}, {"n", T("Primero")}, {"o", I(round)}});
    OnBoth(kUpdate, {{"k", T(Number(1))}, {"n", T("Cambio" + std::to_string(round))}, {"o", I(round)}});
    OnBoth(kDelete, {{"k", T(Number(100 * round))}});
    for (const std::string& text : change.statements) change.byPeer ? PeerOnBoth(text) : OtherOnBoth(text);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      OnBoth(kInsert, {{"k", T(Number(100 * round + 10 + i))}, {"n", T("Nuevo" + std::to_string(i))}, {"o", I(i)}});
      OnBoth(kUpdate, {{"k", T(Number(3 + i))}, {"n", T("Vez" + std::to_string(i))}, {"o", I(40 + i)}});
      OnBoth(kDelete, {{"k", T(Number(100 * round + 10 + i / 2))}});
    }
    // An insert of a number already there fails on both alike, changing nothing; the next runs
    // go on as before.
    const int32_t code = ErrorCodeOf([&] { Kept(On(kInsert, "alumnos"), {{"k", T(Number(3))}}); });
    EXPECT_NE(code, 0);
    EXPECT_EQ(ErrorCodeOf([&] { Fresh(On(kInsert, "gemelos"), {{"k", T(Number(3))}}); }), code);
    EXPECT_EQ(Rows("alumnos"), Rows("gemelos"));
    OnBoth(kInsert, {{"k", T(Number(100 * round + 50))}, {"n", T("Tras")}, {"o", I(1)}});
  }
}

// A value of another type, a NULL, a pattern: each run of the kept statement with such values
// does what a fresh statement does with them.
TEST_F(SQLPreparedStatements, ValuesOfOtherKindsRunAsFreshStatementsDo) {
  struct Step {
    const char* text;
    std::vector<Bound> values;
  };
  const Step steps[] = {
      {kUpdate, {{"k", T(Number(1))}, {"n", T("Uno")}, {"o", I(1)}}},
      {kUpdate, {{"k", T(Number(2))}, {"n", N()}, {"o", I(2)}}},
      {kUpdate, {{"k", T(Number(3))}, {"n", I(33)}, {"o", T("4")}}},
      {kUpdate, {{"k", N()}, {"n", T("Nadie")}, {"o", I(0)}}},
      {kUpdate, {{"k", T(Number(4))}, {"n", T("Cuatro")}, {"o", N()}}},
      {"update %T set norden=:o where nomb like :p", {{"o", I(70)}, {"p", T("Nombre%")}}},
      {"update %T set norden=:o where nomb like :p", {{"o", I(71)}, {"p", T("_uatro")}}},
      {"update %T set norden=:o where nomb like :p", {{"o", I(72)}, {"p", T("Cuatro%")}}},
      {"update %T set norden=:o where numero>=:a and numero<=:b", {{"o", I(80)}, {"a", T(Number(2))}, {"b", T(Number(5))}}},
      {"update %T set norden=:o where numero>=:a and numero<=:b", {{"o", I(81)}, {"a", T(Number(6))}, {"b", T(Number(6))}}},
      {kInsert, {{"k", T(Number(50))}, {"n", N()}, {"o", I(5)}}},
      {kInsert, {{"k", T(Number(51))}, {"n", T("Dato")}, {"o", N()}}},
      {kInsert, {{"k", I(52)}, {"n", T("Entero")}, {"o", I(6)}}},
      {kDelete, {{"k", T(Number(50))}}},
      {kDelete, {{"k", N()}}},
      {kDelete, {{"k", I(52)}}},
      {"delete from %T where nomb like :p", {{"p", T("Nombre8")}}},
      {"delete from %T where nomb like :p", {{"p", T("Nombre%")}}},
  };
  for (const Step& step : steps) OnBoth(step.text, step.values);
}

// Inside a transaction a kept statement that changed rows keeps its table open between its runs;
// the end of the transaction lets it go, so that another user may change the table's definitions
// again. One that changed none holds nothing.
TEST_F(SQLPreparedStatements, TheTransactionsEndLetsTheKeptTableGo) {
  struct End {
    bool commit;
    size_t rowsAfter;  // 8 rows to begin with; the round's rows kept, and one more after it
  };
  for (const End end : {End{true, 12}, End{false, 13}}) {
    SCOPED_TRACE(end.commit ? "commit" : "rollback");
    const int first = end.commit ? 60 : 80;
    database_->StartTransaction();
    // A run that changes no row keeps nothing open: another user may change the table meanwhile.
    EXPECT_EQ(Kept(On(kUpdate, "alumnos"), {{"k", T(Number(999))}, {"n", T("x")}, {"o", I(0)}}), 0);
    const std::string early = std::string("exec create index tn") + (end.commit ? "c" : "r") + " on alumnos (nomb)";
    EXPECT_EQ(peer_.Ask(early).substr(0, 2), "ok");
    for (int i = 0; i < 3; ++i) Kept(On(kInsert, "alumnos"), {{"k", T(Number(first + i))}, {"n", T("T")}, {"o", I(i)}});
    if (end.commit)
      database_->Commit(true);
    else
      database_->Rollback();
    const std::string index = std::string("exec create index tx") + (end.commit ? "c" : "r") + " on alumnos (norden)";
    EXPECT_EQ(peer_.Ask(index).substr(0, 2), "ok");
    // The next run, outside the transaction, reads the new definitions.
    Kept(On(kInsert, "alumnos"), {{"k", T(Number(first + 10))}, {"n", T("D")}, {"o", I(1)}});
    EXPECT_EQ(Rows("alumnos").size(), end.rowsAfter);
  }
}

// A kept INSERT goes on across the ends of transactions that closed its table, the definitions
// unchanged: in the next transaction, after a rollback and outside one, with a value that fails
// on the way, it does what a fresh statement does.
TEST_F(SQLPreparedStatements, AKeptInsertGoesOnAfterItsTransactionsEnd) {
  struct Round {
    bool inTransaction;
    bool commit;
  };
  int next = 40;
  for (const Round round : {Round{true, true}, Round{true, false}, Round{false, false}, Round{true, true}}) {
    SCOPED_TRACE(std::string(round.inTransaction ? (round.commit ? "commit" : "rollback") : "no transaction"));
    if (round.inTransaction) database_->StartTransaction();
    for (int i = 0; i < 3; ++i, ++next) OnBoth(kInsert, {{"k", T(Number(next))}, {"n", T("R")}, {"o", I(i)}});
    // The unique key twice: refused both ways, nothing of the row left.
    EXPECT_ANY_THROW(Kept(On(kInsert, "alumnos"), {{"k", T(Number(next - 1))}, {"n", T("X")}, {"o", I(9)}}));
    EXPECT_ANY_THROW(Fresh(On(kInsert, "gemelos"), {{"k", T(Number(next - 1))}, {"n", T("X")}, {"o", I(9)}}));
    if (round.inTransaction && round.commit) database_->Commit(true);
    if (round.inTransaction && !round.commit) database_->Rollback();
    EXPECT_EQ(Rows("alumnos"), Rows("gemelos"));
  }
}

// Inside a transaction a kept UPDATE or DELETE that changed rows keeps its row selection open
// for its next run, with the new values in its condition: each run does what a fresh statement
// does, also in the next transaction after another user changed rows or added an index.
TEST_F(SQLPreparedStatements, KeptSelectionsInsideTransactionsDoWhatFreshOnesDo) {
  const char* const between[] = {
      "update %T set nomb='Ajeno', norden=norden+1 where numero<='000004'",
      "create index pornorden on %T (norden)",
      "insert into %T (numero, nomb, norden) values ('000300', 'Ajeno', 3)",
  };
  const char* const range = "update %T set nomb=:n where norden>=:a and norden<=:b";
  int round = 0;
  for (const char* change : between) {
    SCOPED_TRACE(change);
    ++round;
    database_->StartTransaction();
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      OnBoth(kUpdate, {{"k", T(Number(1 + i))}, {"n", T("Tx" + std::to_string(round))}, {"o", I(10 * round + i)}});
      OnBoth(range, {{"n", T("R" + std::to_string(i))}, {"a", I(i)}, {"b", I(i + 3)}});
      // A value that matches nothing between two that match.
      OnBoth(kUpdate, {{"k", T(Number(999))}, {"n", T("x")}, {"o", I(0)}});
      OnBoth(kInsert, {{"k", T(Number(100 * round + i))}, {"n", T("Alta")}, {"o", I(i)}});
      OnBoth(kDelete, {{"k", T(Number(100 * round + i))}});
      OnBoth("delete from %T where norden=:o", {{"o", I(10 * round + i)}});
    }
    database_->Commit(true);
    PeerOnBoth(change);
  }
}

// The schema generation a kept statement checks, as a table's open finds it: changes of the
// definitions or of the list of tables move it, whoever made them (this connection, or the peer
// process, seen when the file is read again); row changes, reads and a temporary index do not.
TEST_F(SQLPreparedStatements, TheSchemaGenerationMovesWithDefinitionsOnly) {
  auto generation = [] {
    TKMRTable table;
    table.SetDatabaseName("BDID");
    table.SetTableName("alumnos");
    table.Open();
    const auto* cursor = dynamic_cast<const TKMRLocalCursor*>(table.Cursor());
    return cursor != nullptr && cursor->DatabaseData != nullptr ? cursor->DatabaseData->SchemaGeneration() : 0;
  };
  struct Case {
    bool byPeer;
    const char* text;
    bool moves;
  };
  const Case cases[] = {
      {false, "update alumnos set nomb='Otro' where numero='000001'", false},
      {true, "insert into alumnos (numero, nomb, norden) values ('000090', 'Ajeno', 1)", false},
      {false, "select * from gemelos order by nomb desc", false},
      {true, "delete from gemelos where numero='000002'", false},
      {false, "create index pornorden on alumnos (norden)", true},
      {true, "create index pornombre on alumnos (nomb)", true},
      {false, "drop index alumnos.pornorden", true},
      {true, "create table otra (a INTEGER)", true},
      {false, "drop table otra", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const uint64_t before = generation();
    ASSERT_NE(before, 0u);
    if (c.byPeer)
      EXPECT_EQ(peer_.Ask(std::string("exec ") + c.text).substr(0, 2), "ok");
    else if (std::string(c.text).rfind("select", 0) == 0) {
      TKMRQuery query;
      query.SetDatabaseName("BDID");
      query.SQL().Add(c.text);
      query.Open();
      query.Last();
    } else
      Fresh(c.text, {});
    EXPECT_EQ(generation() != before, c.moves);
  }
}

}  // namespace
