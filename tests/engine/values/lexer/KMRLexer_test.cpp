/*
 * Feeds SQL texts to the lexer and checks the statements, tokens, positions, parameter values and
 * errors that come out, along with the reserved word table behind them. The constructor splits the
 * whole text and copies the parameter values, so errors surface there and not while reading. After
 * that a caller makes a statement current with NextCommand and reads its tokens through a position
 * kept per statement. Most tests collect everything through Tokens or Lex and then look at the
 * result, while the navigation tests drive the lexer step by step. Tokens point into their lexer,
 * which must outlive them.
 */
#include "engine/values/lexer/KMRLexer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/lexer/KMRLexerAsciiCase.h"
#include "engine/values/lexer/KMRReservedWords.h"
#include "engine/values/lexer/KMRSQLParams.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/List.h"

namespace {

// An expected token as it is written in the case table. The word id has a default, so entries for
// ordinary tokens can leave it out.
struct Tok {
  TTokenType kind;
  std::string text;
  int line;
  int column;
  int16_t word = kNoReservedWord;
};

// All tokens of all statements, one vector per statement. Parameter values belong to the lexer.
std::vector<std::vector<TToken>> Tokens(TKMRLexer& lexer) {
  // The walk starts wherever the lexer stands and leaves it past the last statement. A second walk
  // over the same lexer finds nothing until it is set back, as Rebind does.
  std::vector<std::vector<TToken>> out;
  while (lexer.NextCommand()) {
    std::vector<TToken> tokens;
    TToken t;
    // GetCurrentToken reads without moving, so the position is advanced by hand. The loop ends
    // when the position passes the statement's last token.
    for (bool ok = lexer.GetCurrentToken(t); ok; ok = lexer.GetCurrentToken(t)) {
      tokens.push_back(t);
      lexer.SetTokenPosition(lexer.GetTokenPosition() + 1);
    }
    out.push_back(tokens);
  }
  return out;
}

// The tokens of a text, one vector per statement, with the lexer whose text they point into.
struct Lexed {
  // Held by pointer so that the lexer stays at one address when a Lexed is returned or moved, and
  // the texts of the tokens remain valid.
  std::unique_ptr<TKMRLexer> lexer;
  std::vector<std::vector<TToken>> statements;

  size_t size() const { return statements.size(); }
  bool empty() const { return statements.empty(); }
  const std::vector<TToken>& operator[](size_t i) const { return statements[i]; }
};

Lexed Lex(const std::string& text) {
  Lexed lexed;
  // The flag true turns parameters off, so ":p" and "?" come out as ordinary strings and no list
  // is needed.
  lexed.lexer = std::make_unique<TKMRLexer>(text, true, nullptr);
  lexed.statements = Tokens(*lexed.lexer);
  return lexed;
}

std::string Describe(const TToken& t) {
  return std::to_string(t.TokenType) + ":" + std::string(t.Text) + "@" + std::to_string(t.Line) + "," +
         std::to_string(t.Column) + "#" + std::to_string(t.ReservedWord);
}

// Must build exactly the same form as the overload for TToken, because the two strings are
// compared with each other.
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
  // Stops the test here if the count is wrong, since statements[0] below would otherwise be read
  // from an empty list.
  ASSERT_EQ(statements.size(), 1u) << c.text;
  std::vector<std::string> got, want;
  for (const TToken& t : statements[0]) got.push_back(Describe(t));
  for (const Tok& t : c.tokens) want.push_back(Describe(t));
  // Comparing whole lists also catches a missing or surplus token, which a comparison item by item
  // could pass over.
  EXPECT_EQ(got, want) << c.text;
}

// The ids are looked up by name at compile time, so the table need not repeat the numbers 179 and
// 90.
constexpr int16_t kSelect = ReservedWordId("SELECT");
constexpr int16_t kFrom = ReservedWordId("FROM");

// Columns start at 1 and count bytes: the two-byte letter in the name before "=1" pushes the sign
// to column 5. A minus belongs to a number only inside its exponent, so "1e-5" is one token and
// "x=-1" is four. "!=" splits in two, while "<>", "<=", ">=" and "||" stay whole. A quoted token
// stands at its opening quote. Back-quotes around a reserved word keep its kind but drop its id.
// "\r\n" counts as one line break, and breaks inside comments and strings count too.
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
        // A name takes every character up to a blank, a separator, a dot, a sign or ";".
        LexCase{"n$1'x [b]", {{tktString, "n$1'x", 1, 1}, {tktBracketedString, "b", 1, 7}}},
        LexCase{"a\xC3\xB1o=1", {{tktString, "a\xC3\xB1o", 1, 1}, {tktString, "=", 1, 5}, {tktInt, "1", 1, 6}}},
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
        LexCase{"grupo='A'", {{tktString, "grupo", 1, 1}, {tktString, "=", 1, 6}, {tktQuotedString, "A", 1, 7}}}),
    // Cases are named by their place in the table: stable names that list the same every run.
    [](const ::testing::TestParamInfo<LexCase>& info) { return "Case" + std::to_string(info.index); });

TEST(Lexer, StatementsAndEmptyOnes) {
  const auto s = Lex("select a from t; ; select 1");
  // The blank stretch between the two semicolons makes no statement of its own.
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].size(), 4u);
  ASSERT_EQ(s[1].size(), 2u);
  EXPECT_EQ(s[1][1].Text, "1");

  const auto ab = Lex("a;b");
  ASSERT_EQ(ab.size(), 2u);
  // Columns run on through the whole text, so b stands at column 3 and not at 1 of its own
  // statement.
  EXPECT_EQ(ab[1][0].Column, 3);

  EXPECT_TRUE(Lex("").empty());
  // Comments and separators alone produce no statement at all.
  EXPECT_TRUE(Lex("  -- only a comment\n /* and this */ ;;").empty());
  TKMRLexer empty("", true, nullptr);
  EXPECT_FALSE(empty.NextCommand());
  EXPECT_EQ(empty.CommandCount(), 0);
}

TEST(Lexer, EveryReservedWordAtItsId) {
  // The fixed indexes below are valid only if the table has its full size, so a wrong size ends
  // the test first.
  ASSERT_EQ(SQLReservedWords.size(), 292u);
  EXPECT_EQ(SQLReservedWords[0], "ABSOLUTE");
  EXPECT_EQ(SQLReservedWords[151], "ORDER");
  EXPECT_EQ(SQLReservedWords[229], "ZONE");
  // PASSWORD follows ZONE, so the table is not alphabetical throughout. Sorting a new word into it
  // would shift the ids behind it.
  EXPECT_EQ(SQLReservedWords[230], "PASSWORD");
  EXPECT_EQ(SQLReservedWords[291], "RNDUP");
  for (int16_t id = 0; id < kReservedWordCount; ++id) {
    const std::string word(SQLReservedWords[static_cast<size_t>(id)]);
    EXPECT_EQ(FindReservedWord(word), id) << word;
    std::string lower = word;
    // The cast is needed because std::tolower is undefined for negative values, which a plain char
    // may hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(FindReservedWord(lower), id) << word;
    if (word.find('-') != std::string::npos) continue;  // END-EXEC splits at its minus sign
    const auto s = Lex(lower);
    ASSERT_EQ(s.size(), 1u);
    // A single token also shows that the underscore in words such as CHAR_LENGTH does not split
    // them.
    ASSERT_EQ(s[0].size(), 1u) << word;
    EXPECT_EQ(s[0][0].TokenType, tktReservedWord) << word;
    EXPECT_EQ(s[0][0].ReservedWord, id) << word;
  }
  // A word with something added is no word, nor is an empty text or one far longer than the
  // longest entry.
  EXPECT_EQ(FindReservedWord("SELECTS"), -1);
  EXPECT_EQ(FindReservedWord(""), -1);
  EXPECT_EQ(FindReservedWord(std::string(100, 'A')), -1);
}

// Only the ASCII letters match in either case: a byte that differs from a word's character only
// in its case bit (Windows-1252 letters, DEL against "_"), and a text that shares a word's length
// and its first, second, middle and last characters, are no word.
TEST(Lexer, ReservedWordLookupComparesWholeText) {
  using namespace std::string_view_literals;
  // The text is a string_view so that the entry with a zero byte keeps its full length; a plain C
  // string would end at that byte.
  struct Case {
    std::string_view text;
    int16_t id;
  };
  // DEL is 0x7F and "_" is 0x5F, so clearing the case bit of every character would wrongly turn
  // one into the other. CURRENT_DXTE differs from CURRENT_DATE in one letter only and has the same
  // length and ends.
  const Case cases[] = {
      {"aS", ReservedWordId("AS")},
      {"Char_Length", ReservedWordId("CHAR_LENGTH")},
      {"end-exec", ReservedWordId("END-EXEC")},
      {"blobCompressionAlgorithm", ReservedWordId("BLOBCOMPRESSIONALGORITHM")},
      {"\xC1S", -1},          // A with an acute accent, then S
      {"\xE1s", -1},
      {"CHAR\x7FLENGTH", -1},  // DEL where the word has "_"
      {"CURRENT_DXTE", -1},
      {"CURRENT_DATES", -1},
      {"A", -1},
      {"X", -1},
      {"S\0LECT"sv, -1},  // the zero byte is part of the text
      {"1S", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindReservedWord(c.text), c.id) << c.text;
}

// Every character of a word counts, at any position of any length: a byte that differs from the
// word's character (in its case bit only as well, unless both are the letter in its two cases)
// makes the text no word, the word in mixed case is the word.
TEST(Lexer, ReservedWordLookupReadsEveryCharacter) {
  for (int16_t id = 0; id < kReservedWordCount; ++id) {
    const std::string word(SQLReservedWords[static_cast<size_t>(id)]);
    std::string mixed = word;
    // Lowers every second character from the first on, so SELECT becomes sElEcT. Underscores and
    // minus signs are left as they are.
    for (size_t i = 0; i < mixed.size(); i += 2) mixed[i] = static_cast<char>(std::tolower(mixed[i]));
    EXPECT_EQ(FindReservedWord(mixed), id) << mixed;
    for (size_t i = 0; i < word.size(); ++i) {
      const auto original = static_cast<unsigned char>(word[i]);
      // Flipping 0x20 changes the case of a letter but makes DEL out of "_". Flipping 0x80 leaves
      // ASCII, flipping 0x01 gives a neighbouring character, and "#" occurs in no word.
      for (unsigned char changed : {static_cast<unsigned char>(original ^ 0x20u), static_cast<unsigned char>(original ^ 0x80u),
                                    static_cast<unsigned char>(original ^ 0x01u), static_cast<unsigned char>('#')}) {
        std::string text = word;
        text[i] = static_cast<char>(changed);
        // The range check on the original matters: for "_" the flipped bit also equals original |
        // 0x20, but DEL is not its other case.
        const bool otherCase = original >= 'A' && original <= 'Z' && changed == (original | 0x20u);
        const int16_t found = FindReservedWord(text);
        if (otherCase) {
          EXPECT_EQ(found, id) << text;
        } else if (found >= 0) {
          // A changed text may happen to spell a different reserved word. Finding that one is
          // correct, provided the entry equals the whole changed text.
          EXPECT_EQ(SQLReservedWords[static_cast<size_t>(found)], AsciiUpperCase(text)) << word << " as " << text;
        }
      }
    }
  }
}

// The word table by id, written out as "id WORD" pairs: the parsers depend on every id.
constexpr const char* kWordsById = R"(
    0 ABSOLUTE 1 ACTION 2 ADD 3 ALL 4 ALLOCATE 5 ALTER 6 AND 7 ANY 8 ARE 9 AS 10 ASC 11 ASSERTION 12 AT
    13 AUTHORIZATION 14 AVG 15 BEGIN 16 BETWEEN 17 BIT 18 BIT_LENGTH 19 BOTH 20 BY 21 CASCADE
    22 CASCADED 23 CASE 24 CAST 25 CATALOG 26 CHAR 27 CHARACTER 28 CHAR_LENGTH 29 CHARACTER_LENGTH
    30 CHECK 31 CLOSE 32 COALESCE 33 COLLATE 34 COLLATION 35 COLUMN 36 COMMIT 37 CONNECT 38 CONNECTION
    39 CONSTRAINT 40 CONSTRAINTS 41 CONTINUE 42 CONVERT 43 CORRESPONDING 44 COUNT 45 CREATE 46 CROSS
    47 CURRENT 48 CURRENT_DATE 49 CURRENT_TIME 50 CURRENT_TIMESTAMP 51 CURRENT_USER 52 CURSOR 53 DATE
    54 DAY 55 DEALLOCATE 56 DEC 57 DECIMAL 58 DECLARE 59 DEFAULT 60 DEFERRABLE 61 DEFERRED 62 DELETE
    63 DESC 64 DESCRIBE 65 DESCRIPTOR 66 DIAGNOSTICS 67 DISCONNECT 68 DISTINCT 69 DOMAIN 70 DOUBLE
    71 DROP 72 ELSE 73 END 74 END-EXEC 75 ESCAPE 76 EXCEPT 77 EXCEPTION 78 EXEC 79 EXECUTE 80 EXISTS
    81 EXTERNAL 82 EXTRACT 83 FALSE 84 FETCH 85 FIRST 86 FLOAT 87 FOR 88 FOREIGN 89 FOUND 90 FROM
    91 FULL 92 GET 93 GLOBAL 94 GO 95 GOTO 96 GRANT 97 GROUP 98 HAVING 99 HOUR 100 IDENTITY
    101 IMMEDIATE 102 IN 103 INDICATOR 104 INITIALLY 105 INNER 106 INPUT 107 INSENSITIVE 108 INSERT
    109 INT 110 INTEGER 111 INTERSECT 112 INTERVAL 113 INTO 114 IS 115 ISOLATION 116 JOIN 117 KEY
    118 LANGUAGE 119 LAST 120 LEADING 121 LEFT 122 LEVEL 123 LIKE 124 LOCAL 125 LOWER 126 MATCH 127 MAX
    128 MEMORY 129 MIN 130 MINUS 131 MINUTE 132 MODULE 133 MONTH 134 NAMES 135 NATIONAL 136 NATURAL
    137 NCHAR 138 NEXT 139 NO 140 NOT 141 NULL 142 NULLIF 143 NUMERIC 144 OCTET_LENGTH 145 OF 146 ON
    147 ONLY 148 OPEN 149 OPTION 150 OR 151 ORDER 152 OUTER 153 OUTPUT 154 OVERLAPS 155 PAD 156 PARTIAL
    157 POSITION 158 PRECISION 159 PREPARE 160 PRESERVE 161 PRIMARY 162 PRIOR 163 PRIVILEGES
    164 PROCEDURE 165 PUBLIC 166 READ 167 REAL 168 REFERENCES 169 RELATIVE 170 RESTRICT 171 REVOKE
    172 RIGHT 173 ROLLBACK 174 ROWS 175 SCHEMA 176 SCROLL 177 SECOND 178 SECTION 179 SELECT 180 SESSION
    181 SESSION_USER 182 SET 183 SIZE 184 SMALLINT 185 SOME 186 SPACE 187 SQL 188 SQLCODE 189 SQLERROR
    190 SQLSTATE 191 SUBSTRING 192 SUM 193 SYSTEM_USER 194 TABLE 195 TEMPORARY 196 THEN 197 TIME
    198 TIMESTAMP 199 TIMEZONE_HOUR 200 TIMEZONE_MINUTE 201 TO 202 TOP 203 TRAILING 204 TRANSACTION
    205 TRANSLATE 206 TRANSLATION 207 TRIM 208 TRUE 209 UNION 210 UNIQUE 211 UNKNOWN 212 UPDATE
    213 UPPER 214 USAGE 215 USER 216 USING 217 VALUE 218 VALUES 219 VARCHAR 220 VARYING 221 VIEW
    222 WHEN 223 WHENEVER 224 WHERE 225 WITH 226 WORK 227 WRITE 228 YEAR 229 ZONE 230 PASSWORD
    231 BLOBBLOCKSIZE 232 BLOBCOMPRESSIONMODE 233 BLOBCOMPRESSIONALGORITHM 234 LASTAUTOINC 235 MODIFY
    236 NEW 237 INDEX 238 NOCASE 239 LTRIM 240 RTRIM 241 POS 242 LENGTH 243 SYSDATE 244 NOW 245 TODATE
    246 TOSTRING 247 AUTOINDEXES 248 NOAUTOINDEXES 249 INCREMENT 250 LASTVALUE 251 MAXVALUE 252 MINVALUE
    253 CYCLED 254 NOMAXVALUE 255 NOMINVALUE 256 NOCYCLED 257 INITIALVALUE 258 STARTVALUE 259 RENAME
    260 START 261 FLUSH 262 AUTOINC 263 MIMETOBIN 264 ROWNUM 265 IF 266 TRUNCATE 267 ABS 268 ACOS
    269 ASIN 270 ATAN 271 CEIL 272 COS 273 EXP 274 FLOOR 275 LOG 276 POWER 277 RAND 278 ROUND 279 SIGN
    280 SIN 281 SQR 282 SQRT 283 HALFEVEN 284 HALFPOS 285 HALFNEG 286 HALFDOWN 287 HALFUP 288 RNDNEG
    289 RNDPOS 290 RNDDOWN 291 RNDUP
)";

TEST(Lexer, ReservedWordIdsAreTheFixedOnes) {
  std::istringstream in(kWordsById);
  int id = 0;
  std::string word;
  int expected = 0;
  // Reading with >> skips blanks and line breaks alike, so the layout of the list has no meaning,
  // and END-EXEC is read as one word.
  while (in >> id >> word) {
    // The ids must run from 0 without a gap. A left-out, repeated or swapped number stops the test
    // before the id is used as an index.
    ASSERT_EQ(id, expected);
    ASSERT_LT(id, kReservedWordCount);
    EXPECT_EQ(SQLReservedWords[static_cast<size_t>(id)], word) << id;
    ++expected;
  }
  // Without this count a list that ends too early would pass, as the loop checks only the pairs it
  // reads.
  EXPECT_EQ(expected, kReservedWordCount);
}

TEST(Lexer, IsReservedWord) {
  const auto s = Lex("select x [from]");
  EXPECT_TRUE(IsReservedWord(s[0][0], kSelect));
  // Given kNoReservedWord as the wanted id, the function asks whether the token is any reserved
  // word: true for "select", false for "x".
  EXPECT_TRUE(IsReservedWord(s[0][0], kNoReservedWord));
  EXPECT_FALSE(IsReservedWord(s[0][0], kFrom));
  EXPECT_FALSE(IsReservedWord(s[0][1], kNoReservedWord));
  EXPECT_FALSE(IsReservedWord(s[0][2], kFrom));  // brackets make any word a name
}

class LexerParameters : public ::testing::Test {
 protected:
  // Index 0 holds "ana" under a mixed-case name and index 1 holds 7. Marks bind by this order, and
  // names by a comparison that ignores case.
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
  // The token keeps the spelling used in the SQL text, not the one in the list, and it loses its
  // quotes or brackets.
  const std::pair<const char*, const char*> cases[] = {{"x = :name", "name"},     {"x = :NAME", "NAME"},
                                                       {"x = :Name", "Name"},     {"x = :'name'", "name"},
                                                       {"x = :\"name\"", "name"}, {"x = :[name]", "name"}};
  for (const auto& [text, name] : cases) {
    TKMRLexer lexer(text, false, &params);
    ASSERT_TRUE(lexer.NextCommand());
    // The tokens are "x", "=" and the parameter, so the parameter is at position 2.
    ASSERT_TRUE(lexer.SetTokenPosition(2));
    TToken t;
    ASSERT_TRUE(lexer.GetCurrentToken(t));
    EXPECT_EQ(t.TokenType, tktParameter) << text;
    EXPECT_EQ(t.Text, name);
    ASSERT_NE(t.Value, nullptr);
    EXPECT_EQ(t.Value->GetAsString(), "ana") << text;
    // The column is that of the colon, which belongs to the parameter although the token's text
    // leaves it out.
    EXPECT_EQ(t.Column, 5) << text;
  }
  // The token's value is a copy: changing the list afterwards does not change it.
  TKMRLexer lexer(":other", false, &params);
  // The change comes before NextCommand and still has no effect, so the value was taken when the
  // lexer was built.
  params.Items(1).SetAsInteger(8);
  lexer.NextCommand();
  TToken t;
  lexer.GetCurrentToken(t);
  EXPECT_EQ(t.Text, "other");
  EXPECT_EQ(t.Value->GetAsInteger(), 7);
  EXPECT_NE(t.Value, static_cast<TKMRVariant*>(&params.Items(1)));
}

TEST_F(LexerParameters, QuestionMarksBindInOrder) {
  // The marks are tokens 2 and 6 of seven. They are called Param1 and Param2 after their place
  // among the marks, whatever names the list has.
  TKMRLexer lexer("a=? and b=?", false, &params);
  const auto s = Tokens(lexer);
  ASSERT_EQ(s[0].size(), 7u);
  EXPECT_EQ(s[0][2].TokenType, tktParameter);
  EXPECT_EQ(s[0][2].Text, "Param1");
  EXPECT_EQ(s[0][2].Value->GetAsString(), "ana");
  EXPECT_EQ(s[0][6].Text, "Param2");
  EXPECT_EQ(s[0][6].Value->GetAsInteger(), 7);

  // Two marks need no blank between them to count as two parameters.
  TKMRLexer lexer2("??", false, &params);
  const auto two = Tokens(lexer2);
  ASSERT_EQ(two[0].size(), 2u);
  EXPECT_EQ(two[0][1].Text, "Param2");
}

TEST_F(LexerParameters, NoParametersFlagKeepsNames) {
  // The flag wins over the list: although a value for "name" is at hand, the colon stays in the
  // text and no value is attached.
  TKMRLexer lexer(":name ?", true, &params);
  const auto s = Tokens(lexer);
  ASSERT_EQ(s[0].size(), 2u);
  EXPECT_EQ(s[0][0].TokenType, tktString);
  EXPECT_EQ(s[0][0].Text, ":name");
  EXPECT_EQ(s[0][1].TokenType, tktString);
  EXPECT_EQ(s[0][1].Text, "?");
  EXPECT_EQ(s[0][1].Value, nullptr);
}

// Rebinding takes each parameter token's value again from a list of the same names (a name by
// the parameter it was bound to, a "?" by its position) and stands before the first statement
// again; a list too short for a position changes nothing.
TEST_F(LexerParameters, RebindTakesTheNewValuesAndStartsAgain) {
  TKMRLexer lexer("x = :other AND y = ?; z = :NAME", false, &params);
  // This first walk also leaves the lexer past its last statement, so the next walk finds
  // statements only because Rebind goes back to the start.
  EXPECT_EQ(Tokens(lexer)[1][2].Value->GetAsString(), "ana");
  params.Items(0).SetAsString("eva");
  // A null must be carried over as well, together with its data type, in place of the 7 that was
  // bound before.
  params.Items(1).Clear(bftInteger);
  ASSERT_TRUE(lexer.Rebind(params));
  const auto s = Tokens(lexer);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_TRUE(s[0][2].Value->IsNull());
  EXPECT_EQ(s[0][2].Value->DataType, bftInteger);
  EXPECT_EQ(s[0][6].Value->GetAsString(), "eva");  // the first "?" is the list's first
  EXPECT_EQ(s[1][2].Value->GetAsString(), "eva");

  TKMRSQLParams shorter;
  TKMRSQLParam& only = shorter.AddParam();
  only.Name = "Name";
  only.SetAsString("luz");
  // :other was bound to the list's second parameter, which this list of one does not have. Rebind
  // must find that out before it changes a value, or :NAME would now read "luz".
  EXPECT_FALSE(lexer.Rebind(shorter));
  EXPECT_EQ(s[1][2].Value->GetAsString(), "eva");
}

// Expects the constructor to throw, as no statement is read here. Only the beginning of the
// message is compared, so the message may go on after the expected part.
void ExpectError(const std::string& text, int32_t code, const std::string& message, bool noParams = true,
                 const TKMRSQLParams* params = nullptr) {
  try {
    TKMRLexer lexer(text, noParams, params);
    FAIL() << "no error for " << text;
  } catch (const EKMRException& e) {
    EXPECT_EQ(e.NativeError(), code) << text;
    EXPECT_EQ(e.Message().substr(0, message.size()), message) << text;
  }
}

TEST_F(LexerParameters, MissingValuesRaise) {
  // The message gives the name as the SQL text spells it. Having no list at all is reported in the
  // same way as a list without the name.
  ExpectError("x = :nobody", 30358, "Value for parameter 'nobody' not found", false, &params);
  ExpectError("x = :name", 30358, "Value for parameter 'name' not found", false, nullptr);
  // A "?" beyond the end of the list is refused, not read past it.
  ExpectError("? ? ?", 30358, "Value for parameter 'Param3' not found", false, &params);
  ExpectError("?", 30358, "Value for parameter 'Param1' not found", false, nullptr);
}

TEST(Lexer, ErrorsAndPositions) {
  // The position is that of the first character that cannot belong to the number: a is the third
  // character of "12abc".
  ExpectError("12abc", 30062, "Invalid numeric symbol 'a' at line 1, column 3");
  ExpectError("x\n 1.2x", 30062, "Invalid numeric symbol 'x' at line 2, column 5");
  // A missing parenthesis is reported at the one left open, column 8, and a surplus one at its own
  // place. An unterminated string is reported where it opens.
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
  EXPECT_FALSE(lexer.GetCurrentToken(t));  // no statement yet
  ASSERT_TRUE(lexer.NextCommand());
  EXPECT_EQ(lexer.CurrentCommandIndex(), 0);
  EXPECT_EQ(lexer.GetTokenPosition(), 0);
  // LookAheadToken reads the following token and leaves the position at 0. GetNextToken moves
  // first and then reads, so it also gives "b", and "a" is reached only as the current token.
  ASSERT_TRUE(lexer.LookAheadToken(t));
  EXPECT_EQ(t.Text, "b");
  EXPECT_EQ(lexer.GetTokenPosition(), 0);
  ASSERT_TRUE(lexer.GetNextToken(t));
  EXPECT_EQ(t.Text, "b");
  EXPECT_EQ(lexer.GetTokenPosition(), 1);
  ASSERT_TRUE(lexer.GetNextToken(t));
  EXPECT_EQ(t.Text, "c");
  // A marker to show that a failing GetNextToken really empties the text of the token passed in.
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
  EXPECT_FALSE(lexer.SetTokenPosition(lexer.GetTokenPosition() - 1));
  // GetCurrentToken behaves differently past the end: it resets the kind but leaves the old text,
  // so callers must go by the result or the kind and not by the text.
  t.Text = "kept";
  EXPECT_FALSE(lexer.GetCurrentToken(t));
  EXPECT_EQ(t.TokenType, tktNone);
  EXPECT_EQ(t.Text, "kept");
  EXPECT_EQ(t.Line, 1);
  EXPECT_EQ(t.Column, 5);
  // Going back to a valid position makes the statement readable again, even after reads past its
  // end.
  ASSERT_TRUE(lexer.GotoTokenPosition(0, t));
  EXPECT_EQ(t.Text, "a");
  // Position 3 is one past the last of three tokens. False means that no token is there.
  EXPECT_FALSE(lexer.SetTokenPosition(3));
  EXPECT_TRUE(lexer.SetTokenPosition(2));
  EXPECT_FALSE(lexer.NextCommand());
  EXPECT_FALSE(lexer.NextCommand());
}

TEST(Lexer, LookAheadPastTheEndClearsAllButThePosition) {
  // The parameter has no name, which is enough for a mark that binds by position.
  TKMRSQLParams params;
  params.AddParam().SetAsInteger(7);
  TKMRLexer lexer("select\n  ?", false, &params);
  ASSERT_TRUE(lexer.NextCommand());
  TToken t;
  // The destination holds the parameter (with its value), the last token.
  ASSERT_TRUE(lexer.GetNextToken(t));
  ASSERT_EQ(t.TokenType, tktParameter);
  ASSERT_NE(t.Value, nullptr);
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
  // Leaves the first statement at b, as SetTokenPosition below leaves the second at e. Both places
  // are checked after switching back and forth.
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
  // From index -1 NextCommand goes to statement 0, just as it does on a new lexer.
  ASSERT_TRUE(lexer.NextCommand());
  EXPECT_EQ(lexer.CurrentCommandIndex(), 0);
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
  // The new statement is current at once: tokens can be added and read without a call to
  // NextCommand.
  lexer.AddCommand();
  TToken t;
  t.TokenType = tktString;
  t.Text = "x";
  lexer.AddToken(t);
  // t is used again for the second token. The one already added must keep its own text "x", as the
  // last check shows.
  t.Text = "y";
  lexer.AddToken(t);
  EXPECT_EQ(lexer.CommandCount(), 1);
  // Each added token becomes the current one, so the position is 1 after two of them.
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
    // The inner block destroys this lexer before the checks run. An added token that still pointed
    // at its text or value would then read freed memory.
    TKMRLexer source(":p", false, &params);
    ASSERT_TRUE(source.NextCommand());
    TToken t;
    ASSERT_TRUE(source.GetCurrentToken(t));
    ASSERT_EQ(t.TokenType, tktParameter);
    built.AddCommand();
    built.AddToken(t);
  }
  // The lexer that made the token is gone; the added token holds a text and a value of its own.
  TToken got;
  ASSERT_TRUE(built.GetCurrentToken(got));
  EXPECT_EQ(got.Text, "p");
  ASSERT_NE(got.Value, nullptr);
  EXPECT_EQ(got.Value->GetAsString(), "kept");
}

TEST(SQLParams, ListOperations) {
  TKMRSQLParams params;
  EXPECT_EQ(params.Count(), 0);
  TKMRSQLParam& p = params.AddParam();
  EXPECT_TRUE(p.IsNull());
  p.Name = "pNumero";
  // The result is the address of the stored parameter itself. Case is ignored, but the whole name
  // must match, so "pnumer" finds nothing.
  EXPECT_EQ(params.FindParam("PNUMERO"), &p);
  EXPECT_EQ(params.FindParam("pnumer"), nullptr);
  // With one parameter only index 0 is valid, and an index on either side of the range throws.
  EXPECT_THROW(params.Items(1), rtl::EListError);
  EXPECT_THROW(params.Items(-1), rtl::EListError);
  params.Clear();
  EXPECT_EQ(params.Count(), 0);
}

}  // namespace
