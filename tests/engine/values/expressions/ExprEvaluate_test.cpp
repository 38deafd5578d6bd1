// Evaluation of conditions and values over a small fixture with NULLs and mixed case: the truth
// tables, the NULL and case rules of the comparisons and predicates, the functions, CAST, CASE,
// COALESCE, ROUND and the aggregates. Field values come from a fake relational operator.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "engine/values/expressions/KMRExprNodeCondition.h"
#include "engine/values/expressions/KMRExprNodeConst.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "tests/engine/values/variant/VariantTestUtil.h"
#include "tests/engine/values/support/ExprFakeOperator.h"
#include "tests/engine/values/support/ExprTreeDump.h"

namespace {

// Turns a value into text that shows its type too, so that INTEGER:2 and FLOAT:2 do not pass for
// each other. A missing value ("nil") is kept apart from a NULL one, and NULL is tested before the
// type is looked at. Floats appear with a decimal comma, as in FLOAT:2,5.
std::string ValueText(const TKMRVariant* v) {
  if (v == nullptr) return "nil";
  if (v->IsNull()) return "NULL";
  if (v->DataType == bftLogical) return v->GetAsLogical() ? "TRUE" : "FALSE";
  return BaseTypeName(v->DataType) + ":" + v->GetAsString();
}

// The fixture: one table t of a text, a second text, an integer, a float, a small integer and
// two logicals; SetRow gives the current row.
class ExprEvaluate : public ::testing::Test {
 protected:
  // The field order here is the order of the texts given to Row. The last number is the size of
  // the field, which the concatenation and CASE sizes are later computed from.
  ExprFakeOperator op{{{"t", "name", aftString, 21},
                       {"t", "city", aftString, 21},
                       {"t", "n", aftInteger, 4},
                       {"t", "f", aftFloat, 8},
                       {"t", "s", aftSmallInt, 2},
                       {"t", "p", aftLogical, 2},
                       {"t", "q", aftLogical, 2}}};

  // One text per field, with "NULL" for a NULL. The operator holds a single current row, so this
  // must come before the evaluation that is to see it.
  void Row(const std::vector<std::string>& texts) { op.SetRow(texts); }

  // Parses, binds the names to the fields of the operator and evaluates on the current row.
  // Passing true to GetValue keeps a NULL result visible as "NULL"; with false it would come back
  // as FALSE.
  std::string Condition(const std::string& text, bool ci = false) {
    ExprParsed parsed = ParseExprCondition(text, ci);
    parsed.Expression->BindToOperators(&op, nullptr, nullptr);
    return ValueText(parsed.Expression->GetValue(true));
  }

  // Works as Condition does but parses a value, so arithmetic, functions and CASE can stand on
  // their own.
  std::string Value(const std::string& text) {
    ExprParsed parsed = ParseExprValue(text);
    parsed.Expression->BindToOperators(&op, nullptr, nullptr);
    return ValueText(parsed.Expression->GetValue(true));
  }
};

}  // namespace

TEST_F(ExprEvaluate, TruthTablesOfAndOrNot) {
  const struct {
    const char* p;
    const char* q;
    const char* andResult;
    const char* orResult;
    const char* notP;
  } cases[] = {
      {"true", "true", "TRUE", "TRUE", "FALSE"},    {"true", "false", "FALSE", "TRUE", "FALSE"},
      {"true", "NULL", "NULL", "TRUE", "FALSE"},    {"false", "true", "FALSE", "TRUE", "TRUE"},
      {"false", "false", "FALSE", "FALSE", "TRUE"}, {"false", "NULL", "FALSE", "NULL", "TRUE"},
      {"NULL", "true", "NULL", "TRUE", "NULL"},     {"NULL", "false", "FALSE", "NULL", "NULL"},
      {"NULL", "NULL", "NULL", "NULL", "NULL"},
  };
  // The nine cases are all the pairs of true, false and NULL. A false settles an AND and a true
  // settles an OR whatever the other side is; otherwise a NULL operand makes the result NULL.
  for (const auto& c : cases) {
    Row({"a", "b", "1", "1.5", "1", c.p, c.q});
    EXPECT_EQ(Condition("p AND q"), c.andResult) << c.p << " " << c.q;
    EXPECT_EQ(Condition("p OR q"), c.orResult) << c.p << " " << c.q;
    EXPECT_EQ(Condition("NOT p"), c.notP) << c.p;
    // A third operand that is TRUE must not change the result, which checks that an AND of more
    // than two operands carries a NULL through to the end.
    EXPECT_EQ(Condition("p AND q AND TRUE"), c.andResult) << c.p << " " << c.q;
  }
}

TEST_F(ExprEvaluate, ANullConditionSelectsNoRow) {
  Row({"a", "b", "1", "1.5", "1", "NULL", "true"});
  ExprParsed parsed = ParseExprCondition("p AND q");
  parsed.Expression->BindToOperators(&op, nullptr, nullptr);
  EXPECT_EQ(ValueText(parsed.Expression->GetValue(true)), "NULL");
  // The same NULL condition read with false gives FALSE. GetBoolean agrees with this reading, so a
  // row whose condition is unknown is not selected.
  EXPECT_EQ(ValueText(parsed.Expression->GetValue(false)), "FALSE");
  EXPECT_FALSE(parsed.Expression->GetBoolean());
  TKMRExpression empty;
  // An expression without a tree has no value to point to, so GetValue returns a null pointer,
  // while GetBoolean cannot answer and raises an error.
  EXPECT_EQ(empty.GetValue(true), nullptr);
  EXPECT_KMR_ERROR(30110, empty.GetBoolean());
}

TEST_F(ExprEvaluate, ComparisonsWithAndWithoutTheCaseOption) {
  Row({"Abc", "NULL", "5", "2.5", "3", "true", "false"});
  EXPECT_EQ(Condition("name = 'abc'"), "FALSE");
  EXPECT_EQ(Condition("name = 'abc'", true), "TRUE");
  EXPECT_EQ(Condition("name <> 'ABC'", true), "FALSE");
  EXPECT_EQ(Condition("name LIKE 'a%'"), "FALSE");
  EXPECT_EQ(Condition("name LIKE 'a%'", true), "TRUE");
  // Ignoring case, the percent sign takes 'A', the B matches 'b' and the underscore takes the
  // final 'c'.
  EXPECT_EQ(Condition("name LIKE '%B_'", true), "TRUE");
  // The order is not that of the character codes, in which 'A' comes before 'a' and the result
  // would be FALSE. The third letter decides, 'c' after 'b', even though equality above does
  // distinguish case.
  EXPECT_EQ(Condition("name > 'abb'"), "TRUE");
  EXPECT_EQ(Condition("n > 4 AND n < 6 AND n >= 5 AND n <= 5"), "TRUE");
  EXPECT_EQ(Condition("f * 2 = n"), "TRUE");
  EXPECT_EQ(Condition("n + s = 8"), "TRUE");
  // A text field against a text constant is not strict: a NULL city differs from 'x' and
  // equals the NULL constant; against a number it is strict.
  EXPECT_EQ(Condition("city = 'x'"), "FALSE");
  EXPECT_EQ(Condition("city <> 'x'"), "TRUE");
  EXPECT_EQ(Condition("city = NULL"), "TRUE");
  Row({"Abc", "Oviedo", "NULL", "2.5", "3", "true", "false"});
  // A number comparison is strict: NULL <> 1 is FALSE, not TRUE as for the text field above.
  // Comparing with the NULL constant is the exception, and the next line finds it equal.
  EXPECT_EQ(Condition("n <> 1"), "FALSE");
  EXPECT_EQ(Condition("n = NULL"), "TRUE");
  EXPECT_EQ(Condition("n IS NULL AND city IS NOT NULL"), "TRUE");
}

TEST(ExprComparisonNulls, StrictAndNonStrict) {
  // Builds the comparison node directly, without a parser, so that strictness can be set by hand
  // instead of following from the operand types.
  auto compare = [](TKMRExprOperator op, const char* left, const char* right, uint8_t strict) {
    auto side = [](const char* text) {
      auto c = std::make_unique<TKMRExprNodeConst>(bftInteger);
      // A null pointer leaves the constant as it was created, which is an INTEGER constant whose
      // value is NULL.
      if (text != nullptr) c->Value.SetAsString(text);
      return c;
    };
    TKMRExprNodeComparison node(op, 0, 0, strict, side(left), side(right));
    return node.GetValue().GetAsLogical();
  };
  // In strict mode one NULL side is enough for FALSE, whatever the operator, and even for NULL =
  // NULL.
  EXPECT_FALSE(compare(eoEqual, nullptr, nullptr, 1));
  EXPECT_FALSE(compare(eoNotEqual, nullptr, "1", 1));
  EXPECT_FALSE(compare(eoLess, nullptr, "1", 1));
  EXPECT_FALSE(compare(eoGreaterOrEqual, "1", nullptr, 1));
  EXPECT_TRUE(compare(eoEqual, nullptr, nullptr, 0));
  // In non-strict mode NULL takes a place in the order, before any value: it is less than 1, and 1
  // is greater than it. Two NULLs are equal.
  EXPECT_TRUE(compare(eoLess, nullptr, "1", 0));
  EXPECT_TRUE(compare(eoGreater, "1", nullptr, 0));
  EXPECT_TRUE(compare(eoNotEqual, nullptr, "1", 0));
  EXPECT_FALSE(compare(eoNotEqual, nullptr, nullptr, 0));
  // With both sides present strictness makes no difference.
  EXPECT_TRUE(compare(eoLessOrEqual, "1", "1", 1));
}

TEST_F(ExprEvaluate, InAndBetweenIgnoreCase) {
  Row({"abc", "NULL", "2", "2.5", "3", "true", "false"});
  // IN ignores case without being asked to, whereas the equality on the next line does not.
  // Rewriting one as the other would therefore change results.
  EXPECT_EQ(Condition("name IN ('ABC', 'x')"), "TRUE");
  EXPECT_EQ(Condition("name = 'ABC'"), "FALSE");
  EXPECT_EQ(Condition("name NOT IN ('ABC')"), "FALSE");
  // A NULL in the list simply does not match: 2 is not found and the result is FALSE, where
  // standard SQL would give NULL.
  EXPECT_EQ(Condition("n IN (1, NULL)"), "FALSE");
  EXPECT_EQ(Condition("n IN (1, 2)"), "TRUE");
  EXPECT_EQ(Condition("city IN (1, 2)"), "NULL");
  // When the tested value itself is NULL the result is NULL, and the NOT keeps it so.
  EXPECT_EQ(Condition("city NOT IN (1, 2)"), "NULL");
  EXPECT_EQ(Condition("name BETWEEN 'ABA' AND 'ABD'"), "TRUE");
  EXPECT_EQ(Condition("name NOT BETWEEN 'ABA' AND 'ABD'"), "FALSE");
  // A NULL bound makes the result NULL although 5 is above the lower one. Both bounds are
  // inclusive, as the next line shows.
  EXPECT_EQ(Condition("5 BETWEEN 1 AND NULL"), "NULL");
  EXPECT_EQ(Condition("5 BETWEEN 5 AND 5"), "TRUE");
  EXPECT_EQ(Condition("city BETWEEN 'a' AND 'z'"), "NULL");
}

TEST_F(ExprEvaluate, LikeWithEscapeAndNulls) {
  Row({"50%_off", "NULL", "5", "2.5", "3", "true", "false"});
  // The escaped signs stand for themselves: '50' is followed by a literal percent sign and
  // underscore, then 'o', and the last, unescaped percent sign takes "ff".
  EXPECT_EQ(Condition("name LIKE '50!%!_o%' ESCAPE '!'"), "TRUE");
  EXPECT_EQ(Condition("name LIKE '50!%!_x%' ESCAPE '!'"), "FALSE");
  EXPECT_EQ(Condition("name NOT LIKE '50!%!_o%' ESCAPE '!'"), "FALSE");
  // After C++ has resolved the backslashes the pattern is 5_\%%: the underscore takes '0', the
  // escaped sign matches the percent sign in the name and the last one takes "_off".
  EXPECT_EQ(Condition("name LIKE '5_\\%%' ESCAPE '\\'"), "TRUE");
  // The two sides treat NULL differently: a NULL text matches '%', while a NULL pattern gives
  // NULL.
  EXPECT_EQ(Condition("city LIKE '%'"), "TRUE");
  EXPECT_EQ(Condition("name LIKE NULL"), "NULL");
  EXPECT_EQ(Condition("'x' LIKE city"), "NULL");
  EXPECT_EQ(Condition("n LIKE '5'"), "TRUE");
  EXPECT_EQ(Condition("name LIKE '50%'"), "TRUE");
  EXPECT_KMR_ERROR(30120, Condition("p LIKE TRUE"));
}

TEST_F(ExprEvaluate, ArithmeticAndNumericFunctions) {
  Row({"abc", "NULL", "7", "2.25", "3", "true", "false"});
  // Without a named mode ROUND takes halves to the even neighbour: 2.5 gives 2 and 3.5 gives 4,
  // and 2.25 to one digit gives 2.2. HALFUP gives 2.3 for the same number, RNDPOS rounds 2.21 up
  // to 2.3, and a negative digit count rounds left of the point, so 1234.5 becomes 1200.
  const struct {
    // The type in the expected text matters as much as the number. Dividing two integers stays
    // INTEGER and drops the fraction, 7 / 2 being 3; a sum that passes the INTEGER range becomes
    // LARGEINT; and any NULL operand gives NULL.
    const char* text;
    const char* value;
  } cases[] = {
      {"ROUND(2.5)", "INTEGER:2"},
      {"ROUND(3.5)", "INTEGER:4"},
      {"ROUND(-2.5)", "INTEGER:-2"},
      {"ROUND(2.25, 1)", "FLOAT:2,2"},
      {"ROUND(f, 1, HALFUP)", "FLOAT:2,3"},
      {"ROUND(2.25, 1, HALFEVEN)", "FLOAT:2,2"},
      {"ROUND(2.21, 1, RNDPOS)", "FLOAT:2,3"},
      {"ROUND(1234.5, -2)", "FLOAT:1200"},
      {"CEIL(1.2)", "INTEGER:2"},
      {"FLOOR(-1.2)", "INTEGER:-2"},
      {"SIGN(-3)", "INTEGER:-1"},
      {"SIGN(0)", "INTEGER:0"},
      {"SQR(3)", "INTEGER:9"},
      {"SQR(n)", "INTEGER:49"},
      {"POWER(2, 10)", "FLOAT:1024"},
      {"SQRT(16)", "FLOAT:4"},
      {"ABS(-5)", "INTEGER:5"},
      {"ABS(-2.5)", "FLOAT:2,5"},
      {"ABS(n)", "INTEGER:7"},
      {"EXP(0)", "FLOAT:1"},
      {"COS(0)", "FLOAT:1"},
      {"RAND(1)", "INTEGER:0"},
      {"n / 2", "INTEGER:3"},
      {"n - s * 2", "INTEGER:1"},
      {"-n", "INTEGER:-7"},
      {"n + city", "NULL"},
      {"f + n", "FLOAT:9,25"},
      {"2147483647 + 1", "LARGEINT:2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.text), c.value) << c.text;
  // Arithmetic with NULL quietly gives NULL, but SQRT needs a number and raises an error for it.
  EXPECT_KMR_ERROR(30016, Value("SQRT(city)"));
  EXPECT_KMR_ERROR(30128, Value("n / 0"));
  EXPECT_THROW(Value("SQRT(-1)"), rtl::Exception);
  EXPECT_THROW(Value("LOG(0)"), rtl::Exception);
  // The result of CEIL is an INTEGER, so a value beyond its range must raise an overflow instead
  // of wrapping.
  EXPECT_THROW(Value("CEIL(1e20)"), rtl::EIntOverflow);
}

TEST_F(ExprEvaluate, StringFunctions) {
  Row({"abc", "NULL", "7", "2.25", "3", "true", "false"});
  const struct {
    // Positions count from 1. A start of 0 is taken as 1, so FROM 0 FOR 2 still gives "ab", and a
    // length running past the end is cut: from 5 for 10 gives "ef". LENGTH of a NULL is 0, not
    // NULL, while SUBSTRING of a NULL is NULL.
    const char* text;
    const char* value;
  } cases[] = {
      {"LENGTH(city)", "INTEGER:0"},
      {"LENGTH('abc')", "INTEGER:3"},
      {"LENGTH(name)", "INTEGER:3"},
      {"LENGTH(n)", "INTEGER:1"},
      {"POSITION('b' IN 'abc')", "INTEGER:2"},
      {"POSITION('' IN 'abc')", "INTEGER:0"},
      {"POSITION('z' IN name)", "INTEGER:0"},
      {"SUBSTRING('abcdef' FROM 3)", "STRING:cdef"},
      {"SUBSTRING('abcdef' FROM 0 FOR 2)", "STRING:ab"},
      {"SUBSTRING('abcdef', 5, 10)", "STRING:ef"},
      {"SUBSTRING(city FROM 1)", "NULL"},
      {"UPPER(name)", "STRING:ABC"},
      {"LOWER('\xC1\xD1O')", "STRING:\xE1\xF1o"},  // Windows-1252
      {"TRIM('  x  ')", "STRING:x"},
      {"LTRIM('  x  ')", "STRING:x  "},
      {"RTRIM('  x  ')", "STRING:  x"},
      {"name || '-' || n", "STRING:abc-7"},
      {"name + city + 'z'", "STRING:abcz"},
      // A NULL first term makes a concatenation NULL; a NULL later term adds nothing.
      {"city || 'z'", "NULL"},
      {"city + '-' + name", "NULL"},
      {"n || city", "STRING:7"},
      {"name || city || n", "STRING:abc7"},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.text), c.value) << c.text;
  // TRIM removes a tab as well as blanks.
  EXPECT_EQ(Value("TRIM('\tx')"), "STRING:x");
}

TEST_F(ExprEvaluate, CastCaseAndCoalesce) {
  Row({"abc", "NULL", "7", "2.25", "3", "true", "false"});
  const struct {
    // A CAST to CHAR(3) cuts the text 12345 to 123 without an error. The simple CASE compares more
    // loosely than the equals sign: 'abc' matches WHEN 'ABC', and NULL matches WHEN NULL. Without
    // a match and without ELSE the result is NULL.
    const char* text;
    const char* value;
  } cases[] = {
      {"CAST(12345 AS CHAR(3))", "CHAR:123"},
      {"CAST(n AS VARCHAR)", "STRING:7"},
      {"CAST('12' AS INTEGER) + 1", "INTEGER:13"},
      {"CAST(NULL AS INTEGER)", "NULL"},
      {"CASE NULL WHEN NULL THEN 1 END", "INTEGER:1"},
      {"CASE name WHEN 'ABC' THEN 'upper' ELSE 'other' END", "STRING:upper"},
      {"CASE n WHEN 1 THEN 'one' END", "NULL"},
      {"CASE WHEN n > 5 THEN 'big' ELSE 'small' END", "STRING:big"},
      {"CASE WHEN city = 'x' THEN 1 WHEN n = 7 THEN 2 END", "INTEGER:2"},
      {"CASE WHEN n + city > 0 THEN 1 ELSE 2 END", "INTEGER:2"},
      // A WHEN condition that is NULL counts as not true.
      {"CASE WHEN city IN ('a') THEN 1 ELSE 2 END", "INTEGER:2"},
      {"CASE WHEN p AND city IS NULL AND NOT (city = 'x' AND n > 1) THEN 1 END", "INTEGER:1"},
      {"COALESCE(NULL, NULL)", "NULL"},
      {"COALESCE(NULL, 'a', 'b')", "STRING:a"},
      {"COALESCE(city, name)", "STRING:abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.text), c.value) << c.text;
}

TEST_F(ExprEvaluate, ResultTypesAndSizes) {
  Row({"abc", "NULL", "7", "2.25", "3", "true", "false"});
  // Binding comes first because the type and size of a field reference are known from the
  // operator, not from the text. No row is needed: types and sizes do not depend on the values.
  auto typeAndSize = [&](const std::string& text) {
    ExprParsed parsed = ParseExprValue(text);
    parsed.Expression->BindToOperators(&op, nullptr, nullptr);
    return AdvancedTypeName(parsed.Expression->GetResultType()) + "/" +
           std::to_string(parsed.Expression->GetResultSize());
  };
  EXPECT_EQ(typeAndSize("'abc'"), "STRING/3");
  // An INTEGER needs up to 11 characters as text, the length of -2147483648. An explicit length,
  // as in VARCHAR(4), takes precedence.
  EXPECT_EQ(typeAndSize("CAST(n AS VARCHAR)"), "STRING/11");
  EXPECT_EQ(typeAndSize("CAST(n AS VARCHAR(4))"), "STRING/4");
  EXPECT_EQ(typeAndSize("name || city"), "STRING/42");
  // The sizes of the terms add up: 21 for name and 11 for n as text. Two names of 21 give the 42
  // above.
  EXPECT_EQ(typeAndSize("name || n"), "STRING/32");
  // Types other than text report size 0.
  EXPECT_EQ(typeAndSize("n + s"), "INTEGER/0");
  EXPECT_EQ(typeAndSize("n + f"), "FLOAT/0");
  EXPECT_EQ(typeAndSize("ROUND(f)"), "INTEGER/0");
  EXPECT_EQ(typeAndSize("ROUND(f, 1)"), "FLOAT/0");
  // The widest branch decides, 21 against the single character of 'x', so that either result fits.
  EXPECT_EQ(typeAndSize("CASE WHEN n = 1 THEN name ELSE 'x' END"), "STRING/21");
  // The size is the upper limit known without evaluating, so SUBSTRING keeps that of its source
  // whatever the start.
  EXPECT_EQ(typeAndSize("SUBSTRING(name FROM 2)"), "STRING/21");
  EXPECT_EQ(typeAndSize("UPPER(name)"), "STRING/21");
  EXPECT_EQ(typeAndSize("LENGTH(name)"), "INTEGER/0");
  EXPECT_EQ(typeAndSize("SUM(s)"), "LARGEINT/0");
  EXPECT_EQ(typeAndSize("SUM(f)"), "FLOAT/0");
  EXPECT_EQ(typeAndSize("AVG(n)"), "FLOAT/0");
  EXPECT_EQ(typeAndSize("MAX(name)"), "STRING/21");
  EXPECT_EQ(typeAndSize("COUNT(*)"), "INTEGER/0");
  // A node whose type no child gives.
  TKMRExpression childless(std::make_unique<TKMRExprNodeBoolean>(eoAnd));
  EXPECT_KMR_ERROR(30283, childless.GetResultType());
  ExprParsed concat = ParseExprValue("name || n");
  concat.Expression->BindToOperators(&op, nullptr, nullptr);
  concat.Expression->GetResultSize();
  EXPECT_EQ(concat.Dump(), "CONCAT(name,CAST[STRING](n))");
  // Asking for the size again must leave the tree as it is; wrapping n in a second CAST on each
  // call would make it grow.
  concat.Expression->GetResultSize();
  EXPECT_EQ(concat.Dump(), "CONCAT(name,CAST[STRING](n))");
}

TEST_F(ExprEvaluate, DateFunctions) {
  // The parts present in the mask decide the result type: date parts alone give DATE, time parts
  // alone TIME, both DATETIME. Cutting the text to the prefix checks the type and leaves the value
  // out.
  EXPECT_EQ(Value("TODATE('2020-05-01', 'YYYY-MM-DD')").substr(0, 5), "DATE:");
  EXPECT_EQ(Value("TODATE('10:20:30', 'HH24:NN:SS')").substr(0, 5), "TIME:");
  EXPECT_EQ(Value("TODATE('2020-05-01 10:20', 'YYYY-MM-DD HH24:NN')").substr(0, 9), "DATETIME:");
  EXPECT_EQ(Value("EXTRACT(MONTH FROM TIMESTAMP '2020-05-01 10:20:30')"), "WORD:5");
  EXPECT_EQ(Value("EXTRACT(MINUTE FROM TIMESTAMP '2020-05-01 10:20:30')"), "WORD:20");
  EXPECT_EQ(Value("EXTRACT(YEAR FROM DATE '2021-12-31')"), "WORD:2021");
  EXPECT_EQ(Value("TOSTRING(DATE '2021-12-31', 'DD/MM/YYYY')"), "STRING:31/12/2021");
  EXPECT_EQ(Value("TOSTRING(NULL, 'YYYY')"), "NULL");
  // The value changes with the clock, so the type is all that can be compared.
  EXPECT_EQ(Value("SYSDATE").substr(0, 9), "DATETIME:");
}

TEST_F(ExprEvaluate, MimeToBin) {
  ExprParsed parsed = ParseExprValue("MIMETOBIN('QUJD')");
  // No binding is needed, as the text refers to no field.
  TKMRVariant* v = parsed.Expression->GetValue(true);
  ASSERT_EQ(v->DataType, bftBlob);
  // Four characters of Base64 carry three bytes. The size is checked before the data is read, and
  // the text below is built with an explicit length because a BLOB need not end in a zero.
  ASSERT_EQ(v->DataSize, 3);
  EXPECT_EQ(std::string(static_cast<const char*>(v->Data), 3), "ABC");
}

TEST_F(ExprEvaluate, AggregatesThroughResetAndAccumulate) {
  // Runs one group in the order aggregates need: bind, reset, then set each row and accumulate it,
  // and read the result at the end.
  auto aggregate = [&](const std::string& text, const std::vector<std::vector<std::string>>& rows) {
    ExprParsed parsed = ParseExprValue(text);
    parsed.Expression->BindToOperators(&op, nullptr, nullptr);
    EXPECT_TRUE(parsed.Expression->HasAggregates());
    parsed.Expression->ResetAggregates();
    for (const auto& r : rows) {
      // Accumulate evaluates the argument on the current row, so the row has to be set first.
      op.SetRow(r);
      parsed.Expression->Accumulate();
    }
    std::string first = ValueText(parsed.Expression->GetValue(true));
    // Reading must not disturb the running state. An AVG that divided its total in place, for
    // instance, would give a different result the second time.
    EXPECT_EQ(first, ValueText(parsed.Expression->GetValue(true))) << "read twice: " << text;
    // A reset starts a new group.
    parsed.Expression->ResetAggregates();
    op.SetRow({"z", "NULL", "1", "1", "1", "true", "true"});
    parsed.Expression->Accumulate();
    return first;
  };
  // The city is NULL in all three rows, to show an aggregate with nothing to work on: COUNT gives
  // 0, the others NULL. The other columns mix NULLs with values.
  const std::vector<std::vector<std::string>> rows = {
      {"b", "NULL", "1", "0.5", "30000", "true", "NULL"},
      {"A", "NULL", "2", "NULL", "30000", "true", "NULL"},
      {"NULL", "NULL", "NULL", "1", "30000", "true", "NULL"},
  };
  EXPECT_EQ(aggregate("SUM(city)", rows), "NULL");
  EXPECT_EQ(aggregate("COUNT(city)", rows), "INTEGER:0");
  // COUNT(*) counts rows and includes those with NULLs, while COUNT(n) leaves out the third row,
  // whose n is NULL.
  EXPECT_EQ(aggregate("COUNT(*)", rows), "INTEGER:3");
  EXPECT_EQ(aggregate("COUNT(n)", rows), "INTEGER:2");
  // The divisor is the number of non-NULL values: (1 + 2) / 2 is 1.5, not 1 as with all three
  // rows.
  EXPECT_EQ(aggregate("AVG(n)", rows), "FLOAT:1,5");
  EXPECT_EQ(aggregate("AVG(city)", rows), "NULL");
  EXPECT_EQ(aggregate("MIN(name)", rows), "STRING:A");
  // Letters are ordered before case, so 'b' is the maximum and 'A' the minimum.
  EXPECT_EQ(aggregate("MAX(name)", rows), "STRING:b");
  EXPECT_EQ(aggregate("MAX(n)", rows), "INTEGER:2");
  EXPECT_EQ(aggregate("SUM(f)", rows), "FLOAT:1,5");
  // SMALLINT and INTEGER sums accumulate in LARGEINT, their result type, and do not wrap.
  EXPECT_EQ(aggregate("SUM(s)", rows), "LARGEINT:90000");
  // Each product is 2147483647, the largest INTEGER, so the second addition already needs the
  // wider total.
  EXPECT_EQ(aggregate("SUM(n * 2147483647)", {{"a", "NULL", "1", "1", "1", "true", "true"},
                                              {"a", "NULL", "1", "1", "1", "true", "true"}}),
            "LARGEINT:4294967294");
  // The aggregate can be part of a larger expression; the addition applies once to the finished
  // sum, 1 + 2 + 1.
  EXPECT_EQ(aggregate("SUM(n) + 1", rows), "LARGEINT:4");
  // DISTINCT takes each distinct non-NULL value once per group; texts differ by case.
  const std::vector<std::vector<std::string>> repeated = {
      {"a", "NULL", "2", "1", "1", "true", "true"},  {"A", "NULL", "2", "1", "1", "true", "true"},
      {"a", "NULL", "3", "1", "1", "true", "true"},  {"NULL", "NULL", "NULL", "1", "1", "true", "true"},
      {"a", "NULL", "NULL", "1", "1", "true", "true"},
  };
  // 'a' and 'A' count as two values, and the repeated 'a' and the NULL add nothing.
  EXPECT_EQ(aggregate("COUNT(DISTINCT name)", repeated), "INTEGER:2");
  EXPECT_EQ(aggregate("COUNT(DISTINCT n)", repeated), "INTEGER:2");
  // The distinct values are 2 and 3, which give 5; without DISTINCT the repeated 2 counts again
  // and the sum is 7.
  EXPECT_EQ(aggregate("SUM(DISTINCT n)", repeated), "LARGEINT:5");
  EXPECT_EQ(aggregate("AVG(DISTINCT n)", repeated), "FLOAT:2,5");
  EXPECT_EQ(aggregate("SUM(n)", repeated), "LARGEINT:7");
  EXPECT_EQ(aggregate("COUNT(DISTINCT city)", repeated), "INTEGER:0");
  // Text cannot be summed or averaged, and a non-NULL one raises an error. SUM(city) above got
  // through because all its values were NULL.
  EXPECT_KMR_ERROR(30132, aggregate("SUM(name)", rows));
  EXPECT_KMR_ERROR(30133, aggregate("AVG(name)", rows));

  ExprParsed countAll = ParseExprValue("COUNT(*)");
  EXPECT_TRUE(countAll.Expression->IsCountAll());
  // A count obtained elsewhere can be put in directly, with no row accumulated. IsCountAll tells
  // that the expression is a plain COUNT(*), for which this makes sense.
  countAll.Expression->SetAggregateCount(42);
  EXPECT_EQ(ValueText(countAll.Expression->GetValue(true)), "INTEGER:42");
}

// SUM and AVG keep plain totals while they can: every result equals, bit for bit, the one the
// values' arithmetic gives when fed the same values in the same order (the model below), also
// when a value of another type arrives in the middle of a group.
TEST_F(ExprEvaluate, PlainTotalsEqualTheValuesArithmetic) {
  // Computes the expected result from the bare argument, without an aggregate node, using nothing
  // but the operations of the variant.
  auto model = [&](const std::string& argument, bool average, const std::vector<std::vector<std::string>>& rows) {
    ExprParsed parsed = ParseExprValue(argument);
    parsed.Expression->BindToOperators(&op, nullptr, nullptr);
    TKMRVariant total;
    int32_t count = 0;
    for (const auto& r : rows) {
      op.SetRow(r);
      // This refers to the expression's own value, which the next row overwrites, so it must be
      // used up within this turn of the loop.
      const TKMRVariant& v = *parsed.Expression->GetValue(true);
      // NULLs are skipped before counting, so they affect neither the total nor the divisor of an
      // average.
      if (v.IsNull()) continue;
      ++count;
      if (total.IsNull()) {
        // The first value is copied in with its own type and only then widened: to FLOAT for an
        // average, to LARGEINT for a sum of whole numbers. The range test for whole numbers
        // depends on the order of the base types between bftShortInt and bftCardinal.
        total.SetData(v.Data, v.DataSize, true, v.DataType);
        if (average) total.ConvertTo(bftFloat);
        else if (v.DataType >= bftShortInt && v.DataType <= bftCardinal) total.ConvertTo(bftLargeInt);
      } else {
        total.Add(v);
      }
    }
    // The division happens once, at the end; dividing along the way would round differently. With
    // no values the total stays NULL and is not divided.
    if (average && !total.IsNull()) {
      TKMRVariant n;
      n.SetAsInteger(count);
      total.Divide(n);
    }
    // A float is followed by its 64 bits written as an integer, because its text may be the same
    // for two results that differ in the last bit.
    return ValueText(&total) + (total.DataType == bftFloat && !total.IsNull()
                                    ? "/" + std::to_string(std::bit_cast<uint64_t>(total.GetAsFloat()))
                                    : "");
  };
  auto aggregate = [&](const std::string& text, const std::vector<std::vector<std::string>>& rows) {
    ExprParsed parsed = ParseExprValue(text);
    parsed.Expression->BindToOperators(&op, nullptr, nullptr);
    std::string result;
    // Two groups in a row: the second starts from a reset.
    for (int group = 0; group < 2; ++group) {
      // Anything left over from the first group would show in the second, and the result of the
      // second is the one returned.
      parsed.Expression->ResetAggregates();
      for (const auto& r : rows) {
        op.SetRow(r);
        parsed.Expression->Accumulate();
      }
      const TKMRVariant& v = *parsed.Expression->GetValue(true);
      result = ValueText(&v) + (v.DataType == bftFloat && !v.IsNull()
                                    ? "/" + std::to_string(std::bit_cast<uint64_t>(v.GetAsFloat()))
                                    : "");
    }
    return result;
  };
  // The rows vary in n, f and s alone; the remaining fields are filled with fixed texts to
  // complete the seven.
  auto row = [](const char* n, const char* f, const char* s) {
    return std::vector<std::string>{"a", "NULL", n, f, s, "true", "true"};
  };
  // Floats whose sum depends on the order of the additions; whole numbers near the ends of
  // their types; a FLOAT arriving after whole numbers, and whole numbers after a FLOAT.
  const std::vector<std::vector<std::vector<std::string>>> groups = {
      {row("1", "0.1", "1"), row("2", "0.2", "2"), row("3", "0.3", "3")},
      {row("2147483647", "1e16", "32767"), row("2147483647", "1", "32767"), row("-5", "-1e16", "-32768"),
       row("NULL", "1", "NULL"), row("2147483647", "0.7", "32767")},
      {row("NULL", "NULL", "NULL")},
      {},
  };
  // The CASE arguments change the type in the middle of a group. In the second group, CASE WHEN n
  // IS NULL THEN f ELSE n END gives three whole numbers, then the FLOAT 1 from the row with a NULL
  // n, then a whole number again, so a plain integer total has to be carried over correctly.
  const std::vector<std::pair<std::string, std::string>> items = {
      {"n", "SUM"}, {"s", "SUM"}, {"f", "SUM"}, {"n * 4294967296 * 4294967296", "SUM"},
      {"CASE WHEN n IS NULL THEN f ELSE n END", "SUM"}, {"CASE WHEN n IS NULL THEN n ELSE f END", "SUM"},
      {"f", "AVG"}, {"n", "AVG"}, {"s", "AVG"}, {"n * 2147483647", "AVG"},
      {"CASE WHEN n IS NULL THEN f ELSE n END", "AVG"}, {"CASE WHEN n = 2 THEN s ELSE f END", "AVG"},
  };
  // Each of the 12 aggregates runs over each of the 4 groups, including the one of NULLs and the
  // empty one, where both sides must give NULL. In the second group the order matters for f: 1e16
  // + 1 is still 1e16 in a double, so the first 1 is lost and the sum is 1.7, not 2.7.
  for (const auto& rows : groups)
    for (const auto& [argument, fn] : items)
      EXPECT_EQ(aggregate(fn + "(" + argument + ")", rows), model(argument, fn == "AVG", rows))
          << fn << "(" << argument << ") over " << rows.size() << " rows";
}
