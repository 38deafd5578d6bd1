/*
 * Turns operator codes into message text and decides whether a three-way comparison result
 * satisfies a comparison operator. Both are plain switches without state, and an unlisted code
 * gets a neutral answer, "unknown" or false, instead of an error.
 */
#include "engine/values/expressions/KMRExprOperator.h"

#include "engine/values/variant/KMRVariant.h"

std::string OperatorToString(uint8_t code) {
  switch (code) {
    case eoEqual: return "=";
    case eoNotEqual: return "<>";
    case eoGreater: return ">";
    case eoLess: return "<";
    case eoGreaterOrEqual: return ">=";
    case eoLessOrEqual: return "<=";
    case eoNot: return "NOT";
    case eoAnd: return "AND";
    case eoOr: return "OR";
    case eoLike: return "LIKE";
    case eoNotLike: return "NOT LIKE";
    case eoIsNull: return "IS NULL";
    case eoIsNotNull: return "IS NOT NULL";
    case eoAdd: return "+";
    case eoNegate: return "-";
    case eoMultiply: return "*";
    case eoDivide: return "/";
    case eoConcat: return "||";
    case eoUpper: return "UPPER";
    case eoLower: return "LOWER";
    case eoTrim: return "TRIM";
    case eoLTrim: return "LTRIM";
    case eoRTrim: return "RTRIM";
    case eoSum: return "SUM";
    case eoAvg: return "AVG";
    case eoMin: return "MIN";
    case eoMax: return "MAX";
    case eoCount: return "COUNT";
    case eoCountAll: return "COUNT(*)";
    default: return "unknown";
  }
}

// The operators <>, >= and <= are tested by the one result they exclude, so c must be one of the
// three reduced results. For example, crEqual with eoGreaterOrEqual holds because it is not
// crLess, while with eoGreater it fails.
bool ComparisonHolds(uint8_t op, uint8_t c) {
  switch (op) {
    case eoEqual: return c == crEqual;
    case eoNotEqual: return c != crEqual;
    case eoGreater: return c == crGreater;
    case eoLess: return c == crLess;
    case eoGreaterOrEqual: return c != crLess;
    case eoLessOrEqual: return c != crGreater;
    default: return false;
  }
}
