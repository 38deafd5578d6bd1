// Parse errors of the SQL processor: for each text the native code and the whole message, with
// the offending token's text, line and column, also on later lines and after comments.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/sql/support/SQLStubQuery.h"

namespace {

// Feeds faulty SQL texts to the parser and compares both the native code and the complete message
// of the error each one gives. A test builds one SQLStubQuery and passes it with a list of cases
// to ExpectErrors, which parses the texts in list order through ParseError. The query is shared by
// the cases of its test, so parameters must be added before that call. Lines and columns in the
// expected messages count from 1, and a column counts from the start of its line, not of its
// statement.
struct ErrorCase {
  std::string text;
  // Used twice: compared with the error's own code and passed to SQLMessage to build the suffix. A
  // wrong value here therefore fails both expectations of the case.
  int32_t code;
  std::string message;  // without the " - Native error" suffix
};

// Checks with non-fatal expectations, so one wrong case does not hide the results of those after
// it. Each failure carries the SQL text, which is what identifies the case in the list.
void ExpectErrors(SQLStubQuery& query, const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    // An empty optional means the text was accepted, which is itself a failure in these tests.
    std::optional<SQLError> error = ParseError(query, c.text);
    if (!error) {
      ADD_FAILURE() << c.text << ": parsed without error";
      // The checks below dereference the error, so a case without one has to be left here; the
      // remaining cases still run.
      continue;
    }
    EXPECT_EQ(error->Code, c.code) << c.text;
    // The whole message is compared, so a change in the token's text, its line, its column or the
    // wording shows up even when the code stays the same.
    EXPECT_EQ(error->Message, SQLMessage(c.message, c.code)) << c.text;
  }
}

TEST(SQLParseErrors, Dispatch) {
  SQLStubQuery query;
  // Comments are skipped as tokens but still count in columns: in the second line of the
  // two-statement text, the comment takes columns 1 to 9, SELECT begins at 11 and the surplus w
  // stands at 29. In "t b c" the b is taken as the table's alias, so c is the first token too
  // many. A quoted token is located by its opening quote, column 17 for 'x', but shown without its
  // own quotes. A missing closing parenthesis is reported where the open one stands.
  ExpectErrors(query, {
      {"", 30145, "Blank SQL command"},
      {"-- nothing but a comment", 30145, "Blank SQL command"},
      {" ; ;; ", 30145, "Blank SQL command"},
      {"CREATE VIEW v", 30147, "Object type keyword expected, but 'VIEW' found at line 1, column 8"},
      {"CREATE", 30148, "Unexpected end of SQL command found at line 1, column 1"},
      {"DROP VIEW v", 30149, "Object type keyword expected, but 'VIEW' found at line 1, column 6"},
      {"\n  drop", 30150, "Unexpected end of SQL command found at line 2, column 3"},
      {"ALTER INDEX i", 30151, "Object type keyword expected, but 'INDEX' found at line 1, column 7"},
      {"ALTER", 30152, "Unexpected end of SQL command found at line 1, column 1"},
      {"RENAME", 30353, "Unexpected end of SQL command found at line 1, column 1"},
      {"GRANT ALL", 30153, "SQL token expected, but 'GRANT' found at line 1, column 1"},
      {"garbage", 30154, "SQL token expected, but 'garbage' found at line 1, column 1"},
      {"SELECT a FROM t b c", 20260, "End of SQL command expected, but 'c' found at line 1, column 19"},
      {"SELECT * FROM t 'x'", 20260, "End of SQL command expected, but 'x' found at line 1, column 17"},
      {"((SELECT a FROM t) ORDER BY a)", 20260, "End of SQL command expected, but ')' found at line 1, column 30"},
      // Earlier statements are parsed first; the error names the later one.
      {"SELECT * FROM t; garbage", 30154, "SQL token expected, but 'garbage' found at line 1, column 18"},
      {"SELECT * FROM t;\n/* two */ SELECT * FROM u v w", 20260,
       "End of SQL command expected, but 'w' found at line 2, column 29"},
      // The lexer's own.
      {"(SELECT a FROM t", 30059, "Missing symbol ')' at line 1, column 1"},
  });
}

// Goes through the clauses of SELECT, where the code also tells the position within a list. In
// FROM, a comma in place of the first table gives 30180 and after an earlier table 30181; a
// reserved word gives 30183 and 30182 in the same two places. USING and GROUP BY make a similar
// difference: a bad first item is reported as an expression with "...", a later one as an
// unexpected token.
TEST(SQLParseErrors, Select) {
  SQLStubQuery query;
  ExpectErrors(query, {
      {"SELECT", 30161, "Unexpected end of SQL command found at line 1, column 1"},
      {"SELECT TOP x a FROM t", 30158, "Integer expected, but 'x' found at line 1, column 12"},
      {"SELECT TOP 5, x a FROM t", 30159, "Integer expected, but 'x' found at line 1, column 15"},
      {"SELECT TOP 99999999999 a FROM t", 30158, "Integer expected, but '99999999999' found at line 1, column 12"},
      {"SELECT , a FROM t", 30160, "Expression expected, but ',' found at line 1, column 8"},
      // A select list ending the statement after a name, after a comma and after an alias.
      {"SELECT a", 30184, "Token 'FROM' expected, but '' found at line 1, column 8"},
      // An expression begun past the end reports the statement's last token, as the statement does.
      {"SELECT a,", 30136, "Unexpected end of SQL command found at line 1, column 9"},
      {"SELECT a,\n  b, -- the last\n", 30136, "Unexpected end of SQL command found at line 2, column 4"},
      {"SELECT a FROM t WHERE", 30118, "Unexpected end of SQL command found at line 1, column 17"},
      {"SELECT a FROM t\n  WHERE /* nothing */", 30118, "Unexpected end of SQL command found at line 2, column 3"},
      {"SELECT a b", 30184, "Token 'FROM' expected, but '' found at line 1, column 10"},
      {"SELECT a AS 5 FROM t", 30162, "Field pseudonym expected, but '5' found at line 1, column 13"},
      {"SELECT a INTO (x) FROM t", 30165, "Table name expected, but '(' found at line 1, column 15"},
      {"SELECT a INTO MEMORY , FROM t", 30165, "Table name expected, but ',' found at line 1, column 22"},
      {"SELECT a INTO f.(x) FROM t", 30166, "Table name expected, but '(' found at line 1, column 17"},
      {"SELECT a WHERE a = 1", 30184, "Token 'FROM' expected, but 'WHERE' found at line 1, column 10"},
      {"SELECT a FROM ,", 30180, "Table name expected, but ',' found at line 1, column 15"},
      {"SELECT a FROM t, ,", 30181, "Table name expected, but ',' found at line 1, column 18"},
      {"SELECT a FROM WHERE", 30183, "Table name expected, but 'WHERE' found at line 1, column 15"},
      {"SELECT a FROM t, ORDER", 30182, "Table name expected, but 'ORDER' found at line 1, column 18"},
      {"SELECT a FROM (WHERE)", 30179, "Field name expected, but 'WHERE' found at line 1, column 16"},
      {"SELECT a FROM t PASSWORD x", 30178,
       "Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 26"},
      {"SELECT a FROM t.(x)", 30180, "Table name expected, but '(' found at line 1, column 17"},
      {"SELECT a FROM t CROSS 5", 30168, "Unexpected token '5' found at line 1, column 23"},
      {"SELECT a FROM t NATURAL u", 30169, "Unexpected token 'u' found at line 1, column 25"},
      {"SELECT a FROM t INNER u", 30170, "Unexpected token 'u' found at line 1, column 23"},
      {"SELECT a FROM t LEFT u", 30171, "Unexpected token 'u' found at line 1, column 22"},
      {"SELECT a FROM t RIGHT u", 30172, "Unexpected token 'u' found at line 1, column 23"},
      {"SELECT a FROM t FULL u", 30173, "Unexpected token 'u' found at line 1, column 22"},
      {"SELECT a FROM t LEFT OUTER u", 30174, "Unexpected token 'u' found at line 1, column 28"},
      {"SELECT a FROM t LEFT WHERE a = 1", 30175, "Token 'JOIN' expected, but 'WHERE' found at line 1, column 22"},
      {"SELECT a FROM t JOIN WHERE", 30176, "Table name expected, but 'WHERE' found at line 1, column 22"},
      {"SELECT a FROM t JOIN", 30161, "Unexpected end of SQL command found at line 1, column 17"},
      {"SELECT a FROM t JOIN u USING a", 30167, "Token '(' expected, but 'a' found at line 1, column 30"},
      {"SELECT a FROM t JOIN u USING (a b", 30059, "Missing symbol ')' at line 1, column 30"},
      {"SELECT a FROM t JOIN u USING (a b)", 30167, "Token ')' expected, but 'b' found at line 1, column 33"},
      {"SELECT a FROM t JOIN u USING (5)", 10408,
       "Field name expected, but expression '5...' found at line 1, column 31"},
      {"SELECT a FROM t JOIN u USING (a, 5)", 10406, "Unexpected token '5' found at line 1, column 34"},
      {"SELECT a FROM t GROUP a", 30185, "Token 'BY' expected, but 'a' found at line 1, column 23"},
      {"SELECT a FROM t GROUP BY a + 1", 10409,
       "Field name expected, but expression 'a...' found at line 1, column 26"},
      {"SELECT a FROM t GROUP BY a, 5", 10410, "Unexpected token '5' found at line 1, column 29"},
      {"SELECT a FROM t ORDER a", 30188, "Token 'BY' expected, but 'a' found at line 1, column 23"},
      {"SELECT a FROM t ORDER BY ,", 30187, "Field name expected, but ',' found at line 1, column 26"},
      {"SELECT a FROM t ORDER BY t.(x)", 30186, "Unexpected token '(' found at line 1, column 28"},
      {"SELECT a FROM t ORDER BY a, (b)", 30189, "Unexpected token '(' found at line 1, column 29"},
      // Positions on later lines and after comments.
      {"-- pupils of a group\nSELECT numero,\n       nomb AS\nFROM alumnos", 30162,
       "Field pseudonym expected, but 'FROM' found at line 4, column 1"},
      {"/* list */ SELECT a\r\n  FROM t\r\n  ORDER x", 30188, "Token 'BY' expected, but 'x' found at line 3, column 9"},
  });
}

// Covers what may follow UNION, and the ban on INTO in either of its selects. The INTO errors
// carry no token or position, so their expected text is the same whichever side holds the INTO.
// UNION ALL with nothing after it gives 30161, the code that a lone SELECT gives, and points to
// ALL at column 23.
TEST(SQLParseErrors, QueryExpressions) {
  SQLStubQuery query;
  ExpectErrors(query, {
      {"SELECT a FROM t UNION x", 30194, "Token 'SELECT' expected, but 'x' found at line 1, column 23"},
      {"SELECT a FROM t UNION ALL", 30161, "Unexpected end of SQL command found at line 1, column 23"},
      {"SELECT a FROM t UNION CORRESPONDING BY a SELECT a FROM u", 30193,
       "Token '(' expected, but 'a' found at line 1, column 40"},
      {"SELECT a INTO x FROM t UNION SELECT a FROM u", 20272,
       "UNION subselect cannot contain INTO caluse. Use SELECT * INTO table FROM (select ... union select ...) "
       "instead"},
      {"SELECT a FROM t UNION SELECT a INTO x FROM u", 20272,
       "UNION subselect cannot contain INTO caluse. Use SELECT * INTO table FROM (select ... union select ...) "
       "instead"},
  });
}

// A parameter in table-name position may name a file as "file".table; anything else that begins
// with a quote is refused with the parameter's value and position.
TEST(SQLParseErrors, ParameterTableNamesAreParsedStrictly) {
  SQLStubQuery query;
  // The quote is never closed, so the file name has no end.
  query.AddParam("open", "\"file.kmr.pupils");
  // The closing quote is followed directly by the table name, without the dot between them.
  query.AddParam("nodot", "\"file.kmr\"pupils");
  // Nothing follows the dot, so there is a file but no table.
  query.AddParam("notable", "\"file.kmr\".");
  // The quotes enclose an empty file name.
  query.AddParam("nofile", "\"\".pupils");
  // This value is well formed by itself. It already gives both file and table, so the error comes
  // from the ".t" written after the parameter in the statement.
  query.AddParam("twice", "\"file.kmr\".pupils");
  // For the four malformed values the message shows the parameter's value, not its name, at column
  // 15, where the colon stands in the statement. For :twice the colon and name fill columns 15 to
  // 20, and the refused token is the dot at column 21.
  ExpectErrors(query, {
      {"SELECT * FROM :open", 30180, "Table name expected, but '\"file.kmr.pupils' found at line 1, column 15"},
      {"SELECT * FROM :nodot", 30180, "Table name expected, but '\"file.kmr\"pupils' found at line 1, column 15"},
      {"SELECT * FROM :notable", 30180, "Table name expected, but '\"file.kmr\".' found at line 1, column 15"},
      {"SELECT * FROM :nofile", 30180, "Table name expected, but '\"\".pupils' found at line 1, column 15"},
      {"SELECT * FROM :twice.t", 30180, "Table name expected, but '.' found at line 1, column 21"},
  });
}

}  // namespace
