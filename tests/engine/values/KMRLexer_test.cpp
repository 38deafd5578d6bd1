/*
 * Checks how the lexer cuts SQL text into statements and tokens, and how a caller then walks them.
 * The constructor does the cutting, binds parameter values and raises the errors; NextCommand
 * makes the next statement current, and the token calls then read or move a position inside that
 * statement. Two helpers collect the tokens of whole texts, and a table compares them as strings
 * of type, text, position and reserved word. The later tests cover parameters, error positions,
 * reading past either end, and statements built by hand.
 */
#include "engine/values/KMRLexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/KMRReservedWords.h"
#include "engine/values/KMRSQLParams.h"
#include "engine/values/KMRVariant.h"
#include "platform/rtl/List.h"

namespace {

// The expected side of a token. The word defaults to kNoReservedWord, so the table names an id
// only for reserved words.
struct Tok {
  TTokenType kind;
  std::string text;
  int line;
  int column;
  int16_t word = kNoReservedWord;
};

// All tokens of all statements, one vector per statement. Parameter values belong to the lexer.
std::vector<std::vector<TToken>> Tokens(TKMRLexer& lexer) {
  std::vector<std::vector<TToken>> out;
  while (lexer.NextCommand()) {
    std::vector<TToken> tokens;
    TToken t;
    // GetCurrentToken reads without moving, so the loop has to step the position itself.
    for (bool ok = lexer.GetCurrentToken(t); ok; ok = lexer.GetCurrentToken(t)) {
      tokens.push_back(t);
      // After the last token this moves past the end and returns false. The result can be ignored,
      // because the next GetCurrentToken fails and ends the loop.
      lexer.SetTokenPosition(lexer.GetTokenPosition() + 1);
    }
    out.push_back(tokens);
  }
  return out;
}

std::vector<std::vector<TToken>> Lex(const std::string& text) {
  // With the no-parameters flag set, question marks and names after a colon stay plain strings
  // without a value, so the returned tokens can outlive this local lexer.
  TKMRLexer lexer(text, true, nullptr);
  return Tokens(lexer);
}

// Turns a token into one line such as 0:x@1,1#-1, in the same form as the overload for Tok, so a
// failed comparison prints readable lists. The value pointer is left out.
std::string Describe(const TToken& t) {
  return std::to_string(t.TokenType) + ":" + t.Text + "@" + std::to_string(t.Line) + "," +
         std::to_string(t.Column) + "#" + std::to_string(t.ReservedWord);
}

std::string Describe(const Tok& t) {
  return std::to_string(t.kind) + ":" + t.text + "@" + std::to_string(t.line) + "," + std::to_string(t.column) +
         "#" + std::to_string(t.word);
}

struct LexCase {
  std::string text;
  std::vector<Tok> tokens;  // of the first (and only) statement
};

class LexerTokens : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerTokens, GivesTheTokens) {
  const LexCase& c = GetParam();
  const auto statements = Lex(c.text);
  // Must stop the test here, since statements[0] is read below.
  ASSERT_EQ(statements.size(), 1u) << c.text;
  std::vector<std::string> got, want;
  for (const TToken& t : statements[0]) got.push_back(Describe(t));
  for (const Tok& t : c.tokens) want.push_back(Describe(t));
  EXPECT_EQ(got, want) << c.text;
}

// Computed at compile time from the word itself, so the table does not depend on these ids staying
// the same.
constexpr int16_t kSelect = ReservedWordId("SELECT");
constexpr int16_t kFrom = ReservedWordId("FROM");

// Lines and columns count from 1, and "\r\n" is one line break. A minus sign is a token of its own
// except inside an exponent, so "x=-1" gives four tokens and "1e-5" one. Of the comparison signs
// "<>", "<=" and ">=" stay whole, while "!=" splits in two. Brackets turn a reserved word into a
// name; backquotes keep the reserved type but drop the id. A comment left open runs to the end of
// the text without an error.
INSTANTIATE_TEST_SUITE_P(
    Table, LexerTokens,
    ::testing::Values(
        LexCase{"x=-1", {{tktString, "x", 1, 1}, {tktString, "=", 1, 2}, {tktString, "-", 1, 3}, {tktInt, "1", 1, 4}}},
        LexCase{"1e-5", {{tktFloat, "1e-5", 1, 1}}},
        LexCase{"2.5E+3*4", {{tktFloat, "2.5E+3", 1, 1}, {tktString, "*", 1, 7}, {tktInt, "4", 1, 8}}},
        LexCase{"5-3", {{tktInt, "5", 1, 1}, {tktString, "-", 1, 2}, {tktInt, "3", 1, 3}}},
        LexCase{"a+b", {{tktString, "a", 1, 1}, {tktString, "+", 1, 2}, {tktString, "b", 1, 3}}},
        LexCase{"t.a", {{tktString, "t", 1, 1}, {tktDot, ".", 1, 2}, {tktString, "a", 1, 3}}},
        LexCase{".5", {{tktFloat, ".5", 1, 1}}},
        LexCase{"3.", {{tktFloat, "3.", 1, 1}}},
        LexCase{"'it''s'", {{tktQuotedString, "it's", 1, 1}}},
        LexCase{"\"say \"\"hi\"\"\"", {{tktQuotedString, "say \"hi\"", 1, 1}}},
        LexCase{"''", {{tktQuotedString, "", 1, 1}}},
        LexCase{"[order]", {{tktBracketedString, "order", 1, 1}}},
        LexCase{"Order", {{tktReservedWord, "Order", 1, 1, 151}}},
        LexCase{"`order`", {{tktReservedWord, "order", 1, 1, kNoReservedWord}}},
        LexCase{"`a\\`b`", {{tktString, "a`b", 1, 1}}},
        LexCase{"a <> b", {{tktString, "a", 1, 1}, {tktString, "<>", 1, 3}, {tktString, "b", 1, 6}}},
        LexCase{"a<=b>=c", {{tktString, "a", 1, 1}, {tktString, "<=", 1, 2}, {tktString, "b", 1, 4},
                            {tktString, ">=", 1, 5}, {tktString, "c", 1, 7}}},
        LexCase{"a != b", {{tktString, "a", 1, 1}, {tktString, "!", 1, 3}, {tktString, "=", 1, 4}, {tktString, "b", 1, 6}}},
        LexCase{"a||b", {{tktString, "a", 1, 1}, {tktString, "||", 1, 2}, {tktString, "b", 1, 4}}},
        LexCase{"f(a,b)", {{tktString, "f", 1, 1}, {tktLeftParenthesis, "(", 1, 2}, {tktString, "a", 1, 3},
                           {tktComma, ",", 1, 4}, {tktString, "b", 1, 5}, {tktRightParenthesis, ")", 1, 6}}},
        LexCase{"select *\r\n  from t", {{tktReservedWord, "select", 1, 1, kSelect}, {tktString, "*", 1, 8},
                                         {tktReservedWord, "from", 2, 3, kFrom}, {tktString, "t", 2, 8}}},
        LexCase{"a -- note\nb /* x\ny */ c", {{tktString, "a", 1, 1}, {tktString, "b", 2, 1}, {tktString, "c", 3, 6}}},
        LexCase{"a--x\nb", {{tktString, "a", 1, 1}, {tktString, "b", 2, 1}}},
        LexCase{"a /* open", {{tktString, "a", 1, 1}}},
        LexCase{"'two\nlines' x", {{tktQuotedString, "two\nlines", 1, 1}, {tktString, "x", 2, 8}}},
        LexCase{":p ?", {{tktString, ":p", 1, 1}, {tktString, "?", 1, 4}}},
        LexCase{"grupo='A'", {{tktString, "grupo", 1, 1}, {tktString, "=", 1, 6}, {tktQuotedString, "A", 1, 7}}}));

TEST(Lexer, StatementsAndEmptyOnes) {
  const auto s = Lex("select a from t; ; select 1");
  // The blank statement between the two semicolons is dropped, so two remain out of three.
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].size(), 4u);
  ASSERT_EQ(s[1].size(), 2u);
  EXPECT_EQ(s[1][1].Text, "1");

  const auto ab = Lex("a;b");
  ASSERT_EQ(ab.size(), 2u);
  // Columns count from the start of the line, not of the statement: in "a;b" the b stands at 3.
  EXPECT_EQ(ab[1][0].Column, 3);

  EXPECT_TRUE(Lex("").empty());
  // Comments leave no tokens, so these statements count as empty too.
  EXPECT_TRUE(Lex("  -- only a comment\n /* and this */ ;;").empty());
  TKMRLexer empty("", true, nullptr);
  EXPECT_FALSE(empty.NextCommand());
  EXPECT_EQ(empty.CommandCount(), 0);
}

TEST(Lexer, EveryReservedWordAtItsId) {
  // The ids are positions in this list, so the size and a few fixed places guard against a word
  // inserted or removed in the middle, which would shift the ids after it.
  ASSERT_EQ(SQLReservedWords.size(), 292u);
  EXPECT_EQ(SQLReservedWords[0], "ABSOLUTE");
  EXPECT_EQ(SQLReservedWords[151], "ORDER");
  EXPECT_EQ(SQLReservedWords[229], "ZONE");
  EXPECT_EQ(SQLReservedWords[230], "PASSWORD");
  EXPECT_EQ(SQLReservedWords[291], "RNDUP");
  // Checks each word three ways: looked up as listed, looked up in lower case, and cut from text
  // by the lexer.
  for (int16_t id = 0; id < kReservedWordCount; ++id) {
    const std::string word(SQLReservedWords[static_cast<size_t>(id)]);
    EXPECT_EQ(FindReservedWord(word), id) << word;
    std::string lower = word;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(FindReservedWord(lower), id) << word;
    if (word.find('-') != std::string::npos) continue;  // END-EXEC splits at its minus sign
    const auto s = Lex(lower);
    ASSERT_EQ(s.size(), 1u);
    // A size other than 1 would mean that the lexer split the word.
    ASSERT_EQ(s[0].size(), 1u) << word;
    EXPECT_EQ(s[0][0].TokenType, tktReservedWord) << word;
    EXPECT_EQ(s[0][0].ReservedWord, id) << word;
  }
  // The whole word has to match: SELECT with one more letter is unknown.
  EXPECT_EQ(FindReservedWord("SELECTS"), -1);
  EXPECT_EQ(FindReservedWord(""), -1);
  EXPECT_EQ(FindReservedWord(std::string(100, 'A')), -1);
}

TEST(Lexer, IsReservedWord) {
  const auto s = Lex("select x [from]");
  EXPECT_TRUE(IsReservedWord(s[0][0], kSelect));
  // Asking for kNoReservedWord means "any reserved word", so it holds for SELECT and fails for the
  // plain name x.
  EXPECT_TRUE(IsReservedWord(s[0][0], kNoReservedWord));
  EXPECT_FALSE(IsReservedWord(s[0][0], kFrom));
  EXPECT_FALSE(IsReservedWord(s[0][1], kNoReservedWord));
  EXPECT_FALSE(IsReservedWord(s[0][2], kFrom));  // brackets make any word a name
}

class LexerParameters : public ::testing::Test {
 protected:
  // The order matters as well as the names: the first question mark takes the text, the second the
  // number 7.
  LexerParameters() {
    TKMRSQLParam& a = params.AddParam();
    a.Name = "Name";
    a.SetAsString("ana");
    TKMRSQLParam& b = params.AddParam();
    b.Name = "other";
    b.SetAsInteger(7);
  }
  TKMRSQLParams params;
};

TEST_F(LexerParameters, NamedParametersBindWithoutRegardToCase) {
  const std::pair<const char*, const char*> cases[] = {{"x = :name", "name"},     {"x = :NAME", "NAME"},
                                                       {"x = :Name", "Name"},     {"x = :'name'", "name"},
                                                       {"x = :\"name\"", "name"}, {"x = :[name]", "name"}};
  // The lookup ignores case, but the token's text keeps the spelling of the statement, without the
  // colon and the quotes or brackets.
  for (const auto& [text, name] : cases) {
    TKMRLexer lexer(text, false, &params);
    ASSERT_TRUE(lexer.NextCommand());
    // Positions count from 0, so 2 is the parameter after x and the equals sign.
    ASSERT_TRUE(lexer.SetTokenPosition(2));
    TToken t;
    ASSERT_TRUE(lexer.GetCurrentToken(t));
    EXPECT_EQ(t.TokenType, tktParameter) << text;
    EXPECT_EQ(t.Text, name);
    ASSERT_NE(t.Value, nullptr);
    EXPECT_EQ(t.Value->GetAsString(), "ana") << text;
    // The position is that of the colon, not of the name after it.
    EXPECT_EQ(t.Column, 5) << text;
  }
  // The token's value is a copy: changing the list afterwards does not change it.
  TKMRLexer lexer(":other", false, &params);
  // Changed after the lexer is built but before NextCommand: the token still gives 7, so the value
  // was taken during construction.
  params.Items(1).SetAsInteger(8);
  lexer.NextCommand();
  TToken t;
  lexer.GetCurrentToken(t);
  EXPECT_EQ(t.Text, "other");
  EXPECT_EQ(t.Value->GetAsInteger(), 7);
  EXPECT_NE(t.Value, static_cast<TKMRVariant*>(&params.Items(1)));
}

TEST_F(LexerParameters, QuestionMarksBindInOrder) {
  TKMRLexer lexer("a=? and b=?", false, &params);
  // The lexer has to stay alive while the values are read, because the tokens only point to them.
  // For that reason the lexer is a local here and not hidden in a helper.
  const auto s = Tokens(lexer);
  // The seven tokens are a, =, ?, and, b, =, ?, which puts the parameters at 2 and 6.
  ASSERT_EQ(s[0].size(), 7u);
  EXPECT_EQ(s[0][2].TokenType, tktParameter);
  EXPECT_EQ(s[0][2].Text, "Param1");
  EXPECT_EQ(s[0][2].Value->GetAsString(), "ana");
  EXPECT_EQ(s[0][6].Text, "Param2");
  EXPECT_EQ(s[0][6].Value->GetAsInteger(), 7);

  // Two marks without a space are still two parameters, not one sign.
  TKMRLexer lexer2("??", false, &params);
  const auto two = Tokens(lexer2);
  ASSERT_EQ(two[0].size(), 2u);
  EXPECT_EQ(two[0][1].Text, "Param2");
}

TEST_F(LexerParameters, NoParametersFlagKeepsNames) {
  // The flag wins over the list: parameters are passed, yet none is bound.
  TKMRLexer lexer(":name ?", true, &params);
  const auto s = Tokens(lexer);
  ASSERT_EQ(s[0].size(), 2u);
  EXPECT_EQ(s[0][0].TokenType, tktString);
  EXPECT_EQ(s[0][0].Text, ":name");
  EXPECT_EQ(s[0][1].TokenType, tktString);
  EXPECT_EQ(s[0][1].Text, "?");
  EXPECT_EQ(s[0][1].Value, nullptr);
}

// Expects the constructor itself to raise, which shows that the whole text is checked before any
// statement is asked for. Only the start of the message is compared, up to the length of the one
// given.
void ExpectError(const std::string& text, int32_t code, const std::string& message, bool noParams = true,
                 const TKMRSQLParams* params = nullptr) {
  try {
    TKMRLexer lexer(text, noParams, params);
    // Reached only if no error came. FAIL returns from the function, which is why this helper has
    // to return void.
    FAIL() << "no error for " << text;
  } catch (const EKMRException& e) {
    EXPECT_EQ(e.NativeError(), code) << text;
    EXPECT_EQ(e.Message().substr(0, message.size()), message) << text;
  }
}

TEST_F(LexerParameters, MissingValuesRaise) {
  ExpectError("x = :nobody", 30358, "Value for parameter 'nobody' not found", false, &params);
  // Without a list the error is the same as for a name that the list does not hold.
  ExpectError("x = :name", 30358, "Value for parameter 'name' not found", false, nullptr);
  // A "?" beyond the end of the list is refused, not read past it.
  ExpectError("? ? ?", 30358, "Value for parameter 'Param3' not found", false, &params);
  ExpectError("?", 30358, "Value for parameter 'Param1' not found", false, nullptr);
}

TEST(Lexer, ErrorsAndPositions) {
  // The position is that of the first offending character: in "12abc" the a at column 3, not the
  // start of the number.
  ExpectError("12abc", 30062, "Invalid numeric symbol 'a' at line 1, column 3");
  ExpectError("x\n 1.2x", 30062, "Invalid numeric symbol 'x' at line 2, column 5");
  // A missing parenthesis is reported where the open one stands, and an unterminated string where
  // its opening quote stands, not at the end of the text.
  ExpectError("select (1", 30059, "Missing symbol ')' at line 1, column 8");
  ExpectError("select 1)", 30060, "Unexpected symbol ')' found at line 1, column 9");
  ExpectError("select 'abc", 30061, "Unterminated string at line 1, column 8");
  ExpectError("a\n[b", 30061, "Unterminated string at line 2, column 1");
  ExpectError("`b", 30061, "Unterminated string at line 1, column 1");
  // Each statement counts its own parentheses.
  ExpectError("f(1; 2)", 30059, "Missing symbol ')' at line 1, column 2");
  // The parenthesis errors come before the string error of the same statement.
  ExpectError("(x 'abc", 30059, "Missing symbol ')' at line 1, column 1");
}

TEST(Lexer, NavigationAndLookAhead) {
  TKMRLexer lexer("a b c", true, nullptr);
  TToken t;
  // A new lexer stands before its first statement, so NextCommand has to come before any token is
  // read.
  EXPECT_FALSE(lexer.GetCurrentToken(t));  // no statement yet
  ASSERT_TRUE(lexer.NextCommand());
  EXPECT_EQ(lexer.CurrentCommandIndex(), 0);
  EXPECT_EQ(lexer.GetTokenPosition(), 0);
  // Reads the token after the current one and leaves the position at 0.
  ASSERT_TRUE(lexer.LookAheadToken(t));
  EXPECT_EQ(t.Text, "b");
  EXPECT_EQ(lexer.GetTokenPosition(), 0);
  // Moves first and then reads, so right after NextCommand it gives b. The first token has to be
  // read with GetCurrentToken.
  ASSERT_TRUE(lexer.GetNextToken(t));
  EXPECT_EQ(t.Text, "b");
  EXPECT_EQ(lexer.GetTokenPosition(), 1);
  ASSERT_TRUE(lexer.GetNextToken(t));
  EXPECT_EQ(t.Text, "c");
  // Planted to tell the two calls apart: GetNextToken past the end empties the text, while
  // GetCurrentToken below resets the type and leaves the text alone.
  t.Text = "stale";
  EXPECT_FALSE(lexer.GetNextToken(t));
  EXPECT_EQ(t.TokenType, tktNone);
  EXPECT_EQ(t.Text, "");
  // Past the end the token keeps the position of the last one read.
  EXPECT_EQ(t.Line, 1);
  EXPECT_EQ(t.Column, 5);
  EXPECT_EQ(lexer.GetTokenPosition(), 3);
  // Each further read moves on as well: one step back after two reads past the end is still
  // past the end.
  EXPECT_FALSE(lexer.GetNextToken(t));
  EXPECT_EQ(lexer.GetTokenPosition(), 4);
  // From 4 back to 3, which is the token count and so one past the last index, 2.
  EXPECT_FALSE(lexer.SetTokenPosition(lexer.GetTokenPosition() - 1));
  t.Text = "kept";
  EXPECT_FALSE(lexer.GetCurrentToken(t));
  EXPECT_EQ(t.TokenType, tktNone);
  EXPECT_EQ(t.Text, "kept");
  EXPECT_EQ(t.Line, 1);
  EXPECT_EQ(t.Column, 5);
  // Sets the position and reads there in one call, also when coming back from past the end.
  ASSERT_TRUE(lexer.GotoTokenPosition(0, t));
  EXPECT_EQ(t.Text, "a");
  EXPECT_FALSE(lexer.SetTokenPosition(3));
  EXPECT_TRUE(lexer.SetTokenPosition(2));
  EXPECT_FALSE(lexer.NextCommand());
  EXPECT_FALSE(lexer.NextCommand());
}

TEST(Lexer, LookAheadPastTheEndClearsAllButThePosition) {
  TKMRSQLParams params;
  // This parameter gets no name; a question mark finds it by its place in the list.
  params.AddParam().SetAsInteger(7);
  TKMRLexer lexer("select\n  ?", false, &params);
  ASSERT_TRUE(lexer.NextCommand());
  TToken t;
  // The destination holds the parameter (with its value), the last token.
  ASSERT_TRUE(lexer.GetNextToken(t));
  ASSERT_EQ(t.TokenType, tktParameter);
  ASSERT_NE(t.Value, nullptr);
  // The value pointer is cleared with the type and text, so the destination no longer refers to
  // the parameter's value.
  EXPECT_FALSE(lexer.LookAheadToken(t));
  EXPECT_EQ(t.TokenType, tktNone);
  EXPECT_EQ(t.ReservedWord, kNoReservedWord);
  EXPECT_EQ(t.Text, "");
  EXPECT_EQ(t.Value, nullptr);
  EXPECT_EQ(t.Line, 2);
  EXPECT_EQ(t.Column, 3);
  // The destination holds the reserved word: it loses the word and keeps its own position.
  ASSERT_TRUE(lexer.GotoTokenPosition(0, t));
  ASSERT_EQ(t.TokenType, tktReservedWord);
  // The lexer now stands on the last token while t still holds the first. The result keeps 1,1 and
  // not 2,3, so the position comes from the destination, not from the lexer.
  ASSERT_TRUE(lexer.SetTokenPosition(1));
  EXPECT_FALSE(lexer.LookAheadToken(t));
  EXPECT_EQ(t.TokenType, tktNone);
  EXPECT_EQ(t.ReservedWord, kNoReservedWord);
  EXPECT_EQ(t.Line, 1);
  EXPECT_EQ(t.Column, 1);
}

TEST(Lexer, AnEarlierStatementBecomesCurrentAgain) {
  TKMRLexer lexer("a b; c d e", true, nullptr);
  TToken t;
  ASSERT_TRUE(lexer.NextCommand());
  // Leaves the first statement on b, its second token, before the second statement becomes
  // current.
  lexer.GetNextToken(t);
  ASSERT_TRUE(lexer.NextCommand());
  lexer.SetTokenPosition(2);
  EXPECT_FALSE(lexer.NextCommand());
  // Each statement keeps its own token position.
  ASSERT_TRUE(lexer.SetCurrentCommandIndex(0));
  EXPECT_EQ(lexer.CurrentCommandIndex(), 0);
  ASSERT_TRUE(lexer.GetCurrentToken(t));
  EXPECT_EQ(t.Text, "b");
  ASSERT_TRUE(lexer.SetCurrentCommandIndex(1));
  ASSERT_TRUE(lexer.GetCurrentToken(t));
  EXPECT_EQ(t.Text, "e");
  // Before the first and past the last are taken, as NextCommand reaches them, but hold nothing.
  EXPECT_FALSE(lexer.SetCurrentCommandIndex(-1));
  EXPECT_EQ(lexer.CurrentCommandIndex(), -1);
  EXPECT_FALSE(lexer.GetCurrentToken(t));
  // From -1 the next statement is the first one, so setting -1 starts the walk over.
  ASSERT_TRUE(lexer.NextCommand());
  EXPECT_EQ(lexer.CurrentCommandIndex(), 0);
  // With two statements, 2 is one past the last: it is stored although the call returns false.
  EXPECT_FALSE(lexer.SetCurrentCommandIndex(2));
  EXPECT_EQ(lexer.CurrentCommandIndex(), 2);
  EXPECT_FALSE(lexer.NextCommand());
  // Anything further out changes nothing.
  EXPECT_FALSE(lexer.SetCurrentCommandIndex(3));
  EXPECT_FALSE(lexer.SetCurrentCommandIndex(-2));
  EXPECT_EQ(lexer.CurrentCommandIndex(), 2);
}

TEST(Lexer, StatementsBuiltByTheCaller) {
  TKMRLexer lexer("", true, nullptr);
  // The added statement becomes current at once, so tokens can be added and read without
  // NextCommand.
  lexer.AddCommand();
  TToken t;
  t.TokenType = tktString;
  t.Text = "x";
  lexer.AddToken(t);
  t.Text = "y";
  lexer.AddToken(t);
  EXPECT_EQ(lexer.CommandCount(), 1);
  // The position follows the token added last, so the second of two leaves it at 1.
  EXPECT_EQ(lexer.GetTokenPosition(), 1);
  TToken got;
  ASSERT_TRUE(lexer.GetCurrentToken(got));
  EXPECT_EQ(got.Text, "y");
  ASSERT_TRUE(lexer.GotoTokenPosition(0, got));
  EXPECT_EQ(got.Text, "x");
}

TEST(Lexer, TokensAddedFromAnotherLexerKeepTheirValues) {
  TKMRSQLParams params;
  TKMRSQLParam& p = params.AddParam();
  p.Name = "p";
  p.SetAsString("kept");
  TKMRLexer built("", true, nullptr);
  {
    TKMRLexer source(":p", false, &params);
    ASSERT_TRUE(source.NextCommand());
    TToken t;
    ASSERT_TRUE(source.GetCurrentToken(t));
    ASSERT_EQ(t.TokenType, tktParameter);
    built.AddCommand();
    // AddToken has to copy the value here, not the pointer, because the source goes away at the
    // end of the block.
    built.AddToken(t);
  }
  // The lexer that made the token is gone; the added token holds a value of its own.
  TToken got;
  ASSERT_TRUE(built.GetCurrentToken(got));
  ASSERT_NE(got.Value, nullptr);
  EXPECT_EQ(got.Value->GetAsString(), "kept");
}

TEST(SQLParams, ListOperations) {
  TKMRSQLParams params;
  EXPECT_EQ(params.Count(), 0);
  TKMRSQLParam& p = params.AddParam();
  EXPECT_TRUE(p.IsNull());
  p.Name = "pNumero";
  // Finds the element itself, not a copy, without regard to case. The whole name has to match, so
  // a name one letter short finds nothing.
  EXPECT_EQ(params.FindParam("PNUMERO"), &p);
  EXPECT_EQ(params.FindParam("pnumer"), nullptr);
  // With one parameter 0 is the only valid index; both sides of it raise.
  EXPECT_THROW(params.Items(1), rtl::EListError);
  EXPECT_THROW(params.Items(-1), rtl::EListError);
  params.Clear();
  EXPECT_EQ(params.Count(), 0);
}

}  // namespace
