// Operator codes of expression nodes: every node of an expression tree carries one byte that says
// what it computes. Parser and node classes share these codes; messages name an operator by the
// text OperatorToString gives. Constants, field references, CASE/COALESCE and subqueries carry
// code 0 (eoNone) and are told apart by their class.
#pragma once

#include <cstdint>
#include <string>

enum TKMRExprOperator : uint8_t {
  eoNone = 0,
  eoEqual = 1,
  eoNotEqual = 2,
  eoGreater = 3,
  eoLess = 4,
  eoGreaterOrEqual = 5,
  eoLessOrEqual = 6,
  eoNot = 7,
  eoAnd = 8,
  eoOr = 9,
  eoIn = 10,
  eoNotIn = 11,
  eoExists = 12,
  eoBetween = 13,
  eoNotBetween = 14,
  eoLike = 15,
  eoNotLike = 16,
  eoIsNull = 17,
  eoIsNotNull = 18,
  // 19 and 20 are not used.
  eoAdd = 21,
  eoNegate = 22,
  eoMultiply = 23,
  eoDivide = 24,
  eoConcat = 25,
  eoUpper = 26,
  eoLower = 27,
  eoTrim = 28,
  eoLTrim = 29,
  eoRTrim = 30,
  eoLength = 31,
  eoPosition = 32,
  eoSubstring = 33,
  eoSum = 34,
  eoAvg = 35,
  eoMin = 36,
  eoMax = 37,
  eoCount = 38,
  eoCountAll = 39,
  eoCurrentTimestamp = 40,
  eoCurrentDate = 41,
  eoCurrentTime = 42,
  eoToDate = 43,
  eoToString = 44,
  eoExtract = 45,
  eoCast = 46,
  eoLastAutoInc = 47,
  eoMimeToBin = 48,
  eoRowNum = 49,
  eoAbs = 50,
  eoAcos = 51,
  eoAsin = 52,
  eoAtan = 53,
  eoCeil = 54,
  eoCos = 55,
  eoExp = 56,
  eoFloor = 57,
  eoLog = 58,
  eoPower = 59,
  eoRand = 60,
  eoRound = 61,
  eoSign = 62,
  eoSin = 63,
  eoSqr = 64,
  eoSqrt = 65,
};

// The message text of an operator code; "unknown" for a code that has none.
std::string OperatorToString(uint8_t code);

// Whether a reduced comparison result (crEqual, crLess, crGreater) satisfies the comparison op
// (eoEqual to eoLessOrEqual); false for any other op.
bool ComparisonHolds(uint8_t op, uint8_t compareResult);
