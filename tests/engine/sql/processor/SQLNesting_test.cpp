// The nesting bound of query expressions: nested derived tables, parenthesised queries and
// parenthesised table references parse up to their bound and fail with a parse error past it,
// never with a stack overflow, and a nested statement is parsed once per level.
#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/processor/KMRSQLQueryContext.h"
#include "tests/engine/sql/support/SQLStubQuery.h"

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// SELECT * FROM (SELECT * FROM (... SELECT * FROM t ...) d) d with the given number of derived
// tables: one query level more than that.
std::string DerivedTables(int levels) {
  return Repeat("SELECT * FROM (", levels) + "SELECT * FROM t" + Repeat(") d", levels);
}

TEST(SQLNesting, DerivedTablesUpToTheBound) {
  constexpr int kDeepest = TKMRSQLQueryContext::kMaxQueryNesting - 1;
  SQLStubQuery query;
  EXPECT_FALSE(ParseError(query, DerivedTables(kDeepest)));
  EXPECT_EQ(query.UnionParseCount(), kDeepest + 1);

  SQLStubQuery deeper;
  std::optional<SQLError> error = ParseError(deeper, DerivedTables(kDeepest + 1));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code, kSQLNestedTooDeeplyCode);
  // The SELECT that opens the level past the bound: after 8 times "SELECT * FROM (".
  EXPECT_EQ(error->Message, SQLMessage("Query is nested too deeply at line 1, column 121", kSQLNestedTooDeeplyCode));
}

TEST(SQLNesting, DeepParenthesesRaiseInsteadOfOverflowing) {
  struct Case {
    std::string text;
    int32_t code;
    std::string message;
  };
  const Case cases[] = {
      {Repeat("(", 10000) + "SELECT a FROM t" + Repeat(")", 10000), kSQLNestedTooDeeplyCode,
       "Query is nested too deeply at line 1, column 8"},
      {"SELECT a FROM " + Repeat("(", 10000) + "t" + Repeat(")", 10000), kSQLNestedTooDeeplyCode,
       "Query is nested too deeply at line 1, column 47"},
      {"SELECT " + Repeat("(", 10000) + "a" + Repeat(")", 10000) + " FROM t", 30507, ""},
  };
  for (const Case& c : cases) {
    SQLStubQuery query;
    std::optional<SQLError> error = ParseError(query, c.text);
    ASSERT_TRUE(error) << c.text.substr(0, 40);
    EXPECT_EQ(error->Code, c.code) << c.text.substr(0, 40);
    if (!c.message.empty()) {
      EXPECT_EQ(error->Message, SQLMessage(c.message, c.code));
    }
  }
}

TEST(SQLNesting, ParenthesesWithinTheBoundParse) {
  SQLStubQuery query;
  EXPECT_FALSE(ParseError(query, "((((SELECT a FROM t))))"));
  EXPECT_FALSE(ParseError(query, "SELECT a FROM " + Repeat("(", 30) + "t" + Repeat(")", 30)));
}

}  // namespace
