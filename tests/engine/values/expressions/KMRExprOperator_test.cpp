/*
 * Checks that operator codes map to their SQL texts, that codes without a text give "unknown", and
 * that the numeric functions keep their fixed code values.
 */
#include "engine/values/expressions/KMRExprOperator.h"

#include <gtest/gtest.h>

TEST(ExprOperator, TextsOfTheCodes) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {eoEqual, "="},        {eoNotEqual, "<>"},      {eoGreater, ">"},       {eoLess, "<"},
      {eoGreaterOrEqual, ">="}, {eoLessOrEqual, "<="}, {eoNot, "NOT"},        {eoAnd, "AND"},
      {eoOr, "OR"},          {eoLike, "LIKE"},        {eoNotLike, "NOT LIKE"}, {eoIsNull, "IS NULL"},
      {eoIsNotNull, "IS NOT NULL"}, {eoAdd, "+"},     {eoNegate, "-"},        {eoMultiply, "*"},
      {eoDivide, "/"},       {eoConcat, "||"},        {eoUpper, "UPPER"},     {eoLower, "LOWER"},
      {eoTrim, "TRIM"},      {eoLTrim, "LTRIM"},      {eoRTrim, "RTRIM"},     {eoSum, "SUM"},
      {eoAvg, "AVG"},        {eoMin, "MIN"},          {eoMax, "MAX"},         {eoCount, "COUNT"},
      {eoCountAll, "COUNT(*)"},
  };
  // The code is added to the failure message, since several entries would be hard to tell apart by
  // text alone.
  for (const auto& c : cases) EXPECT_EQ(OperatorToString(c.code), c.text) << c.code;
}

TEST(ExprOperator, CodesWithoutTextAreUnknown) {
  // The list includes 50 and 65, the codes of eoAbs and eoSqrt: a valid code may have no text.
  for (int code : {0, 10, 11, 12, 13, 14, 19, 20, 31, 32, 33, 40, 45, 46, 47, 48, 49, 50, 65, 66, 255})
    EXPECT_EQ(OperatorToString(code), "unknown") << code;
}

TEST(ExprOperator, NumericFunctionsFollowEachOther) {
  // Fixing both ends and one code between them reveals a code inserted or removed in the run.
  EXPECT_EQ(eoAbs, 50);
  EXPECT_EQ(eoRound, 61);
  EXPECT_EQ(eoSqrt, 65);
}
