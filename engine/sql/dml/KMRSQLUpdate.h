// TKMRSQLUpdate: UPDATE [MEMORY] table [alias] [PASSWORD p] SET column = value [, ...] [WHERE ...]
// and its row form SET (columns) = (SELECT ...). The table and WHERE clause become a generated
// SELECT (TKMRRowSelection) whose parse errors report positions in the WHERE clause. Execute
// computes every new value of a row from the row as read (so SET a = b, b = a swaps) for all
// matching rows before the first change, then writes them as one statement. A failing attempt is
// rolled back and run again, up to 15 attempts 100 ms apart; rows affected are those of the
// attempt that succeeded, and after the last failure nothing of the statement is kept (outside
// a transaction). The rows are changed straight through the target's cursor
// (KMRDirectRowChanges.h), a row with a value only a field object stores through the table
// component.
//
// The assignment form on a table of the query's database file, whose parameters feed only
// constants, is kept parsed by the processor between runs (KMRParameterConstants.h), with its
// table (KMRKeptTarget.h), the fields it writes and, after a run that changed rows inside a
// transaction, the open selection of its rows (KMRRowSelection.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/dml/KMRKeptTarget.h"
#include "engine/sql/dml/KMRRowSelection.h"
#include "engine/sql/processor/KMRParameterConstants.h"
#include "engine/sql/processor/KMRSQLCommand.h"

class TKMRExpression;

namespace db {
class TField;
}

class TKMRSQLUpdate : public TKMRSQLCommand {
 public:
  static constexpr int32_t kAttempts = 15;
  static constexpr int32_t kAttemptPauseMs = 100;

  TKMRSQLUpdate(TKMRLexer& lexer, TKMRSQLQueryContext& query);
  ~TKMRSQLUpdate() override;
  void Parse() override;
  void Execute(TKMRSQLQueryContext& query, bool open, bool requestLive, uint8_t& readOnly, TKMRExprAO* outerOperator,
               TKMRCursor* outerCursor) override;
  bool KeptAfterRun() const override { return keepable_; }
  bool ReadyToRunAgain(TKMRSQLQueryContext& query) override;

  std::string DatabaseFile, TableName, Password, Alias;
  std::vector<std::string> Columns;
  std::vector<std::unique_ptr<TKMRExpression>> Values;  // one per column, assignment list
  uint8_t RowForm = 0;
  std::unique_ptr<TKMRExpression> RowExpression;  // the subquery of the row form

 private:
  void ParseAssignments();
  void ParseRowForm();
  void BuildSelect(bool withWhere);
  std::unique_ptr<TKMRLexer> selectLexer_;
  TKMRRowSelection rows_;
  TKMRKeptTarget target_;
  // The target's fields of Columns, taken at the target's open number fieldsOpen_.
  std::vector<db::TField*> fields_;
  uint64_t fieldsOpen_ = 0;
  TKMRParameterConstants constants_;
  bool keepable_ = false;
};
