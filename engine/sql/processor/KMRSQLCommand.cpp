/*
 * Implements the token handling and shared grammar with which the statement classes parse
 * themselves. The lexer holds the position and Token is a copy of what stands there, so code that
 * moves the lexer by another way must call GetCurrentToken before it looks at Token again. The
 * parse methods start on the first token of their construct and leave Token on the first one after
 * it, which lets them be chained.
 */
#include "engine/sql/processor/KMRSQLCommand.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/algebra/KMRFields.h"
#include "engine/sql/processor/KMRSQLQueryContext.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/variant/KMRVariant.h"

namespace {

constexpr TKMRTokenKinds kTableNameKinds = {tktString, tktQuotedString, tktBracketedString, tktReservedWord,
                                            tktParameter};
constexpr TKMRTokenKinds kNameKinds = {tktString, tktQuotedString, tktBracketedString};
constexpr int16_t kAs = ReservedWordId("AS");
constexpr int16_t kMemory = ReservedWordId("MEMORY");
constexpr int16_t kPassword = ReservedWordId("PASSWORD");

}  // namespace

TKMRSQLCommand::TKMRSQLCommand(TKMRLexer& lexer, TKMRSQLQueryContext& query) : Lexer(lexer), Query(query) {}

TKMRSQLCommand::~TKMRSQLCommand() = default;

// Matches the default of KeptAfterRun: a statement class that answers true there must override
// this too, or each further run parses the text anew.
bool TKMRSQLCommand::ReadyToRunAgain(TKMRSQLQueryContext&) { return false; }

bool TKMRSQLCommand::GetCurrentToken() {
  if (Lexer.GetCurrentToken(Token)) return true;
  // Past the end: no text, the line and column of the statement's last token.
  Lexer.TakeEndPosition(Token);
  Token.Text = {};
  Token.Value = nullptr;
  Token.ReservedWord = kNoReservedWord;
  return false;
}

bool TKMRSQLCommand::NextToken() { return Lexer.GetNextToken(Token); }

// An empty set asks only that some token follows; code and format then go unused, and ParseOrderBy
// passes 0 and "" for them.
void TKMRSQLCommand::ExpectNextToken(TKMRTokenKinds allowed, int32_t code, const char* format) {
  if (!NextToken())
    RaiseKMR(30161, "Unexpected end of SQL command found at line %d, column %d", {Token.Line, Token.Column});
  if (!allowed.Empty() && !allowed.Has(Token.TokenType)) RaiseFound(code, format);
}

std::string TKMRSQLCommand::TokenName() const {
  if (Token.TokenType == tktParameter && Token.Value != nullptr) return Token.Value->GetAsString();
  return std::string(Token.Text);
}

void TKMRSQLCommand::RaiseFound(int32_t code, const char* format) const {
  RaiseKMR(code, format, {Token.Text, Token.Line, Token.Column});
}

void TKMRSQLCommand::RaiseTokenExpected(int32_t code, const char* expected) const {
  RaiseKMR(code, "Token '%s' expected, but '%s' found at line %d, column %d",
           {std::string(expected), Token.Text, Token.Line, Token.Column});
}

void TKMRSQLCommand::ParseTableName(std::string& databaseFile, std::string& tableName, uint8_t& inMemory,
                                    std::string& alias, std::string& password) {
  static const char* const kTableExpected = "Table name expected, but '%s' found at line %d, column %d";
  if (!IsKind(kTableNameKinds)) RaiseFound(30230, kTableExpected);
  // MEMORY is itself a reserved word and so has passed the check above; the name must follow it.
  // inMemory is only ever set here, so the caller gives it its starting value.
  if (IsWord(kMemory)) {
    inMemory = 1;
    ExpectNextToken(kTableNameKinds, 30231, kTableExpected);
  }
  tableName = TokenName();
  NextToken();
  // Only the dot shows that the name already read was the database. MEMORY a.b c gives inMemory 1,
  // databaseFile a, tableName b, alias c; without a dot databaseFile keeps the caller's value.
  if (Token.TokenType == tktDot) {
    databaseFile = tableName;
    ExpectNextToken(kTableNameKinds, 30230, kTableExpected);
    tableName = TokenName();
    NextToken();
  }
  if (!ParseAlias(alias)) alias.clear();
  if (IsWord(kPassword)) {
    ExpectNextToken({tktQuotedString, tktParameter}, 30238,
                    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d");
    password = TokenName();
    NextToken();
  }
}

// Without AS a quoted string or a reserved word is no alias, so a following WHERE or PASSWORD is
// left for the caller. After AS a quoted string is taken too.
bool TKMRSQLCommand::ParseAlias(std::string& alias) {
  if (IsWord(kAs)) {
    ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktParameter}, 30177,
                    "Field pseudonym expected, but '%s' found at line %d, column %d");
  } else if (!IsKind({tktString, tktBracketedString, tktParameter})) {
    return false;
  }
  alias = TokenName();
  NextToken();
  return true;
}

void TKMRSQLCommand::ParseNameList(std::vector<std::string>& names) {
  if (!IsKind(kNameKinds)) RaiseFound(10408, "Field name expected, but expression '%s...' found at line %d, column %d");
  for (;;) {
    names.emplace_back(Token.Text);
    NextToken();
    if (Token.TokenType != tktComma) return;
    ExpectNextToken(kNameKinds, 10406, "Unexpected token '%s' found at line %d, column %d");
  }
}

void TKMRSQLCommand::ParseFieldList(TKMRFields& fields) {
  for (;;) {
    // Kept for the error message: ParseValue moves on past the whole expression before IsField can
    // refuse it.
    const TToken start = Token;
    TKMRExpression expression;
    expression.InMemory = Query.GetInMemory() ? 1 : 0;
    expression.ParseValue(&Query, Lexer);
    // ParseValue moved the lexer, not Token; without this the comma test below would look at the
    // old token.
    GetCurrentToken();
    if (!expression.IsField())
      RaiseKMR(10409, "Field name expected, but expression '%s...' found at line %d, column %d",
               {start.Text, start.Line, start.Column});
    std::string table, field;
    expression.GetFieldName(table, field);
    fields.Add(table, field);
    if (Token.TokenType != tktComma) return;
    ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktReservedWord}, 10410,
                    "Unexpected token '%s' found at line %d, column %d");
  }
}
