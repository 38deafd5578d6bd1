// TKMRSQLProcessor: runs the SQL text of one query: splits it into statements with the lexer,
// makes each statement object by its first keyword, runs it, adds up the rows the statements
// affected and hands back the cursor of the last statement's result.
//
// Statements are parsed and run one after another: a parse error in a later statement is raised
// after the earlier ones have taken effect, and only the last statement object (with its result)
// is kept, until the next run or FreeStatements. Nothing is caught here.
//
// The text is split into tokens once: a run of the same text over a parameter list of the same
// names in the same order reads the tokens of the run before with the new parameter values (what
// splitting the text again would give), so a processor kept by its query between runs does not
// split it again, nor does a new processor run on the text a processor gone before split last
// (see KMRSpareLexer.h).
//
// A text of one statement that may be kept parsed (TKMRSQLCommand::KeptAfterRun: INSERT ...
// VALUES, UPDATE, DELETE and a query without INTO whose parameters feed only constants) is not
// even parsed again: the next run over the same lexer, rebound to the new values, runs the
// statement kept from the run before when it is ready to (ReadyToRunAgain), and parses the text
// anew otherwise. A run that fails keeps nothing. A kept query keeps its parse only: its result
// and the tables it read go with FreeStatements, as those of any other query.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/processor/KMRSQLCommand.h"
#include "engine/values/lexer/KMRSQLParams.h"

class TKMRCursor;
class TKMRLexer;
class TKMRSQLQueryContext;

class TKMRSQLProcessor {
 public:
  explicit TKMRSQLProcessor(TKMRSQLQueryContext& query);
  TKMRSQLProcessor(const TKMRSQLProcessor&) = delete;
  TKMRSQLProcessor& operator=(const TKMRSQLProcessor&) = delete;
  virtual ~TKMRSQLProcessor();

  void SetSQLText(const std::string& text) { SQLText = text; }
  // Runs the whole text; the last statement's result cursor on its first row, or nil.
  TKMRCursor* ExecuteStatements();
  // The same run, without a result.
  void ExecuteNoResult();
  // Makes the statement object of the lexer's next statement; false when none is left.
  // Errors: 30145 for a text without any statement, the dispatch's codes for a first keyword that
  // starts no statement, 20260 for tokens left after a query expression.
  bool ParseNextStatement(TKMRLexer& lexer);
  // Frees the statements and the result; a statement kept for the next run stays, without the
  // result of its last run.
  void FreeStatements();
  // Frees the statements, a kept one as well.
  void DropStatements() {
    keptStatement_ = false;
    Statement.reset();
  }
  // Whether the statement of the last run is kept for the next one.
  bool StatementKept() const { return keptStatement_; }

  TKMRSQLQueryContext& Query;
  uint8_t ResultReadOnly = 0;
  uint8_t RequestLive = 0;
  uint8_t InMemory = 0;
  int64_t RowsAffected = 0;
  std::unique_ptr<TKMRLexer> Lexer;
  std::string SQLText;
  std::unique_ptr<TKMRSQLCommand> Statement;  // the statement parsed last

 private:
  // The lexer of the text for this run: the one of the last run, rebound (true), or another one
  // (false; the statements made from the old one are freed first).
  bool PrepareLexer();
  // Runs the statement kept from the last run again; false when it is not ready to (it is freed).
  bool RunKeptStatement();
  // The result cursor of Statement on its first row; nil without a statement or a result.
  TKMRCursor* FirstResultRow() const;

  std::vector<std::string> lexerParams_;  // the parameter names Lexer was bound from, in order
  bool keptStatement_ = false;            // Statement is kept for the next run of the text
};

// The processor the query component makes; it adds nothing.
class TKMRLocalSQLProcessor : public TKMRSQLProcessor {
 public:
  using TKMRSQLProcessor::TKMRSQLProcessor;
};
