// TKMRSQLCommand: the base of every statement object of the SQL processor. It holds the lexer
// position and a copy of the current token and offers the token operations with which every
// statement parses itself, the grammar of table names ([MEMORY] [file.]table [alias]
// [PASSWORD password]), aliases, name lists and field lists. A statement object is parsed when it
// is made (TKMRSQLCommand::Create) and runs with Execute.
//
// Parse errors are EKMRException with the statement's own codes; a message naming a token gives
// its text, line and column.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/lexer/KMRLexer.h"

class TKMRExprAO;
class TKMRCursor;
class TKMRFields;
class TKMRSQLQueryContext;

// A set of token kinds.
class TKMRTokenKinds {
 public:
  constexpr TKMRTokenKinds(std::initializer_list<TTokenType> kinds) {
    for (TTokenType kind : kinds) bits_ |= 1u << kind;
  }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool Has(TTokenType kind) const { return (bits_ & (1u << kind)) != 0; }

 private:
  uint32_t bits_ = 0;
};

class TKMRSQLCommand {
 public:
  TKMRSQLCommand(TKMRLexer& lexer, TKMRSQLQueryContext& query);
  TKMRSQLCommand(const TKMRSQLCommand&) = delete;
  TKMRSQLCommand& operator=(const TKMRSQLCommand&) = delete;
  virtual ~TKMRSQLCommand();

  // Makes a statement object of class T and parses it from the lexer's current token.
  template <typename T>
  static std::unique_ptr<T> Create(TKMRLexer& lexer, TKMRSQLQueryContext& query) {
    std::unique_ptr<T> command(new T(lexer, query));
    command->Parse();
    return command;
  }

  // Parses the statement from the lexer's current position.
  virtual void Parse() = 0;
  // Runs the parsed statement. outerOperator and outerCursor give the row an enclosing query is
  // on (a correlated subquery); the processor passes nil. readOnly tells whether the result may
  // be edited.
  virtual void Execute(TKMRSQLQueryContext& query, bool open, bool requestLive, uint8_t& readOnly,
                       TKMRExprAO* outerOperator, TKMRCursor* outerCursor) = 0;
  // The cursor of the statement's result; nil for statements without rows.
  virtual TKMRCursor* GetResultCursor() { return nullptr; }
  // Told before the statement's only run, after which it is never run or built again: the run may
  // then take the parsed parts over instead of working on copies of them.
  virtual void RunsOnce() {}
  // Whether the statement, after a run that succeeded, may be kept parsed for the next run of the
  // same text over parameters of the same names (the processor then runs it again instead of
  // parsing the text anew). Only the one statement of a text is kept. Default: never.
  virtual bool KeptAfterRun() const { return false; }
  // Before a kept statement runs again, with the lexer rebound to the new parameter values: takes
  // them and opens what the statement needs open; false when it must be parsed again instead (a
  // value that could have been parsed otherwise, definitions changed since the parse). A false
  // answer has changed nothing of the database.
  virtual bool ReadyToRunAgain(TKMRSQLQueryContext& query);

  int32_t RowsAffected = 0;
  uint8_t InMemory = 0;  // MEMORY was written before the target table

 protected:
  bool GetCurrentToken();
  bool NextToken();
  // Moves on; at the end raises 30161 at the last token read; a kind outside a non-empty set
  // raises code with format filled with the token's text, line and column.
  void ExpectNextToken(TKMRTokenKinds allowed, int32_t code, const char* format);
  bool HasToken() const { return Token.TokenType != tktNone; }
  bool IsWord(int16_t id) const { return IsReservedWord(Token, id); }
  bool IsKind(TKMRTokenKinds kinds) const { return kinds.Has(Token.TokenType); }
  // The token's text, or a parameter's value as text.
  std::string TokenName() const;

  [[noreturn]] void RaiseFound(int32_t code, const char* format) const;
  [[noreturn]] void RaiseTokenExpected(int32_t code, const char* expected) const;

  void ParseTableName(std::string& databaseFile, std::string& tableName, uint8_t& inMemory, std::string& alias,
                      std::string& password);
  bool ParseAlias(std::string& alias);
  void ParseNameList(std::vector<std::string>& names);
  void ParseFieldList(TKMRFields& fields);

  TKMRLexer& Lexer;
  TToken Token;
  TKMRSQLQueryContext& Query;
};
