// TKMRLexer: splits an SQL text into statements and tokens once, when it is created, and hands
// the tokens of the current statement out one at a time to the SQL processor and the expression
// parser. Parameters (":name", ":'quoted name'", ":[name]" and "?") are bound while tokenizing:
// each parameter token carries its own copy of the parameter's value, owned by the lexer. A
// token's text is a view into the lexer's copy of the statement text, or into a text the lexer
// keeps for it (a string with doubled quotes, a parameter's made name): tokens are cheap to copy
// and valid as long as the lexer that made them.
//
// Tokenizing rules in short: ";" ends a statement (empty statements are dropped); "--" comments
// run to the end of the line and "/* */" comments to their end; blanks separate tokens, and so do
// comments; > < = ( ) , / * : ? | start a token of their own, and so do "+" and "-" after a name
// or after a number unless they follow its exponent letter; "<=", "<>", ">=" and "||" are one
// token. Strings in apostrophes or double quotes (the closing character doubled stands for one)
// are tktQuotedString, names in square brackets tktBracketedString, back-quoted names (a
// backslash takes the next character literally) names. Lines and columns count from 1; a line
// feed starts the next line, a carriage return does not move the column.
//
// Errors (EKMRException, raised by the constructor, which then fails as a whole):
//   30062 "Invalid numeric symbol '%s' at line %d, column %d"  a non-number character in a number
//   30358 "Value for parameter '%s' not found"  a parameter without a value in the list (a "?"
//         beyond the end of the list included), or no list
//   30059 "Missing symbol ')' at line %d, column %d"   (the last opening parenthesis)
//   30060 "Unexpected symbol ')' found at line %d, column %d"   (the last closing parenthesis)
//   30061 "Unterminated string at line %d, column %d"  (where the string began)
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/lexer/KMRReservedWords.h"

class TKMRVariant;
class TKMRSQLParams;

enum TTokenType : uint8_t {
  tktNone = 0,
  tktString = 1,  // a name or an operator
  tktQuotedString = 2,
  tktBracketedString = 3,
  tktInt = 4,
  tktFloat = 5,
  tktReservedWord = 6,
  tktParameter = 7,
  tktLeftParenthesis = 8,
  tktRightParenthesis = 9,
  tktComma = 10,
  tktDot = 11,
};

// One token, copied by value. Text and Value point into the lexer that made the token (Value to
// its copy of a parameter's value, nil for every other token) and live as long as it.
struct TToken {
  TTokenType TokenType = tktNone;
  int16_t ReservedWord = kNoReservedWord;  // the word's id in SQLReservedWords, 292 for none
  int32_t Line = 0;
  int32_t Column = 0;
  std::string_view Text;  // quotes and brackets removed; a parameter's name
  TKMRVariant* Value = nullptr;
};

// The tokens of one statement and the position of the current one.
struct TSQLCommand {
  std::vector<TToken> Tokens;
  int32_t Position = 0;

  int32_t TokenCount() const { return static_cast<int32_t>(Tokens.size()); }
};

class TKMRLexer {
 public:
  // Tokenizes text; params may be nil, and with noParams set ":" and "?" tokens stay names.
  TKMRLexer(std::string_view text, bool noParams, const TKMRSQLParams* params);
  TKMRLexer(const TKMRLexer&) = delete;
  TKMRLexer& operator=(const TKMRLexer&) = delete;
  ~TKMRLexer();

  const std::string& Text() const { return text_; }
  int32_t CommandCount() const { return static_cast<int32_t>(commands_.size()); }
  int32_t CurrentCommandIndex() const { return current_; }

  // Moves to the next statement; true while there is one. Called once before the first.
  bool NextCommand();
  // Makes statement index current again, with its token position as it was left (a subquery
  // reads its SELECT again this way after the caller has moved on). Any index NextCommand can
  // reach is taken, -1 (before the first) to CommandCount() (past the last); the result is true
  // when index is a statement. Another index changes nothing and gives false.
  bool SetCurrentCommandIndex(int32_t index);
  // The token at the current position; past the end only token.TokenType becomes tktNone.
  bool GetCurrentToken(TToken& token) const;
  // The token after the current one; when there is none token becomes a tktNone token with empty
  // text, no reserved word and no value, and keeps its Line and Column.
  bool LookAheadToken(TToken& token) const;
  // LookAheadToken, then the position moves on by one whether or not there was a token (past the
  // end as well: reading past the end twice and stepping back once is still past the end).
  bool GetNextToken(TToken& token);
  int32_t GetTokenPosition() const;
  // Gives token the line and column of the current statement's last token, where a parse that
  // runs past the statement's end reports it; token is left as it was when there is no token.
  void TakeEndPosition(TToken& token) const;
  bool GotoTokenPosition(int32_t position, TToken& token);
  // Sets the position; true when it lies below the statement's token count.
  bool SetTokenPosition(int32_t position);

  // Statements built by the SQL processor: AddCommand appends an empty statement and makes it
  // the current one; AddToken appends a copy of token to it (with a copy of a parameter's value,
  // owned by this lexer) and moves its position to that token.
  void AddCommand();
  void AddToken(const TToken& token);

  // Takes every parameter token's value again from params, which must list the parameters the
  // text was tokenized with by the same names in the same order (each token keeps the position of
  // the parameter it was bound from), and stands before the first statement again, each
  // statement at its first token: the lexer is then what a new one of the same text over params
  // would be. False, with nothing changed, when a position lies outside params.
  bool Rebind(const TKMRSQLParams& params);
  // Empties the values Rebind takes again (a lexer kept for later holds no parameter's data); the
  // tokens read them empty until then.
  void ReleaseValues();

 private:
  class Tokenizer;
  TSQLCommand* Current();
  const TSQLCommand* Current() const;
  // A text the tokens point into that is not a piece of text_; kept as long as the lexer.
  std::string_view Keep(std::string text);

  std::string text_;
  const TKMRSQLParams* params_;
  bool noParams_;
  std::vector<TSQLCommand> commands_;
  int32_t current_ = -1;
  // The values of the parameter tokens; tokens only point at them. Beside each, the position in
  // the parameter list it was bound from (-1 for a value copied from another lexer's token).
  std::vector<std::unique_ptr<TKMRVariant>> values_;
  std::vector<int32_t> valueParams_;
  std::vector<std::unique_ptr<std::string>> texts_;  // see Keep; each text stays where it is
};

// True when token is a reserved word with the given id, or any reserved word for id 292.
inline bool IsReservedWord(const TToken& token, int16_t id) {
  return token.TokenType == tktReservedWord && (token.ReservedWord == id || id == kNoReservedWord);
}

// The token accessors are read for every token the parsers look at: defined here, so that they
// compile into their callers.

inline TSQLCommand* TKMRLexer::Current() {
  if (current_ < 0 || current_ >= CommandCount()) return nullptr;
  return &commands_[static_cast<size_t>(current_)];
}

inline const TSQLCommand* TKMRLexer::Current() const {
  if (current_ < 0 || current_ >= CommandCount()) return nullptr;
  return &commands_[static_cast<size_t>(current_)];
}

inline bool TKMRLexer::GetCurrentToken(TToken& token) const {
  const TSQLCommand* c = Current();
  if (c == nullptr || c->Position < 0 || c->Position >= c->TokenCount()) {
    token.TokenType = tktNone;
    return false;
  }
  token = c->Tokens[static_cast<size_t>(c->Position)];
  return true;
}

inline bool TKMRLexer::LookAheadToken(TToken& token) const {
  const TSQLCommand* c = Current();
  if (c == nullptr || c->Position < -1 || int64_t{c->Position} + 1 >= c->TokenCount()) {
    // No token: the destination keeps its line and column, so that a message about the end of
    // the statement points at the last token read.
    token.TokenType = tktNone;
    token.ReservedWord = kNoReservedWord;
    token.Text = {};
    token.Value = nullptr;
    return false;
  }
  token = c->Tokens[static_cast<size_t>(c->Position + 1)];
  return true;
}

inline bool TKMRLexer::GetNextToken(TToken& token) {
  const bool found = LookAheadToken(token);
  // On by one also past the end, so that a caller stepping back by one after reading past the
  // end stands where it stood (the position stops short of overflowing).
  if (TSQLCommand* c = Current(); c != nullptr && c->Position < INT32_MAX) ++c->Position;
  return found;
}

inline int32_t TKMRLexer::GetTokenPosition() const {
  const TSQLCommand* c = Current();
  return c == nullptr ? -1 : c->Position;
}

inline void TKMRLexer::TakeEndPosition(TToken& token) const {
  const TSQLCommand* c = Current();
  if (c == nullptr || c->Tokens.empty()) return;
  token.Line = c->Tokens.back().Line;
  token.Column = c->Tokens.back().Column;
}

inline bool TKMRLexer::SetTokenPosition(int32_t position) {
  TSQLCommand* c = Current();
  if (c == nullptr) return false;
  c->Position = position;
  return position >= 0 && position < c->TokenCount();
}
