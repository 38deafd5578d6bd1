// Queries opened many times through one query component with new parameter values (the query
// kept parsed between its runs) against the same queries each opened by a query made for that
// run alone. Between rounds another user of the file changes the table: the SQL peer, a process
// of its own, changes rows, adds an index or alters the table's fields; another connection of this process drops the table
// and makes it again with its fields in another order. Every run of the kept query shows what the
// fresh one shows: the same columns and the same rows.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRQuery.h"
#include "platform/data/Field.h"
#include "platform/data/Params.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/support/BoundValues.h"
#include "tests/engine/sql/support/KeptQueriesTest.h"
#include "tests/engine/sql/support/SQLErrorCode.h"
#include "tests/engine/storage/support/PeerProcess.h"

namespace {

constexpr const char* kCreate =
    "create table alumnos (numero VARCHAR(6) NOT NULL, nomb VARCHAR(30), grupo VARCHAR(1), norden SMALLINT, "
    "UNIQUE INDEX numero (numero))";
// The same names in another order, after a field of its own.
constexpr const char* kRecreate =
    "create table alumnos (extra VARCHAR(5), norden SMALLINT, grupo VARCHAR(1), nomb VARCHAR(30), "
    "numero VARCHAR(6) NOT NULL, UNIQUE INDEX numero (numero))";

using sqltest::Bind;
using sqltest::Bound;
using sqltest::I;
using sqltest::N;
using sqltest::Number;
using sqltest::T;

// What an open query shows: its field names, then its rows, every value as text.
std::vector<std::string> Shown(TKMRQuery& query) {
  std::vector<std::string> shown;
  std::string names;
  for (int32_t c = 0; c < query.FieldCount(); ++c) names += query.Fields()[c].FieldName() + ";";
  shown.push_back(names);
  for (query.First(); !query.Eof(); query.Next()) {
    std::string row;
    for (int32_t c = 0; c < query.FieldCount(); ++c)
      row += (query.Fields()[c].IsNull() ? std::string("<null>") : query.Fields()[c].AsString()) + "|";
    shown.push_back(row);
  }
  return shown;
}

// The queries run, each with the values of its runs (one run per entry, in turn); a live one
// asks for a result on the table itself.
struct Shape {
  const char* text;
  std::vector<std::vector<Bound>> runs;
  bool live = false;
  bool parsedEachRun = false;  // a parameter's text steers the parse (a LIKE pattern): never kept
};

const Shape kShapes[] = {
    {"select * from alumnos where numero = :k", {{{"k", T(Number(3))}}, {{"k", T(Number(7))}}, {{"k", N()}}}},
    {"select * from alumnos where numero >= :k", {{{"k", T(Number(6))}}, {{"k", T(Number(2))}}}, true},
    {"select nomb, norden from alumnos where grupo = :g and norden >= :o order by norden",
     {{{"g", T("A")}, {"o", I(2)}}, {{"g", T("B")}, {"o", I(0)}}, {{"g", T("A")}, {"o", T("5")}}}},
    {"select grupo, count(*) as n, max(norden) as m from alumnos where norden < :o group by grupo",
     {{{"o", I(5)}}, {{"o", I(100)}}, {{"o", I(0)}}}},
    {"select distinct grupo from alumnos where nomb <> :n order by grupo",
     {{{"n", T("Nombre1")}}, {{"n", T("nadie")}}}},
    {"select max(numero) as numero from alumnos where grupo = :g", {{{"g", T("B")}}, {{"g", T("Z")}}}},
    {"select top 3 numero, nomb from alumnos where numero > :k order by numero desc",
     {{{"k", T(Number(2))}}, {{"k", T(Number(6))}}}},
    {"select nomb from alumnos where nomb like :p order by nomb",
     {{{"p", T("Nombre%")}}, {{"p", T("%5")}}},
     false,
     true},
    {"select a.numero, b.nomb from alumnos a join alumnos b on a.numero = b.numero where a.norden between :x and :y",
     {{{"x", I(1)}, {"y", I(3)}}, {{"x", I(4)}, {"y", I(8)}}}},
    {"select numero, norden * :f as doble from (select * from alumnos where grupo = :g) d order by numero",
     {{{"f", I(2)}, {"g", T("A")}}, {{"f", I(3)}, {"g", T("B")}}}},
    {"select numero from alumnos where norden = :o union select numero from alumnos where nomb = :n",
     {{{"o", I(1)}, {"n", T("Nombre4")}}, {{"o", I(6)}, {"n", T("Nuevo")}}}},
};

class SQLPreparedSelect : public sqltest::KeptQueriesTest {
 protected:
  void SetUp() override {
    KeptQueriesTest::SetUp();
    Exec(kCreate, "BDID");
    for (int n = 1; n <= 8; ++n)
      Exec("insert into alumnos (numero, nomb, grupo, norden) values ('" + Number(n) + "', 'Nombre" +
               std::to_string(n) + "', '" + (n % 2 ? "A" : "B") + "', " + std::to_string(n) + ")",
           "BDID");
    OpenTheOtherUsers();
  }

  static void Exec(const std::string& text, const char* database) {
    TKMRQuery query;
    query.SetDatabaseName(database);
    query.SQL().Add(text);
    query.ExecSQL();
  }
  // The query opened by a query made for this run alone.
  static std::vector<std::string> Fresh(const std::string& text, const std::vector<Bound>& values,
                                        bool live = false) {
    TKMRQuery query;
    query.SetDatabaseName("BDID");
    query.RequestLive = live;
    query.SQL().Add(text);
    Bind(query, values);
    query.Open();
    return Shown(query);
  }
  // The query opened again by the query kept for its text (made at its first run), closed after.
  // A run on values of the kinds of the last run that succeeded must be the kept statement's: it
  // parses nothing.
  std::vector<std::string> Kept(const std::string& text, const std::vector<Bound>& values, bool live = false,
                                bool parsedEachRun = false) {
    std::unique_ptr<TKMRQuery>& query = kept_[text];
    if (!query) {
      query = std::make_unique<TKMRQuery>();
      query->SetDatabaseName("BDID");
      query->RequestLive = live;
      query->SQL().Add(text);
    }
    std::vector<sqltest::Value::Kind> kinds;
    for (const Bound& bound : values) kinds.push_back(bound.value.kind);
    auto last = lastKinds_.find(text);
    const bool kept = !parsedEachRun && last != lastKinds_.end() && last->second == kinds;
    // A run that fails keeps nothing.
    if (last != lastKinds_.end()) lastKinds_.erase(last);
    const int64_t parses = query->UnionParseCount();
    Bind(*query, values);
    query->Open();
    if (kept) {
      EXPECT_EQ(query->UnionParseCount(), parses) << "the kept query was parsed again";
    }
    lastKinds_[text] = kinds;
    std::vector<std::string> shown = Shown(*query);
    query->Close();
    return shown;
  }
  // Every shape with each of its values, kept and fresh alike.
  void RunAll() {
    for (const Shape& shape : kShapes) {
      SCOPED_TRACE(shape.text);
      for (const std::vector<Bound>& values : shape.runs)
        EXPECT_EQ(Kept(shape.text, values, shape.live, shape.parsedEachRun), Fresh(shape.text, values, shape.live));
    }
  }

  // The kinds of the values of each kept query's last run that succeeded, by its text.
  std::map<std::string, std::vector<sqltest::Value::Kind>> lastKinds_;
};

// Each query runs with all its values, the other user changes the table, and each runs again:
// the kept queries read the rows and the definitions the other user left, and take nothing open
// between their runs that would stop the other user's next change.
TEST_F(SQLPreparedSelect, KeptQueriesShowWhatFreshOnesShowAfterAnotherUsersChange) {
  struct Change {
    const char* name;
    bool byPeer;  // the peer process, else the other connection
    std::vector<std::string> statements;
  };
  const Change changes[] = {
      {"nothing", true, {}},
      {"rows changed",
       true,
       {"update alumnos set nomb='Otro', norden=99 where numero>='000005'",
        "insert into alumnos (numero, nomb, grupo, norden) values ('000205', 'Nuevo', 'A', 6)",
        "delete from alumnos where numero='000003'"}},
      {"an index added", true, {"create index porgrupo on alumnos (grupo, norden)"}},
      {"the table's definitions altered by the other process",
       true,
       {"alter table alumnos add (extra2 VARCHAR(4))", "update alumnos set extra2='z' where numero='000002'",
        "alter table alumnos drop (nomb)", "alter table alumnos add (nomb VARCHAR(10))",
        "update alumnos set nomb='Corto' where numero<='000004'"}},
      {"the table dropped and made again",
       false,
       {"drop table alumnos", kRecreate,
        "insert into alumnos (numero, nomb, grupo, norden, extra) values ('000007', 'Nuevo', 'B', 1, 'x')",
        "insert into alumnos (numero, nomb, grupo, norden, extra) values ('000002', 'Nombre4', 'A', 6, 'y')"}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    RunAll();
    for (const std::string& text : change.statements) {
      if (change.byPeer)
        EXPECT_EQ(peer_.Ask("exec " + text).substr(0, 2), "ok") << text;
      else
        Exec(text, "OTRA");
    }
    RunAll();
    RunAll();
  }
}

// A kept query whose table went away fails as a fresh one does; made again, it runs again.
TEST_F(SQLPreparedSelect, AKeptQueryFailsAsAFreshOneWhenItsTableIsGone) {
  const Shape& shape = kShapes[0];
  const std::vector<Bound>& values = shape.runs[0];
  const std::vector<std::string> before = Kept(shape.text, values);
  Exec("drop table alumnos", "OTRA");
  const int32_t code = ErrorCodeOf([&] { Fresh(shape.text, values); });
  EXPECT_NE(code, 0);
  // The kept statement itself meets the missing table: it is not parsed again first.
  const int64_t parses = kept_[shape.text]->UnionParseCount();
  EXPECT_EQ(ErrorCodeOf([&] { Kept(shape.text, values); }), code);
  EXPECT_EQ(kept_[shape.text]->UnionParseCount(), parses);
  Exec(kCreate, "OTRA");
  Exec("insert into alumnos (numero, nomb, grupo, norden) values ('000003', 'Otra vez', 'A', 3)", "OTRA");
  EXPECT_EQ(Kept(shape.text, values), Fresh(shape.text, values));
  EXPECT_NE(Kept(shape.text, values), before);
}

}  // namespace
