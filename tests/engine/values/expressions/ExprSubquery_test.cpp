// Subquery nodes against a fake SQL processor: scalar values with their row and column checks,
// row subqueries, IN with its cache, EXISTS, ALL / ANY / SOME, correlated reruns and the outer
// cursor's record buffer; LASTAUTOINC and ROWNUM.
#include <gtest/gtest.h>

#include "engine/values/expressions/KMRExprNodeSubquery.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/lexer/KMRLexer.h"
#include "tests/engine/values/variant/VariantTestUtil.h"
#include "tests/engine/values/support/ExprFakeOperator.h"
#include "tests/engine/values/support/ExprFakeQuery.h"
#include "tests/engine/values/support/ExprTreeDump.h"
#include "tests/engine/values/support/KMRTestCursor.h"

namespace {

// Runs subqueries without a database: a test registers SELECT texts with their columns and rows in
// the fake query, parses an expression that contains them, binds it to the outer operator and
// evaluates it for the rows it sets there. The counters of the fake query tell how often a
// subquery was made or run, which is how caching and reruns are checked. All expressions of one
// test share the same query and outer row, so SetRow changes the operand of each one bound to it,
// and counts add up until a test resets them.
class ExprSubquery : public ::testing::Test {
 protected:
  ExprFakeQuery query;
  // Rows are given as texts in field order: {"5", "a"} puts 5 in x and a in s, and the text NULL
  // makes a field null.
  ExprFakeOperator outer{{{"o", "x", aftInteger, 4}, {"o", "s", aftString, 11}}};

  // Errors of the parse come out of this call, errors of a run only out of Truth; the error checks
  // below rely on the difference. Binding has to precede evaluation because x and s read their
  // values from the outer operator.
  ExprParsed Condition(const std::string& text) {
    ExprParsed parsed = ParseExprCondition(text, false, false, &query);
    parsed.Expression->BindToOperators(&outer, nullptr, nullptr);
    return parsed;
  }

  // Null is tested before the logical value is read, so that an unknown result is not taken for
  // FALSE.
  std::string Truth(ExprParsed& parsed) {
    TKMRVariant* v = parsed.Expression->GetValue(true);
    return v->IsNull() ? "NULL" : (v->GetAsLogical() ? "TRUE" : "FALSE");
  }
};

}  // namespace

TEST_F(ExprSubquery, ScalarSubqueryChecksColumnsAndRows) {
  query.AddSelect("SELECT a FROM t", aftInteger, {"5"});
  ExprParsed p = Condition("x = (SELECT a FROM t)");
  EXPECT_EQ(p.Dump(), "=(x,SUBQUERY[1col,1row])");
  outer.SetRow({"5", "a"});
  EXPECT_EQ(Truth(p), "TRUE");
  outer.SetRow({"6", "a"});
  EXPECT_EQ(Truth(p), "FALSE");
  EXPECT_EQ(query.ExecuteCount, 1);  // uncorrelated: run once

  query.AddSelect("SELECT a FROM empty", aftInteger, {});
  ExprParsed none = Condition("x = (SELECT a FROM empty)");
  // With no row the scalar comparison raises an error when evaluated instead of giving NULL. The
  // parse before it went through.
  EXPECT_KMR_ERROR(20249, Truth(none));
  query.AddSelect("SELECT a FROM two", aftInteger, {"1", "2"});
  ExprParsed two = Condition("x = (SELECT a FROM two)");
  EXPECT_KMR_ERROR(20247, Truth(two));
  ExprFakeSelect wide;
  wide.Columns = {{"t", "a", aftInteger, 4}, {"t", "b", aftInteger, 4}};
  // There is just one row, so only the second column can be what raises the error.
  wide.Rows = [](TKMRExprAO*, TKMRCursor*) { return ExprFakeRows{{"1", "2"}}; };
  // The key is the statement's tokens joined by single blanks, which is why the comma has a blank
  // on both sides although the parsed text has not.
  query.Selects["SELECT a , b FROM t"] = wide;
  ExprParsed columns = Condition("x = (SELECT a, b FROM t)");
  EXPECT_KMR_ERROR(20246, Truth(columns));

  // In a select list the scalar subquery takes the first row without the row checks.
  ExprParsed value = ParseExprValue("(SELECT a FROM two)", &query);
  EXPECT_EQ(value.Dump(), "SUBQUERY[1col]");
  EXPECT_EQ(value.Expression->GetValue(true)->GetAsInteger(), 1);
  EXPECT_EQ(value.Expression->GetResultType(), aftInteger);
  EXPECT_EQ(value.Expression->GetResultSize(), 8);
  // Asking again gives the first row once more, not the second one.
  EXPECT_EQ(value.Expression->GetValue(true)->GetAsInteger(), 1);
}

TEST_F(ExprSubquery, ParenthesesAroundTheSelect) {
  query.AddSelect("SELECT a FROM t", aftInteger, {"5"});
  outer.SetRow({"5", "a"});
  ExprParsed p = Condition("x = ((SELECT a FROM t))");
  EXPECT_EQ(Truth(p), "TRUE");
  // A word after the inner bracket already fails in the parse, so no row needs to be evaluated.
  EXPECT_KMR_ERROR(30492, Condition("x = ((SELECT a FROM t) y)"));
  EXPECT_KMR_ERROR(30492, Condition("EXISTS ((SELECT a FROM t) y)"));
}

TEST_F(ExprSubquery, EachSelectIsMadeIntoANodeOnce) {
  // However many alternatives and parentheses reach a SELECT, its node is made once: the SQL
  // processor reads it twice (to find its end, and to decide correlation). Each further making
  // would multiply the work of every subquery nested inside it.
  query.AddSelect("SELECT a FROM t", aftString, {"5"});
  for (const char* text : {"x = (SELECT a FROM t)", "((((SELECT a FROM t))))", "(SELECT a FROM t) || 'y' = x",
                           "x = UPPER(((SELECT a FROM t)) || 'y')", "x IN (SELECT a FROM t)"}) {
    // The counter goes on over all texts, so it starts again for each one.
    query.CreateCount = 0;
    Condition(text);
    EXPECT_EQ(query.CreateCount, 2) << text;
  }
}

TEST_F(ExprSubquery, InIsCaseSensitiveAndCached) {
  query.AddSelect("SELECT name FROM t", aftString, {"A", "B", std::nullopt});
  ExprParsed p = Condition("s IN (SELECT name FROM t)");
  EXPECT_EQ(p.Dump(), "IN(s,SUBQUERY[1col])");
  outer.SetRow({"1", "a"});
  // No match gives FALSE, not NULL, although one of the rows is NULL.
  EXPECT_EQ(Truth(p), "FALSE");
  outer.SetRow({"1", "A"});
  EXPECT_EQ(Truth(p), "TRUE");
  // The same operand is asked twice on purpose, so that an answer repeated from the cache is
  // covered too.
  EXPECT_EQ(Truth(p), "TRUE");
  outer.SetRow({"1", "B"});
  EXPECT_EQ(Truth(p), "TRUE");
  // Four evaluations, one run. The count is read before the NOT IN below brings in a subquery of
  // its own.
  EXPECT_EQ(query.ExecuteCount, 1);
  ExprParsed notIn = Condition("s NOT IN (SELECT name FROM t)");
  EXPECT_EQ(Truth(notIn), "FALSE");
  // A NULL operand is found among the NULL rows; the cache tells it from the value before.
  outer.SetRow({"1", "NULL"});
  EXPECT_EQ(Truth(p), "TRUE");
  EXPECT_EQ(Truth(notIn), "FALSE");
  outer.SetRow({"1", "C"});
  EXPECT_EQ(Truth(p), "FALSE");
  EXPECT_EQ(Truth(notIn), "TRUE");
  // 'a' IN ('A') with a list ignores case, IN with a subquery does not.
  outer.SetRow({"1", "a"});
  ExprParsed list = Condition("s IN ('A')");
  EXPECT_EQ(Truth(list), "TRUE");
}

TEST_F(ExprSubquery, ExistsAndQuantifiedComparisons) {
  query.AddSelect("SELECT a FROM one", aftInteger, {"1"});
  query.AddSelect("SELECT a FROM empty", aftInteger, {});
  query.AddSelect("SELECT a FROM t", aftInteger, {"1", "2"});
  // EXISTS asks for neither a single column nor a single row, so its subquery carries no mark.
  EXPECT_EQ(Condition("EXISTS (SELECT a FROM one)").Dump(), "EXISTS(SUBQUERY)");
  ExprParsed exists = Condition("EXISTS (SELECT a FROM one)");
  EXPECT_EQ(Truth(exists), "TRUE");
  ExprParsed notExists = Condition("NOT EXISTS (SELECT a FROM empty)");
  EXPECT_EQ(Truth(notExists), "TRUE");

  // Over no rows ALL gives FALSE here, just as ANY does. With the rows 1 and 2, x > ALL holds for
  // 3 but not for 2, since 2 > 2 fails, while x > ANY holds for 2 because 2 > 1 is enough.
  const struct {
    const char* text;
    const char* x;
    const char* truth;
  } cases[] = {
      {"x > ALL (SELECT a FROM empty)", "3", "FALSE"}, {"x > ANY (SELECT a FROM empty)", "3", "FALSE"},
      {"x > ALL (SELECT a FROM t)", "3", "TRUE"},      {"x > ALL (SELECT a FROM t)", "2", "FALSE"},
      {"x >= ALL (SELECT a FROM t)", "2", "TRUE"},     {"x > ANY (SELECT a FROM t)", "2", "TRUE"},
      {"x < SOME (SELECT a FROM t)", "2", "FALSE"},    {"x < SOME (SELECT a FROM t)", "1", "TRUE"},
      {"x = ANY (SELECT a FROM t)", "2", "TRUE"},      {"x <> ALL (SELECT a FROM t)", "2", "FALSE"},
      {"x <> ALL (SELECT a FROM t)", "7", "TRUE"},     {"x = ALL (SELECT a FROM one)", "1", "TRUE"},
  };
  for (const auto& c : cases) {
    outer.SetRow({c.x, "s"});
    ExprParsed p = Condition(c.text);
    EXPECT_EQ(Truth(p), c.truth) << c.text << " x=" << c.x;
  }
  // The quantifier is a mark of the comparison. It still wants one column but drops the one-row
  // rule that the plain comparison in the next check keeps.
  EXPECT_EQ(Condition("x > ALL (SELECT a FROM t)").Dump(), ">[ALL](x,SUBQUERY[1col])");
  EXPECT_EQ(Condition("x > (SELECT a FROM one)").Dump(), ">(x,SUBQUERY[1col,1row])");
}

TEST_F(ExprSubquery, CorrelatedSubqueriesRunAgainForEveryRow) {
  ExprFakeSelect select;
  select.Columns = {{"t", "a", aftInteger, 4}};
  // The rows are worked out at each run from the outer row of that moment: x = 2 gives 20, x = 3
  // gives 30. A result kept from the first run would show up as 20 again.
  select.Rows = [](TKMRExprAO* outerOp, TKMRCursor*) {
    TKMRVariant v;
    outerOp->GetFieldValue(0, v);
    return ExprFakeRows{{std::to_string(v.GetAsInteger() * 10)}};
  };
  select.Correlated = true;
  query.Selects["SELECT a FROM t WHERE t . b = o . x"] = select;
  ExprParsed p = ParseExprValue("(SELECT a FROM t WHERE t.b = o.x)", &query);
  // The cast holds because the whole text is the bracketed SELECT, which makes the subquery node
  // the root.
  auto* node = static_cast<TKMRExprNodeSubquery*>(p.Expression->Root.get());
  // Correlation is settled by the time the parse returns, before anything is bound.
  EXPECT_EQ(node->Correlated, 1);
  p.Expression->BindToOperators(&outer, nullptr, nullptr);
  outer.SetRow({"2", "a"});
  EXPECT_EQ(p.Expression->GetValue(true)->GetAsInteger(), 20);
  outer.SetRow({"3", "a"});
  EXPECT_EQ(p.Expression->GetValue(true)->GetAsInteger(), 30);
  EXPECT_EQ(query.ExecuteCount, 2);
}

TEST_F(ExprSubquery, RowSubquery) {
  ExprFakeSelect select;
  select.Columns = {{"t", "a", aftInteger, 4}, {"t", "b", aftString, 6}};
  // The second row is there to show that a row subquery takes the first one and does not complain
  // about more.
  select.Rows = [](TKMRExprAO*, TKMRCursor*) { return ExprFakeRows{{"7", "seven"}, {"8", "eight"}}; };
  query.Selects["SELECT a , b FROM t"] = select;
  TKMRLexer lexer("(SELECT a, b FROM t)", true, nullptr);
  lexer.NextCommand();
  TKMRExpression e;
  e.ParseSubquery(query, lexer);
  EXPECT_EQ(DumpExprTree(e.Root.get()), "SUBQUERY");
  // The row has to be evaluated first; GetRowValue then hands out its columns by index, counted
  // from 0.
  e.EvaluateRow();
  ASSERT_NE(e.GetRowValue(1), nullptr);
  EXPECT_EQ(e.GetRowValue(0)->GetAsInteger(), 7);
  EXPECT_EQ(e.GetRowValue(1)->GetAsString(), "seven");
  // An index past the last column, or a negative one, gives a null pointer rather than an error,
  // so callers can probe for the end.
  EXPECT_EQ(e.GetRowValue(2), nullptr);
  EXPECT_EQ(e.GetRowValue(-1), nullptr);
}

TEST_F(ExprSubquery, OuterCursorRecordBufferIsPutBackEvenWhenTheRunFails) {
  TKMRTestDatabase database;
  TKMRTestCursor cursor(database, "o");
  TKMRFieldDefs defs;
  BuildTestFieldDefs(defs, {{"x", aftInteger}});
  TKMRIndexDefs indexes;
  TKMRConstraintDefs constraints;
  cursor.CreateTable(defs, indexes, constraints);
  cursor.OpenTable(nullptr, nullptr, nullptr);
  void* own = cursor.RecordBuffer;
  // A second buffer beside the cursor's own, so that the two can be told apart by address during
  // and after a run.
  void* other = cursor.AllocRecordBuffer();
  void* seen = nullptr;
  bool fail = false;
  ExprFakeSelect select;
  select.Columns = {{"t", "a", aftInteger, 4}};
  // The captures are references, so setting fail later also changes the copy of this select that
  // is stored in the query.
  select.Rows = [&](TKMRExprAO*, TKMRCursor* outerCursor) {
    seen = outerCursor->RecordBuffer;
    if (fail) throw std::runtime_error("run failed");
    return ExprFakeRows{{"1"}};
  };
  // Without this mark the result of the first run would be kept, and the later calls would never
  // reach the throw.
  select.Correlated = true;
  query.Selects["SELECT a FROM t"] = select;
  ExprParsed p = ParseExprValue("(SELECT a FROM t)", &query);
  p.Expression->Root->BindToCursor(&cursor, nullptr, nullptr);
  p.Expression->Root->SetRecordBuffer(other, true);
  EXPECT_EQ(p.Expression->GetValue(true)->GetAsInteger(), 1);
  // While the subquery runs, the outer cursor shows the buffer set on the expression; once the run
  // is over it has its own again.
  EXPECT_EQ(seen, other);
  EXPECT_EQ(cursor.RecordBuffer, own);
  fail = true;
  EXPECT_THROW(p.Expression->GetValue(true), std::runtime_error);
  // The buffer is put back on the way out of an exception too. Otherwise the cursor would go on
  // working with a buffer it does not own as its current one.
  EXPECT_EQ(cursor.RecordBuffer, own);
  fail = false;
  EXPECT_EQ(p.Expression->GetValue(true)->GetAsInteger(), 1);
  // Freed only after the last evaluation, because the expression still works with this buffer
  // until then.
  cursor.FreeRecordBuffer(other);
}

TEST_F(ExprSubquery, RunsAfterTheLexerHasMovedToAnotherStatement) {
  query.AddSelect("SELECT a FROM t", aftInteger, {"5"});
  int runs = 0;
  ExprFakeSelect correlated;
  correlated.Columns = {{"u", "b", aftInteger, 4}};
  // The first run gives 6 and later ones 4, so with x = 5 the condition x < (...) turns from true
  // to false only if the subquery really ran again.
  correlated.Rows = [&](TKMRExprAO*, TKMRCursor*) { return ExprFakeRows{{++runs == 1 ? "6" : "4"}}; };
  correlated.Correlated = true;
  query.Selects["SELECT b FROM u"] = correlated;
  TKMRLexer lexer("x = (SELECT a FROM t) AND x < (SELECT b FROM u); SELECT 1, 2", true, nullptr);
  lexer.NextCommand();
  TKMRExpression e;
  e.ParseCondition(&query, lexer);
  e.BindToOperators(&outer, nullptr, nullptr);
  outer.SetRow({"5", "a"});
  // On the next statement, then past the last one: each run makes the subquery's statement
  // current again and leaves the lexer after its SELECT there.
  ASSERT_TRUE(lexer.NextCommand());
  // A position inside the second statement, away from both SELECTs of the condition, so a run that
  // read on from here would not find its own text.
  lexer.SetTokenPosition(2);
  EXPECT_EQ(e.GetValue(true)->GetAsLogical(), true);
  EXPECT_EQ(lexer.CurrentCommandIndex(), 0);
  // The text has two statements, with indexes 0 and 1, so 2 lies past the end.
  EXPECT_FALSE(lexer.SetCurrentCommandIndex(2));
  EXPECT_FALSE(lexer.NextCommand());
  EXPECT_EQ(e.GetValue(true)->GetAsLogical(), false);
  EXPECT_EQ(lexer.CurrentCommandIndex(), 0);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(query.ExecuteCount, 3);  // the uncorrelated one once, the correlated one each time

  // Deciding correlation puts the lexer back on the statement and token where it stood.
  TKMRExprNode* subquery = e.Root->Child(0)->Child(1);
  ASSERT_NE(dynamic_cast<TKMRExprNodeSubquery*>(subquery), nullptr);
  ASSERT_TRUE(lexer.SetCurrentCommandIndex(1));
  lexer.SetTokenPosition(2);
  // The uncorrelated subquery can be bound with no cursor or operator at all; the correlated one
  // below cannot. Unlike a run, which stays on statement 0, this question leaves the lexer at
  // statement 1, token 2.
  EXPECT_TRUE(subquery->CanBindTo(nullptr, nullptr, false, nullptr));
  EXPECT_EQ(lexer.CurrentCommandIndex(), 1);
  EXPECT_EQ(lexer.GetTokenPosition(), 2);
  EXPECT_EQ(e.Root->Child(1)->Child(1)->CanBindTo(nullptr, nullptr, false, nullptr), false);
  EXPECT_EQ(lexer.CurrentCommandIndex(), 1);
  EXPECT_EQ(lexer.GetTokenPosition(), 2);
}

TEST_F(ExprSubquery, LastAutoIncAndRowNum) {
  query.Tables["alumnos"]["norden"] = {aftAutoIncSmallInt, 41};
  ExprParsed p = ParseExprValue("LASTAUTOINC(alumnos, norden)", &query);
  EXPECT_EQ(p.Dump(), "LASTAUTOINC[alumnos,norden]");
  EXPECT_EQ(p.Expression->GetResultType(), aftAutoIncSmallInt);
  EXPECT_EQ(p.Expression->GetValue(true)->GetAsLargeInt(), 41);
  // The reported type is the column's, but the value itself is held as a large integer.
  EXPECT_EQ(p.Expression->GetValue(true)->DataType, bftLargeInt);
  ExprParsed memory = ParseExprValue("LASTAUTOINC(alumnos MEMORY, norden)", &query);
  // The table is opened by the parse already, as no value has been asked for yet. The word MEMORY
  // changes the path it is opened under.
  EXPECT_EQ(query.OpenedTables.back(), "Default/DB/alumnos/memory");
  ExprParsed where = ParseExprCondition("norden = LASTAUTOINC(alumnos, norden)", false, false, &query);
  EXPECT_EQ(query.OpenedTables.back(), "Default/DB/alumnos");
  EXPECT_EQ(where.Dump(), "=(norden,LASTAUTOINC[alumnos,norden])");
  // Each of these fails in the parse with its own code: no opening bracket, an unknown field, an
  // unknown table, a missing comma, and a word before the closing bracket.
  EXPECT_KMR_ERROR(30086, ParseExprValue("LASTAUTOINC alumnos", &query));
  EXPECT_KMR_ERROR(30337, ParseExprValue("LASTAUTOINC(alumnos, nada)", &query));
  EXPECT_KMR_ERROR(10028, ParseExprValue("LASTAUTOINC(nada, norden)", &query));
  EXPECT_KMR_ERROR(30334, ParseExprValue("LASTAUTOINC(alumnos norden)", &query));
  EXPECT_KMR_ERROR(30089, ParseExprValue("LASTAUTOINC(alumnos, norden x)", &query));

  ExprParsed rownum = ParseExprValue("ROWNUM");
  // ROWNUM counts evaluations and needs no binding: each GetValue moves it on by one, so reading
  // it twice for one row would use up two numbers.
  EXPECT_EQ(rownum.Expression->GetValue(true)->GetAsInteger(), 1);
  EXPECT_EQ(rownum.Expression->GetValue(true)->GetAsInteger(), 2);
  EXPECT_EQ(rownum.Expression->GetResultType(), aftInteger);
}
