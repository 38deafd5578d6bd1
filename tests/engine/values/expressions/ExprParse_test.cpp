// Parse shapes of conditions and values: text -> tree, with operator codes, flags and rewrites.
#include <gtest/gtest.h>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/expressions/KMRExprNodeConst.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/lexer/KMRSQLParams.h"
#include "tests/engine/values/support/ExprTreeDump.h"

namespace {

// Checks the expression parser by comparing strings: a text is parsed, its tree is dumped, and the
// dump must equal the expected one, so node kinds, child order and bracketed marks are judged
// together. Most cases sit in tables of text and dump that a loop sends through one of two small
// wrappers. Tests with parameters set up their own lexer instead, and those that care where
// parsing stopped keep the parse result and ask its lexer for the current token. No test binds an
// expression to data or asks for its value.
struct ShapeCase {
  const char* text;
  const char* tree;
};

// Both switches go straight to the parser. Where they have an effect they come back in the dump as
// the marks ci and p, which is how the tests below see them.
std::string ConditionTree(const std::string& text, bool ci = false, bool partial = false) {
  return ParseExprCondition(text, ci, partial).Dump();
}

std::string ValueTree(const std::string& text) { return ParseExprValue(text).Dump(); }

}  // namespace

TEST(ExprParse, ConditionShapes) {
  // A chain of AND becomes one node with all operands, even through parentheses, while a chain of
  // OR nests to the left. The ns mark appears where a string literal or NULL meets a non-literal
  // side, so 'A' = 'B' and 'A' = 5 go without it. LIKE turns into a prefix comparison only if its
  // one wildcard is a closing % after some text: 'abc%' becomes =[p,ns] with 'abc', but 'a_c%',
  // '%' and a pattern with ESCAPE stay LIKE. The first AND after BETWEEN belongs to its range, the
  // next one joins conditions.
  const ShapeCase cases[] = {
      {"a = 1 OR b = 2 OR c = 3", "OR(OR(=(a,1),=(b,2)),=(c,3))"},
      {"a = 1 AND b = 2 AND c = 3", "AND(=(a,1),=(b,2),=(c,3))"},
      {"a = 1 AND (b = 2 AND c = 3)", "AND(=(a,1),=(b,2),=(c,3))"},
      {"(a = 1 OR b = 2) AND c = 3", "AND(OR(=(a,1),=(b,2)),=(c,3))"},
      {"a = 1 OR b = 2 AND c = 3", "OR(=(a,1),AND(=(b,2),=(c,3)))"},
      {"NOT a = 1", "NOT(=(a,1))"},
      {"NOT (a = 1 OR b = 2)", "NOT(OR(=(a,1),=(b,2)))"},
      {"a IS TRUE", "a"},
      {"a IS NOT FALSE", "a"},
      {"a IS NOT TRUE", "NOT(a)"},
      {"a IS FALSE", "NOT(a)"},
      {"a IS UNKNOWN", "ISNULL(a)"},
      {"a IS NOT UNKNOWN", "ISNOTNULL(a)"},
      {"(a = 1) IS FALSE", "NOT(=(a,1))"},
      {"a IS NULL", "ISNULL(a)"},
      {"a IS NOT NULL", "ISNOTNULL(a)"},
      {"[date] = 1", "=(date,1)"},
      {"t.date = 1", "=(t.date,1)"},
      {"a <> 1", "<>(a,1)"},
      {"a > 1", ">(a,1)"},
      {"a < 1", "<(a,1)"},
      {"a >= 1", ">=(a,1)"},
      {"a <= 1", "<=(a,1)"},
      {"5 < x", "<(5,x)"},
      {"a = b", "=(a,b)"},
      {"grupo = 'A'", "=[ns](grupo,'A')"},
      {"'A' = grupo", "=[ns]('A',grupo)"},
      {"'A' = 'B'", "=('A','B')"},
      {"'A' = 5", "=('A',5)"},
      {"name = NULL", "=[ns](name,NULL:INTEGER)"},
      {"NULL = name", "=[ns](NULL:INTEGER,name)"},
      {"x = 1 + 2", "=(x,ADD(1,2))"},
      {"curso = '6' and grupo = 'A'", "AND(=[ns](curso,'6'),=[ns](grupo,'A'))"},
      {"name LIKE 'abc%'", "=[p,ns](name,'abc')"},
      {"name NOT LIKE 'abc%'", "<>[p,ns](name,'abc')"},
      {"name LIKE 'a_c%'", "LIKE(name,'a_c%')"},
      {"name LIKE '%abc'", "LIKE(name,'%abc')"},
      {"name LIKE 'a%c%'", "LIKE(name,'a%c%')"},
      {"name LIKE '%'", "LIKE(name,'%')"},
      {"name LIKE 'ab%' ESCAPE '!'", "LIKE[esc=!](name,'ab%')"},
      {"name NOT LIKE 'a_'", "NOTLIKE(name,'a_')"},
      {"x IN (1 2 3)", "IN(x,1,2,3)"},
      {"x IN (1, 2, 3)", "IN(x,1,2,3)"},
      {"x NOT IN ('a', 'b')", "NOTIN(x,'a','b')"},
      {"x BETWEEN 1 AND 5", "BETWEEN(x,1,5)"},
      {"x NOT BETWEEN 1 AND 5", "NOTBETWEEN(x,1,5)"},
      {"x BETWEEN 1 AND 5 AND y = 2", "AND(BETWEEN(x,1,5),=(y,2))"},
      {"TRUE", "TRUE"},
      {"FALSE OR a = 1", "OR(FALSE,=(a,1))"},
      {"a", "a"},
      {"(a)", "a"},
      {"((a = 1))", "=(a,1)"},
      {"UPPER(name) = 'ABC'", "=[ns](UPPER(name),'ABC')"},
      {"numero = '200123'", "=[ns](numero,'200123')"},
  };
  // The text is streamed into the message because all rows share one check, and a failure must
  // name its row.
  for (const auto& c : cases) EXPECT_EQ(ConditionTree(c.text), c.tree) << c.text;
}

TEST(ExprParse, CaseOptionGoesOnlyIntoComparisonsAndLike) {
  // The IN operand stays without the ci mark although the option was on for the whole parse.
  EXPECT_EQ(ConditionTree("a = 'x' AND b LIKE '%y' AND c IN ('z')", true),
            "AND(=[ci,ns](a,'x'),LIKE[ci](b,'%y'),IN(c,'z'))");
  // The prefix rewrite of LIKE keeps the case option, so a single comparison can carry all three
  // marks.
  EXPECT_EQ(ConditionTree("name LIKE 'ab%'", true), "=[ci,p,ns](name,'ab')");
}

TEST(ExprParse, PartialKeyMarkOfFilters) {
  // The closing star counts as a mark only with the partial switch on: it is cut from the literal
  // and p is set. With the switch off, as in the next check, the star stays in the literal as an
  // ordinary character.
  EXPECT_EQ(ConditionTree("Name = 'Ab*'", false, true), "=[p,ns](Name,'Ab')");
  EXPECT_EQ(ConditionTree("Name = 'Ab*'", false, false), "=[ns](Name,'Ab*')");
  EXPECT_EQ(ConditionTree("Name = 'Ab'", false, true), "=[ns](Name,'Ab')");
  EXPECT_EQ(ConditionTree("Name = ''", false, true), "ISNULL(Name)");
}

TEST(ExprParse, NullParameterOfATextTypeBecomesANullTest) {
  TKMRSQLParams params;
  TKMRSQLParam& p = params.AddParam();
  p.Name = "p";
  // Clear leaves the parameter null but typed, and the type decides the outcome: a null of a text
  // type turns = into ISNULL and <> into ISNOTNULL, whichever side it stands on, while the integer
  // null of q stays a comparison with a NULL literal.
  p.Clear(bftString);
  TKMRSQLParam& q = params.AddParam();
  q.Name = "q";
  q.Clear(bftInteger);
  auto parse = [&](const std::string& text) {
    TKMRLexer lexer(text, false, &params);
    // NextCommand has to come first: it makes the statement current, and ParseCondition reads from
    // there.
    lexer.NextCommand();
    TKMRExpression e;
    e.ParseCondition(nullptr, lexer);
    return DumpExprTree(e.Root.get());
  };
  EXPECT_EQ(parse("name = :p"), "ISNULL(name)");
  EXPECT_EQ(parse("name <> :p"), "ISNOTNULL(name)");
  EXPECT_EQ(parse(":p = name"), "ISNULL(name)");
  EXPECT_EQ(parse("name = :q"), "=[ns](name,NULL:INTEGER)");
}

TEST(ExprParse, ParametersAsLiterals) {
  TKMRSQLParams params;
  // The return type must be spelled out as a reference. A plain auto would return a copy, and the
  // values set on it below would never reach params.
  auto add = [&](const char* name) -> TKMRSQLParam& {
    TKMRSQLParam& p = params.AddParam();
    p.Name = name;
    return p;
  };
  add("n").SetAsInteger(7);
  add("s").SetAsString("abc");
  add("b").SetAsLogical(true);
  add("d").SetAsDateDay(738000);
  TKMRLexer lexer(":n + 1 = 8 AND :s = x AND :b AND :d = y", false, &params);
  lexer.NextCommand();
  TKMRExpression e;
  e.ParseCondition(nullptr, lexer);
  // The logical parameter stands alone as an operand and becomes TRUE. The date's text is taken
  // from the parsed node itself (fourth operand of the AND, left side), so the check proves its
  // place and its DATE type but not how the day is written.
  EXPECT_EQ(DumpExprTree(e.Root.get()), "AND(=(ADD(7,1),8),=[ns]('abc',x),TRUE,=[ns](DATE:" +
                                            std::string(e.Root->Child(3)->Child(0)->Value.GetAsString()) + ",y))");
}

TEST(ExprParse, ValueShapes) {
  // Subtraction has no node of its own: a - b - c is one ADD with negated operands. A plus becomes
  // CONCAT once a string literal or || takes part, so ape1 + ' ' + ape2 is a single CONCAT of
  // three, while a minus keeps ADD even beside a string. Whole numbers stay plain up to
  // 2147483646; 2147483647 is already LARGEINT. The dump writes floats with a decimal comma, and a
  // CASE without an operand has nothing before its first bar.
  const ShapeCase cases[] = {
      {"2147483646", "2147483646"},
      {"2147483647", "LARGEINT:2147483647"},
      {"9999999999", "LARGEINT:9999999999"},
      {"1.5", "FLOAT:1,5"},
      {"-5", "NEG(5)"},
      {"+5", "5"},
      {"a - b - c", "ADD(a,NEG(b),NEG(c))"},
      {"a + b", "ADD(a,b)"},
      {"a * b / c", "DIV(MUL(a,b),c)"},
      {"a + b * c", "ADD(a,MUL(b,c))"},
      {"(a + b) * c", "MUL(ADD(a,b),c)"},
      {"'x' || 'y'", "CONCAT('x','y')"},
      {"'x' + 'y'", "CONCAT('x','y')"},
      {"a + b || c", "CONCAT(a,b,c)"},
      {"ape1 + ' ' + ape2", "CONCAT(ape1,' ',ape2)"},
      {"[date]", "date"},
      {"t.date", "t.date"},
      {"t.*", "t.*"},
      {"SUM(DISTINCT x)", "SUM[distinct](x)"},
      {"COUNT(*)", "COUNT(*)"},
      {"COUNT(x)", "COUNT(x)"},
      {"MAX(numero)", "MAX(numero)"},
      {"AVG(x) + 1", "ADD(AVG(x),1)"},
      {"CAST(x AS VARCHAR(10))", "CAST[STRING](x,10)"},
      {"CAST(x, INTEGER)", "CAST[INTEGER](x)"},
      {"CAST(x AS INTEGER)", "CAST[INTEGER](x)"},
      {"CAST(NULL AS INTEGER)", "CAST[INTEGER](NULL:INTEGER)"},
      {"CAST(NULL, INTEGER)", "CAST[INTEGER](NULL:INTEGER)"},
      {"CAST(NULL INTEGER)", "CAST[INTEGER](NULL:INTEGER)"},
      {"EXTRACT(YEAR FROM d)", "EXTRACT[YEAR](d)"},
      {"EXTRACT(SECOND FROM d)", "EXTRACT[SECOND](d)"},
      {"ROUND(x)", "ROUND(x)"},
      {"ROUND(x, 2)", "ROUND(x,2)"},
      {"ROUND(x, 2, HALFUP)", "ROUND(x,2,287)"},
      {"POSITION('a' IN s)", "POSITION('a',s)"},
      {"POS('a', s)", "POSITION('a',s)"},
      {"SUBSTRING(s FROM 2 FOR 3)", "SUBSTRING(s,2,3)"},
      {"SUBSTRING(s, 2, 3)", "SUBSTRING(s,2,3)"},
      {"SUBSTRING(s FROM 2)", "SUBSTRING(s,2)"},
      {"UPPER(a) || LOWER(b)", "CONCAT(UPPER(a),LOWER(b))"},
      {"TRIM(a)", "TRIM(a)"},
      {"LENGTH(a)", "LENGTH(a)"},
      {"SYSDATE - 1", "ADD(SYSDATE,NEG(1))"},
      {"NOW + 1", "ADD(SYSDATE,ADD(1))"},
      {"CURRENT_DATE", "CURRENT_DATE"},
      {"CURRENT_TIME", "CURRENT_TIME"},
      {"'2020-01-01' - SYSDATE", "ADD('2020-01-01',NEG(SYSDATE))"},
      {"d + 1", "ADD(d,1)"},
      {"TODATE('01/05/2020', 'DD/MM/YYYY')", "TODATE['DD/MM/YYYY']('01/05/2020')"},
      {"TOSTRING(d, 'YYYY')", "TOSTRING['YYYY'](d)"},
      {"COALESCE(a, b, 'c')", "COALESCE(a,b,'c')"},
      {"COALESCE(a b)", "COALESCE(a,b)"},
      {"CASE WHEN a = 1 THEN 'x' END", "CASE(|=(a,1):'x')"},
      {"CASE a WHEN 1 THEN 'x' WHEN 2 THEN 'y' ELSE 'z' END", "CASE(a|1:'x'|2:'y'|else:'z')"},
      {"MIMETOBIN('QUJD')", "MIMETOBIN('QUJD')"},
      {"ABS(x)", "ABS(x)"},
      {"POWER(2, 10)", "POWER(2,10)"},
      {"SQRT(x) * 2", "MUL(SQRT(x),2)"},
      {"ROWNUM", "ROWNUM"},
      {"TRUE", "TRUE"},
      {"NULL", "NULL:INTEGER"},
      {"'abc'", "'abc'"},
  };
  for (const auto& c : cases) EXPECT_EQ(ValueTree(c.text), c.tree) << c.text;
}

TEST(ExprParse, NonNumericRightOperandLeavesTheProduct) {
  ExprParsed p = ParseExprValue("2 * 'abc'");
  // A string cannot be a factor, so the product is given up without an error: the tree is the left
  // operand alone and the lexer is back on the star, which the caller then meets as the next
  // token.
  EXPECT_EQ(p.Dump(), "2");
  TToken token;
  p.Lexer->GetCurrentToken(token);
  EXPECT_EQ(token.Text, "*");
}

TEST(ExprParse, DateLiteralPlusNumberIsAConcatenation) {
  // Only the start of the dump is compared, 12 characters for CONCAT(DATE: here, which leaves the
  // written form of the date out of the test.
  EXPECT_EQ(ValueTree("DATE '2020-01-31' + 1").substr(0, 12), "CONCAT(DATE:");
  EXPECT_EQ(ValueTree("TIME '10:20:30'").substr(0, 5), "TIME:");
  EXPECT_EQ(ValueTree("TIMESTAMP '2020-01-31 10:20:30'").substr(0, 9), "DATETIME:");
}

TEST(ExprParse, ValueParseLeavesTheLexerAfterTheExpression) {
  ExprParsed p = ParseExprValue("a + 1 FROM t");
  EXPECT_EQ(p.Dump(), "ADD(a,1)");
  TToken token;
  p.Lexer->GetCurrentToken(token);
  EXPECT_EQ(token.Text, "FROM");
  ExprParsed none = ParseExprValue("FROM t");
  // A text that starts with no value raises nothing; a caller has to look for the null root.
  EXPECT_EQ(none.Expression->Root, nullptr);
}

TEST(ExprParse, IsValueExpression) {
  EXPECT_TRUE(TKMRExpression::IsValueExpression("1 + 2"));
  EXPECT_FALSE(TKMRExpression::IsValueExpression("1; 2"));
  EXPECT_FALSE(TKMRExpression::IsValueExpression(""));
  EXPECT_FALSE(TKMRExpression::IsValueExpression("   "));
  // One word may follow the value, but a second one, as in the next check, makes the answer false.
  EXPECT_TRUE(TKMRExpression::IsValueExpression("1 + 2 x"));
  EXPECT_FALSE(TKMRExpression::IsValueExpression("1 + 2 x y"));
  EXPECT_TRUE(TKMRExpression::IsValueExpression("SYSDATE"));
  // An unfinished call gives false instead of letting the parse error out.
  EXPECT_FALSE(TKMRExpression::IsValueExpression("COALESCE("));
  EXPECT_FALSE(TKMRExpression::IsValueExpression("(SELECT a FROM t)"));
}

TEST(ExprParse, NodesOwnTheirCopies) {
  // The value rules remember their trees: a remembered tree is handed out as a copy, so the
  // partial-key rewrite of one comparison cannot change another.
  ExprParsed p = ParseExprCondition("('Ab*') = x OR ('Ab*') = y", false, true);
  // The literal stands on the left here, so the partial-key rewrite is also shown to work on that
  // side. Both literals lose their star and both comparisons get their own p.
  EXPECT_EQ(p.Dump(), "OR(=[p,ns]('Ab',x),=[p,ns]('Ab',y))");
}

TEST(ExprParse, EachParseStartsWithoutTheTreesOfTheOnesBefore) {
  // The parses of a thread take turns with the memory of the value rules: a text that remembered
  // trees at the same token positions before (one that parsed, or one that failed half way, or
  // one nested deeper than the trees copied at once) must not hand them to the next.
  struct Step {
    const char* text;
    const char* tree;  // nil: the parse raises
  };
  // The order matters. The second text has the brackets of the first at the same places with other
  // names inside, the third fails after its inner bracket was read, and the fourth opens in the
  // same way as the failed one. The last repeats the first after the deeply nested ones.
  const Step steps[] = {
      {"(a + 1) * 2 > (b)", ">(MUL(ADD(a,1),2),b)"},
      {"(c - 3) / 4 < (d)", "<(DIV(ADD(c,NEG(3)),4),d)"},
      {"((x || 'y') = ) AND", nullptr},
      {"((p || 'q') = r) AND s = 1", "AND(=(CONCAT(p,'q'),r),=(s,1))"},
      {"((((((((((e)))))))))) = ((((((((((f))))))))))", "=(e,f)"},
      {"((((((((((g + 1)))))))))) = ((((((((((h))))))))))", "=(ADD(g,1),h)"},
      {"(a + 1) * 2 > (b)", ">(MUL(ADD(a,1),2),b)"},
  };
  for (const Step& step : steps) {
    if (step.tree == nullptr) {
      EXPECT_THROW(ParseExprCondition(step.text), EKMRException) << step.text;
      // Going on would compare a std::string with a null pointer, which is undefined.
      continue;
    }
    EXPECT_EQ(ConditionTree(step.text), step.tree) << step.text;
  }
}
