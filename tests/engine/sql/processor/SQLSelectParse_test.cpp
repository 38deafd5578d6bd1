// What the parser makes of SELECT statements and query expressions: clauses, select-list names,
// table references, joins, set operations, ORDER BY and INTO, for a table of texts.
#include <gtest/gtest.h>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/processor/KMRSQLSelect.h"
#include "engine/sql/processor/KMRSQLUnion.h"
#include "tests/engine/sql/support/SQLParseDump.h"
#include "tests/engine/sql/support/SQLStubQuery.h"

namespace {

// One row of a table of cases. Both members point at string literals, so rows can be written
// inline in an initializer list and nothing has to be freed.
struct ParseCase {
  const char* text;
  // The exact dump expected. Each SELECT stands in square brackets and each set operation of two
  // in parentheses, so grouping shows in the text. A computed item is just "expr", and a condition
  // only "WHERE", "HAVING" or "on", so what these contain is not compared.
  const char* parsed;
};

// Dumps the first statement of the text only; anything after it goes unread here. The query is
// passed in because its parameters and its InMemory flag change what the same text parses to.
std::string Parsed(SQLStubQuery& query, const std::string& text) {
  SQLParsed parsed(query, text);
  EXPECT_TRUE(parsed.Next()) << text;
  // A lone SELECT arrives as this class too, without a set operation around it. Any other
  // statement, or none, makes the cast null, and the text returned then matches no expected dump,
  // so the case fails without a null dereference.
  auto* statement = dynamic_cast<TKMRSQLUnion*>(parsed.Statement());
  if (statement == nullptr) return "not a query";
  return DumpQuery(*statement);
}

// Runs the cases in order against one shared query. The try block is inside the loop, so a text
// the parser refuses is reported as a failure of its own and the remaining cases still run.
void ExpectParses(SQLStubQuery& query, std::initializer_list<ParseCase> cases) {
  for (const ParseCase& c : cases) {
    try {
      // The left side is a std::string, so the characters are compared and not the two addresses.
      EXPECT_EQ(Parsed(query, c.text), c.parsed) << c.text;
    } catch (const EKMRException& e) {
      ADD_FAILURE() << c.text << ": " << e.what();
    }
  }
}

// The copy names depend on the items to the left only: in "a, a, a_1" the second a takes a_1
// although a later item has that name, while in "a_1, a, A" the name is already used, so the copy
// becomes A_2. Case is ignored in finding the repeat, and t.a does not count as a repeat of a. ALL
// and ASC leave no mark in the dump, being the defaults.
TEST(SQLSelectParse, ClausesAndSelectList) {
  SQLStubQuery query;
  ExpectParses(query, {
      {"SELECT * FROM t", "[SELECT * FROM table(t)]"},
      {"select distinct top 10, 5 * from t", "[SELECT DISTINCT TOP 10,5 * FROM table(t)]"},
      {"SELECT ALL TOP 0 a FROM t", "[SELECT TOP 0 a FROM table(t)]"},
      {"SELECT t.*, u.b FROM t, u", "[SELECT t.*, u.b FROM table(t), table(u)]"},
      // Aliases: AS with a name, a quoted string or a bracketed name; directly after the item too.
      {"SELECT a AS x, b 'y', c [z w], d AS \"v\" FROM t",
       "[SELECT a AS x, b AS y, c AS z w, d AS v FROM table(t)]"},
      {"SELECT nomb+' '+ape1 as alumno, 5, MAX(numero) FROM alumnos",
       "[SELECT expr AS alumno, expr, expr FROM table(alumnos)]"},
      // A plain field selected again becomes a computed copy with the first free name.
      {"SELECT a, a FROM t", "[SELECT a, copy a AS a_1 FROM table(t)]"},
      {"SELECT a, a, a_1 FROM t", "[SELECT a, copy a AS a_1, a_1 FROM table(t)]"},
      {"SELECT a, a, a FROM t", "[SELECT a, copy a AS a_1, copy a AS a_2 FROM table(t)]"},
      {"SELECT a_1, a, A FROM t", "[SELECT a_1, a, copy A AS A_2 FROM table(t)]"},
      {"SELECT a, a AS b, t.a FROM t", "[SELECT a, copy a AS b, t.a FROM table(t)]"},
      // Lone names in every spelling, and names that start a longer value.
      {"SELECT `a`, [b c], [*], a + 1, (b), A, c.d FROM t",
       "[SELECT a, b c, *, expr, b, copy A AS A_1, c.d FROM table(t)]"},
      {"SELECT a FROM t WHERE a = 1 GROUP BY t.a, b HAVING COUNT(*) > 1 ORDER BY 2 DESC, t.b ASC, c",
       "[SELECT a FROM table(t) WHERE GROUP t.a,b HAVING ORDER 2 DESC,t.b,c]"},
      {"SELECT a INTO MEMORY IMMEDIATE f.r FROM t", "[SELECT a FROM table(t) INTO MEMORY IMMEDIATE f.r] INTO MEMORY IMMEDIATE f.r"},
      {"SELECT a INTO r FROM t", "[SELECT a FROM table(t) INTO r] INTO r"},
  });
}

TEST(SQLSelectParse, TableReferences) {
  SQLStubQuery query;
  // The value holds a database and a table, not just a name. The inner quotes keep the dot of
  // other.kmr apart from the dot that separates the two.
  query.AddParam("file", "\"other.kmr\".pupils");
  query.AddParam("plain", "pupils");
  query.AddParam("pw", "secret");
  ExpectParses(query, {
      {"SELECT * FROM MEMORY db.t x PASSWORD 'pw'", "[SELECT * FROM table(db.t x memory password pw)]"},
      {"SELECT * FROM t AS 'x'", "[SELECT * FROM table(t x)]"},
      {"SELECT * FROM [my table] [x]", "[SELECT * FROM table(my table x)]"},
      {"SELECT * FROM :file", "[SELECT * FROM table(other.kmr.pupils)]"},
      {"SELECT * FROM :plain p PASSWORD :pw", "[SELECT * FROM table(pupils p password secret)]"},
      {"SELECT * FROM other.:plain", "[SELECT * FROM table(other.pupils)]"},
      {"SELECT * FROM (SELECT a FROM t) d", "[SELECT * FROM derived(d [SELECT a FROM table(t)])]"},
      {"SELECT * FROM (SELECT a FROM t UNION SELECT a FROM u ORDER BY a) AS d",
       "[SELECT * FROM derived(d ([SELECT a FROM table(t)] UNION [SELECT a FROM table(u)]) ORDER a)]"},
      {"SELECT * FROM ((t))", "[SELECT * FROM table(t)]"},
  });
  // Set only after the first batch, whose entries expect "memory" just where the text says MEMORY.
  // With the flag on, a bare t is dumped as "t memory".
  query.InMemory = true;
  ExpectParses(query, {{"SELECT * FROM t", "[SELECT * FROM table(t memory)]"}});
}

// JOIN with no kind is INNER and may lack a condition, and NATURAL OUTER with no side is INNER as
// well. A comma after a join starts a separate FROM entry, as d does beside the join of a, b and
// c.
TEST(SQLSelectParse, Joins) {
  SQLStubQuery query;
  ExpectParses(query, {
      {"SELECT * FROM a JOIN b", "[SELECT * FROM join(INNER table(a) table(b))]"},
      {"SELECT * FROM a CROSS JOIN b", "[SELECT * FROM join(CROSS table(a) table(b))]"},
      {"SELECT * FROM a INNER JOIN b ON a.x = b.y", "[SELECT * FROM join(INNER table(a) table(b) on)]"},
      {"SELECT * FROM a LEFT JOIN b ON a.x = b.y", "[SELECT * FROM join(LEFT table(a) table(b) on)]"},
      {"SELECT * FROM a RIGHT OUTER JOIN b USING (x, y)", "[SELECT * FROM join(RIGHT table(a) table(b) using(x,y))]"},
      {"SELECT * FROM a FULL OUTER JOIN b ON a.x = b.x", "[SELECT * FROM join(FULL table(a) table(b) on)]"},
      {"SELECT * FROM a NATURAL JOIN b", "[SELECT * FROM join(INNER natural table(a) table(b))]"},
      {"SELECT * FROM a NATURAL LEFT OUTER JOIN b", "[SELECT * FROM join(LEFT natural table(a) table(b))]"},
      {"SELECT * FROM a NATURAL OUTER JOIN b", "[SELECT * FROM join(INNER natural table(a) table(b))]"},
      // Joins associate to the left; a parenthesised join is one side.
      {"SELECT * FROM a x LEFT JOIN b y ON x.k = y.k JOIN c USING (k), d",
       "[SELECT * FROM join(INNER join(LEFT table(a x) table(b y) on) table(c) using(k)), table(d)]"},
      {"SELECT * FROM a JOIN (b JOIN c ON b.k = c.k) ON a.k = b.k",
       "[SELECT * FROM join(INNER table(a) join(INNER table(b) table(c) on) on)]"},
      {"SELECT * FROM a JOIN (SELECT k FROM b) d ON a.k = d.k",
       "[SELECT * FROM join(INNER table(a) derived(d [SELECT k FROM table(b)]) on)]"},
  });
}

// Where ORDER lands is the point of several cases: inside the brackets it belongs to one SELECT,
// after the closing parenthesis to the whole result. MINUS is dumped as EXCEPT, so the two words
// are one operation. Parentheses that do not change the grouping vanish from the dump.
TEST(SQLSelectParse, QueryExpressions) {
  SQLStubQuery query;
  ExpectParses(query, {
      // INTERSECT binds tighter; the others associate to the left.
      {"SELECT a FROM t UNION SELECT a FROM u INTERSECT SELECT a FROM v",
       "([SELECT a FROM table(t)] UNION ([SELECT a FROM table(u)] INTERSECT [SELECT a FROM table(v)]))"},
      {"SELECT a FROM t EXCEPT SELECT a FROM u MINUS SELECT a FROM v",
       "(([SELECT a FROM table(t)] EXCEPT [SELECT a FROM table(u)]) EXCEPT [SELECT a FROM table(v)])"},
      {"SELECT a FROM t UNION ALL CORRESPONDING BY (a, b) SELECT a FROM u",
       "([SELECT a FROM table(t)] UNION ALL CORRESPONDING BY(a,b) [SELECT a FROM table(u)])"},
      {"SELECT a FROM t INTERSECT CORRESPONDING SELECT a FROM u",
       "([SELECT a FROM table(t)] INTERSECT CORRESPONDING [SELECT a FROM table(u)])"},
      // The ORDER BY after the last SELECT orders the whole result.
      {"SELECT a FROM t UNION SELECT a FROM u ORDER BY a DESC",
       "([SELECT a FROM table(t)] UNION [SELECT a FROM table(u)]) ORDER a DESC"},
      {"SELECT a FROM t ORDER BY a UNION SELECT a FROM u",
       "([SELECT a FROM table(t) ORDER a] UNION [SELECT a FROM table(u)])"},
      {"(SELECT a FROM t) UNION (SELECT a FROM u) ORDER BY 1",
       "([SELECT a FROM table(t)] UNION [SELECT a FROM table(u)]) ORDER 1"},
      {"((SELECT a FROM t) UNION SELECT a FROM u) ORDER BY a",
       "([SELECT a FROM table(t)] UNION [SELECT a FROM table(u)]) ORDER a"},
  });
}

// Statements come out one per Next, in text order, and the empty one between the two semicolons is
// skipped. Each is dumped before the next call moves the parser on.
TEST(SQLSelectParse, ProcessorKeepsOnlyTheLastStatement) {
  SQLStubQuery query;
  SQLParsed parsed(query, "SELECT a FROM t; ; SELECT b FROM u;");
  // ASSERT and not EXPECT: the next line dereferences the statement, so the test must stop if
  // there is none.
  ASSERT_TRUE(parsed.Next());
  EXPECT_EQ(DumpQuery(*dynamic_cast<TKMRSQLUnion*>(parsed.Statement())), "[SELECT a FROM table(t)]");
  ASSERT_TRUE(parsed.Next());
  EXPECT_EQ(DumpQuery(*dynamic_cast<TKMRSQLUnion*>(parsed.Statement())), "[SELECT b FROM table(u)]");
  // The semicolon after the last SELECT does not count as the start of another statement.
  EXPECT_FALSE(parsed.Next());
}

}  // namespace
