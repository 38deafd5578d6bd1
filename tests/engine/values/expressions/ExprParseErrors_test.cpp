// Parse errors of conditions and values: code, message, line and column; and the guards against
// bad input (nesting, backtracking, malformed calls).
#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/lexer/KMRSQLParams.h"
#include "tests/engine/values/variant/VariantTestUtil.h"
#include "tests/engine/values/support/ExprFakeQuery.h"
#include "tests/engine/values/support/ExprTreeDump.h"

namespace {

// The tests here feed short texts to the condition and value parsers and check how they are
// refused. ErrorCase rows give a text, the parser to use and the expected code and message, and
// ParseError turns the raised exception into such a pair for comparison. The later tests look
// mostly at the code alone, through RaisedCode, or at the dumped tree when the text must parse.
// The nesting tests depend on each other's limits: moderate depths have to parse while excessive
// ones have to raise 30507.
struct ErrorCase {
  const char* text;
  bool condition;
  int32_t code;
  const char* message;
};

// The message of the EKMRException without its " - Native error: " tail, and its code.
std::pair<int32_t, std::string> ParseError(const std::string& text, bool condition) {
  // Only EKMRException is turned into a pair; an exception of another type leaves this function
  // and fails the calling test. The parsed result is dropped, since only the error matters.
  try {
    if (condition)
      ParseExprCondition(text);
    else
      ParseExprValue(text);
  } catch (const EKMRException& e) {
    std::string m = e.Message();
    // The tail is cut at its first occurrence. A message without it is returned whole, because
    // npos must not be taken for a position.
    const size_t tail = m.find(" - Native error: ");
    return {e.NativeError(), tail == std::string::npos ? m : m.substr(0, tail)};
  }
  // A text that parses gives code 0 and an empty message. Every row of the table expects a nonzero
  // code, so an unexpected success shows up as a mismatch.
  return {0, ""};
}

}  // namespace

TEST(ExprParseErrors, CodesMessagesAndPositions) {
  const ErrorCase cases[] = {
      {"=", true, 30066, "Boolean expression expected, but '=' found at line 1, column 1"},
      {"a = 1 AND", true, 30069, "Boolean expression expected, but '' found at line 1, column 7"},
      {"a = 1 OR\n  = 2", true, 30070, "Boolean expression expected, but '=' found at line 2, column 3"},
      {"a IS NOT maybe", true, 30067, "Token 'TRUE, FALSE or UNKNOWN' expected, but 'maybe' found at line 1, column 10"},
      {"(a = 1) IS NULL", true, 30067, "Token 'TRUE, FALSE or UNKNOWN' expected, but 'NULL' found at line 1, column 12"},
      {"x LIKE 'a' ESCAPE 'ab'", true, 20294,
       "Invalid escape character length (should be a single character) at line 1, column 19"},
      {"x LIKE 'a' ESCAPE ''", true, 20294,
       "Invalid escape character length (should be a single character) at line 1, column 19"},
      {"SUM x", false, 30074, "Token '(' expected, but 'x' found at line 1, column 5"},
      {"SUM()", false, 30102, "Argument expected for function 'SUM' at line 1, column 5"},
      {"MAX(a b)", false, 30075, "Token ')' expected, but 'b' found at line 1, column 7"},
      {"COUNT(* a)", false, 30073, "Token ')' expected, but 'a' found at line 1, column 9"},
      {"CAST(x AS BLOB)", false, 30077, "Cannot convert an expression to specified type: 'BLOB'"},
      {"CAST(x AS INTEGER(5 x))", false, 30465, "Token ')' expected, but 'x' found at line 1, column 21"},
      {"CAST(x AS INTEGER y)", false, 30076, "Token ')' expected, but 'y' found at line 1, column 19"},
      {"POSITION 'a'", false, 30078, "Token '(' expected, but 'a' found at line 1, column 10"},
      {"POSITION(,s)", false, 30079, "Argument expected for function 'POS' at line 1, column 10"},
      {"POSITION('a' FROM s)", false, 30080, "Token ',' or 'IN' expected, but 'FROM' found at line 1, column 14"},
      {"POSITION('a' IN )", false, 30081, "Argument expected for function 'POS' at line 1, column 17"},
      {"POS('a', s x)", false, 30082, "Token ')' expected, but 'x' found at line 1, column 12"},
      {"EXTRACT YEAR", false, 20277, "Token '(' expected, but 'YEAR' found at line 1, column 9"},
      {"EXTRACT(WEEK FROM d)", false, 20278,
       "Token 'YEAR or MONTH or DAY or HOUR or MINUTE or SECOND' expected, but 'WEEK' found at line 1, column 9"},
      {"EXTRACT(DATE FROM d)", false, 20279,
       "Token 'YEAR or MONTH or DAY or HOUR or MINUTE or SECOND' expected, but 'DATE' found at line 1, column 9"},
      {"EXTRACT(YEAR d)", false, 20280, "Token 'FROM' expected, but 'd' found at line 1, column 14"},
      {"EXTRACT(YEAR FROM )", false, 20281, "Argument expected for function 'EXTRACT (... FROM ...)' at line 1, column 19"},
      {"EXTRACT(YEAR FROM d x)", false, 20282, "Token ')' expected, but 'x' found at line 1, column 21"},
      {"LENGTH a", false, 30083, "Token '(' expected, but 'a' found at line 1, column 8"},
      {"LENGTH(a b)", false, 30084, "Token ')' expected, but 'b' found at line 1, column 10"},
      {"LENGTH()", false, 30085, "Argument expected for function 'LENGTH' at line 1, column 8"},
      {"ABS x", false, 20261, "Token '(' expected, but 'x' found at line 1, column 5"},
      {"SQRT()", false, 20262, "Argument expected for function 'SQRT' at line 1, column 6"},
      {"COS(x y)", false, 20263, "Token ')' expected, but 'y' found at line 1, column 7"},
      {"POWER 2", false, 20264, "Token '(' expected, but '2' found at line 1, column 7"},
      {"POWER(,2)", false, 20265, "Argument expected for function 'POWER' at line 1, column 7"},
      {"POWER(2 3)", false, 20267, "comma (\",\") expected but not found at line 1, column 9"},
      {"POWER(2,)", false, 20268, "Argument expected for function 'POWER' at line 1, column 9"},
      {"POWER(2,3 x)", false, 20266, "Token ')' expected, but 'x' found at line 1, column 11"},
      {"ROUND 2", false, 30502, "Token '(' expected, but '2' found at line 1, column 7"},
      {"ROUND()", false, 30503, "Argument expected for function 'ROUND' at line 1, column 7"},
      {"ROUND(x,)", false, 30504, "Argument expected for function 'ROUND' at line 1, column 9"},
      {"ROUND(x, 2, 'a')", false, 30505, "Argument expected for function 'ROUND' at line 1, column 13"},
      {"ROUND(x, 2, SELECT)", false, 30512, "Unknown rounding mode 'SELECT' at line 1, column 13"},
      {"ROUND(x y)", false, 30506, "Token ')' expected, but 'y' found at line 1, column 9"},
      {"UPPER a", false, 30090, "Token '(' expected, but 'a' found at line 1, column 7"},
      {"UPPER(a b)", false, 30091, "Token ')' expected, but 'b' found at line 1, column 9"},
      {"UPPER()", false, 30092, "String argument expected for function 'UPPER', but '' found at line 1, column 7"},
      {"TOSTRING a", false, 30093, "Token '(' expected, but 'a' found at line 1, column 10"},
      {"TOSTRING(,'YY')", false, 30094, "Argument expected for function 'unknown' at line 1, column 10"},
      {"TOSTRING(d 'YY')", false, 30095, "Token ',' expected, but 'YY' found at line 1, column 12"},
      {"TOSTRING(d, YY)", false, 30096, "Const DateFormat string expected, but 'YY' found at line 1, column 13"},
      {"TOSTRING(d, 'YY' x)", false, 30097, "Token ')' expected, but 'x' found at line 1, column 18"},
      {"SUBSTRING a", false, 30098, "Token '(' expected, but 'a' found at line 1, column 11"},
      {"SUBSTRING(,1)", false, 30099, "Argument expected for function 'unknown' at line 1, column 11"},
      {"SUBSTRING(s 1)", false, 30100, "Token ',' or 'from' expected, but '1' found at line 1, column 13"},
      {"SUBSTRING(s, )", false, 30101, "Argument expected for function 'unknown' at line 1, column 14"},
      {"SUBSTRING(s, 1 x)", false, 30103, "Token ')' or ',' or 'FOR' expected, but 'x' found at line 1, column 16"},
      {"SUBSTRING(s, 1, 2 x)", false, 30104, "Token ')' expected, but 'x' found at line 1, column 19"},
      {"TODATE a", false, 30105, "Token '(' expected, but 'a' found at line 1, column 8"},
      {"TODATE('x' 'YY')", false, 30108, "Token ',' expected, but 'YY' found at line 1, column 12"},
      {"TODATE(,'YY')", false, 30107, "Argument expected for function 'ToDate' at line 1, column 8"},
      {"TODATE('x', YY)", false, 30109, "Const DateFormat string expected, but 'YY' found at line 1, column 13"},
      {"TODATE('x', 'YY' z)", false, 30106, "Token ')' expected, but 'z' found at line 1, column 18"},
      {"DATE 5", false, 20283, "Date string expected \"YYYY-MM-DD\", but found \"5\" at line 1, column 6"},
      {"DATE '2020/1/5'", false, 20284, "Token 'YYYY-MM-DD' expected, but '2020/1/5' found at line 1, column 6"},
      {"TIME 5", false, 20285, "Time string expected \"HH:MM:SS\", but found \"5\" at line 1, column 6"},
      {"TIME '10:2'", false, 20286, "Token 'HH:MM:SS' expected, but '10:2' found at line 1, column 6"},
      {"TIMESTAMP 5", false, 20287, "Time string expected \"HH:MM:SS\", but found \"5\" at line 1, column 11"},
      {"TIMESTAMP '2020'", false, 20288, "Token 'YYYY-MM-DD' expected, but '2020' found at line 1, column 11"},
      {"COALESCE a", false, 20275, "Token '(' expected, but 'a' found at line 1, column 10"},
      {"COALESCE()", false, 20276, "COALESCE arguments are missing at line 1, column 10"},
      {"COALESCE(a, b, =)", false, 30508, "Argument expected for function 'COALESCE' at line 1, column 16"},
      {"COALESCE(a, =)", false, 30508, "Argument expected for function 'COALESCE' at line 1, column 13"},
      {"CASE WHEN THEN 1 END", false, 30474,
       "Search Condition for CASE function expected, but 'THEN' found at line 1, column 11"},
      {"CASE WHEN a = 1 2 END", false, 30475, "Token 'THEN' expected, but '2' found at line 1, column 17"},
      {"CASE WHEN a = 1 THEN END", false, 30476,
       "When Expression for CASE function expected, but 'END' found at line 1, column 22"},
      {"CASE WHEN a = 1 THEN 2 ELSE END", false, 30477,
       "'Else Result Expression' for CASE function expected, but 'END' found at line 1, column 29"},
      {"CASE WHEN a = 1 THEN 2", false, 30478, "Token 'END' expected, but '' found at line 1, column 22"},
      {"CASE = 1", false, 30467, "Input expression for CASE function expected, but '=' found at line 1, column 6"},
      {"CASE a 1 THEN 2 END", false, 30468, "Token 'WHEN' expected, but '1' found at line 1, column 8"},
      {"CASE a WHEN THEN 2 END", false, 30469,
       "When Expression for CASE function expected, but 'THEN' found at line 1, column 13"},
      {"CASE a WHEN 1 2 END", false, 30470, "Token 'THEN' expected, but '2' found at line 1, column 15"},
      {"CASE a WHEN 1 THEN END", false, 30469,
       "When Expression for CASE function expected, but 'END' found at line 1, column 20"},
      {"CASE a WHEN 1 THEN 2 ELSE END", false, 30471,
       "'Else Result Expression' for CASE function expected, but 'END' found at line 1, column 27"},
      {"CASE a WHEN 1 THEN 2 x", false, 30472, "Token 'END' expected, but 'x' found at line 1, column 22"},
      {"MIMETOBIN 'x'", false, 30479, "Token '(' expected, but 'x' found at line 1, column 11"},
      {"MIMETOBIN(x)", false, 30480, "String argument expected for function 'MimeToBin()', but 'x' found at line 1, column 11"},
      {"MIMETOBIN('x' y)", false, 30481, "Token ')' expected, but 'y' found at line 1, column 15"},
      {"LASTAUTOINC(t, f)", false, 30511, "LASTAUTOINC not allowed in this expression at line 1, column 1"},
      {"x = (SELECT a FROM t)", true, 30510, "Subquery not allowed in this expression at line 1, column 6"},
      {"EXISTS (SELECT a FROM t)", true, 30510, "Subquery not allowed in this expression at line 1, column 9"},
      {"(SYSDATE - 1 x)", false, 30501, "Token ')' expected, but 'x' found at line 1, column 14"},
  };
  // The checks are EXPECTs, so one wrong row does not hide the rows after it; the text is printed
  // with each failure to tell which row it was.
  for (const auto& c : cases) {
    const auto [code, message] = ParseError(c.text, c.condition);
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(message, c.message) << c.text;
  }
}

TEST(ExprParseErrors, EntryPointsPastTheEnd) {
  TKMRLexer lexer("a = 1", true, nullptr);
  // The lexer is moved to its command first, and the loop below then reads it to the end, so that
  // the entry points start with no token left.
  lexer.NextCommand();
  TToken token;
  while (lexer.GetNextToken(token)) {
  }
  TKMRExpression e;
  // The three calls share one exhausted lexer and the first two one expression, so a refused parse
  // must leave the expression fit for another call. Each entry point has its own code for a
  // missing start, which tells the caller what was being read.
  EXPECT_EQ(RaisedCode([&] { e.ParseCondition(nullptr, lexer); }), 30118);
  EXPECT_EQ(RaisedCode([&] { e.ParseValue(nullptr, lexer); }), 30136);
  ExprFakeQuery query;
  EXPECT_EQ(RaisedCode([&] { e.ParseSubquery(query, lexer); }), 30497);
}

TEST(ExprParseErrors, BlankFilter) {
  TKMRExpression e;
  // A filter holding only blanks and a comment counts as empty, just like a text of no length:
  // both give 30119 and not the 30118 that ParseCondition raises on an exhausted lexer.
  EXPECT_EQ(RaisedCode([&] { e.ParseFilter(nullptr, "  -- nothing\n", false, false); }), 30119);
  EXPECT_EQ(RaisedCode([&] { e.ParseFilter(nullptr, "", false, false); }), 30119);
}

TEST(ExprParseErrors, DeepNestingIsAParseErrorNotACrash) {
  // Each opening ends in exactly one parenthesis, so the same run of closing ones balances them
  // all and depth is the only thing to object to. They enter the grammar by different ways: a
  // plain group, a negated condition, a sign and several kinds of function call. A way that misses
  // the depth check could exhaust the stack and end the whole test program instead of failing one
  // expectation.
  for (const std::string open : {"(", "NOT (", "UPPER(", "-(", "ABS(", "COALESCE("}) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += open;
    text += "a";
    for (int i = 0; i < 20000; ++i) text += ")";
    EXPECT_EQ(RaisedCode([&] { ParseExprCondition(text); }), 30507) << open;
  }
  // These chains have no parentheses at all. Depth must be bounded here too, because each further
  // operator makes the tree one level deeper, which matters to whatever walks or frees it later.
  std::string chain = "a = 1";
  for (int i = 0; i < 20000; ++i) chain += " OR a = 1";
  EXPECT_EQ(RaisedCode([&] { ParseExprCondition(chain); }), 30507);
  // The same for a chain of factors, read through the value entry point, so the bound does not
  // rest on the condition rules alone.
  std::string product = "a";
  for (int i = 0; i < 20000; ++i) product += " * a";
  EXPECT_EQ(RaisedCode([&] { ParseExprValue(product); }), 30507);
}

TEST(ExprParseErrors, ModerateNestingParses) {
  std::string text, close;
  for (int i = 0; i < 60; ++i) {
    text += "(";
    close += ")";
  }
  // Parentheses leave no node behind: sixty levels give the same dump as the bare comparison. The
  // next check puts them around a text, which must still be taken as the left operand of '=' and
  // not as a finished condition.
  EXPECT_EQ(ParseExprCondition(text + "a = 1" + close).Dump(), "=(a,1)");
  EXPECT_EQ(ParseExprCondition(text + "'x'" + close + " = a").Dump(), "=[ns]('x',a)");
  // A chain of 900 ORs is a tree 900 deep: parsed, evaluated and freed within the stack.
  std::string chain = "1 = 0";
  // The terms run from "1 = 0" to "1 = 899", 900 comparisons in all. Only the one with 1 is true,
  // and it is enough to make the whole chain true.
  for (int i = 1; i < 900; ++i) chain += " OR 1 = " + std::to_string(i);
  ExprParsed parsed = ParseExprCondition(chain);
  EXPECT_TRUE(parsed.Expression->GetBoolean());
}

TEST(ExprParseErrors, BacktrackingStaysPolynomial) {
  // Text values in parentheses fail the numeric rules at every level and are read again by the
  // string and date rules; without the memory of the value rules this takes exponential time.
  std::string text, close;
  // If each level read its content twice, forty levels would mean 2^40 readings, about a million
  // million. A loss of the memory therefore shows as a test that does not finish, rather than as a
  // wrong dump.
  for (int i = 0; i < 40; ++i) {
    text += "(";
    close += ")";
  }
  // The deep group stands on both sides of the AND, once around a concatenation and once around a
  // lone text, so the second operand is read after the first has already been through the rules.
  EXPECT_EQ(ParseExprCondition(text + "'x' || 'y'" + close + " = a AND " + text + "'z'" + close + " <> b").Dump(),
            "AND(=(CONCAT('x','y'),a),<>[ns]('z',b))");
  // Function calls nested in each other: each is read by the concatenation rule and again as a
  // single term, at every level.
  std::string calls, ends;
  for (int i = 0; i < 30; ++i) {
    // Even steps open SUBSTRING and odd ones UPPER. The closing parts are put in front of the
    // earlier ones, since the innermost call closes first: two steps give "SUBSTRING(UPPER(" and
    // ") FROM 1)".
    calls += i % 2 ? "UPPER(" : "SUBSTRING(";
    ends = (i % 2 ? ")" : " FROM 1)") + ends;
  }
  // Only acceptance is checked, and indirectly the time: doubling at each of the thirty levels
  // would already cost about a thousand million readings.
  EXPECT_NO_THROW(ParseExprCondition(calls + "a" + ends + " = 'x'"));
  // A failed comparison falls back to the operand as a condition; the rest is left to the caller.
  EXPECT_EQ(ParseExprCondition(text + "'x'" + close + " = = a").Dump(), "'x'");
}

// The depth at which nesting around an operand first raises 30507 depends on the levels the
// grammar passes through, not on how the operand is written: a lone field name is read by a
// shortcut, a qualified one by the full value grammar, and both must stop at the same depth.
TEST(ExprParseErrors, NestingBoundIsTheSameForALoneOperand) {
  // Builds the operand inside the given number of openings and returns the code raised. For
  // "ABS(", "a", a condition and depth 2 the text is "ABS(ABS(a)) = 1"; the comparison is added
  // outside the nesting, so it does not change the count.
  auto raisesAt = [](const std::string& open, const std::string& operand, bool condition, int depth) {
    std::string text, close;
    for (int i = 0; i < depth; ++i) {
      text += open;
      close += ")";
    }
    text += operand + close;
    if (condition) text += " = 1";
    return RaisedCode([&] {
      if (condition)
        ParseExprCondition(text);
      else
        ParseExprValue(text);
    });
  };
  // Deeper nesting only raises sooner: the first depth that raises, by halving.
  auto firstFailingDepth = [&](const std::string& open, const std::string& operand, bool condition) {
    int low = 1, high = 300;
    // The halving needs an upper end that is known to raise. Where even 300 levels pass, 0 is
    // returned, a depth that the search itself cannot give.
    if (raisesAt(open, operand, condition, high) != 30507) return 0;
    // Throughout the loop, high raises and every depth below low does not. With a bound of 100,
    // the middle 150 raises and high becomes 150, then 75 passes and low becomes 76, until both
    // meet at 100. The middle is always below high, so each step narrows the range.
    while (low < high) {
      const int middle = (low + high) / 2;
      if (raisesAt(open, operand, condition, middle) == 30507)
        high = middle;
      else
        low = middle + 1;
    }
    return low;
  };
  for (const std::string open : {"(", "ABS(", "UPPER("}) {
    for (const bool condition : {false, true}) {
      // The qualified name sets the expected depth, as it takes the full value grammar. The bound
      // itself is not written down, so it may be changed without touching this test.
      const int expected = firstFailingDepth(open, "t.a", condition);
      // This also rejects the 0 of a search that found no bound; without it, operands that never
      // raise would agree with each other and pass.
      EXPECT_GT(expected, 1) << open << condition;
      // A shortcut that skipped the count of even one grammar level would let the lone name go
      // deeper than the qualified one, and the two depths would differ. The bracketed name below
      // is held to the same depth.
      EXPECT_EQ(firstFailingDepth(open, "a", condition), expected) << open << condition;
      EXPECT_EQ(firstFailingDepth(open, "[a]", condition), expected) << open << condition;
    }
  }
}
