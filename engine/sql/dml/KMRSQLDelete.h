// TKMRSQLDelete: DELETE FROM table [alias] [WHERE condition]. The statement is read as the
// SELECT * FROM ... of the same tokens (so its FROM and WHERE follow the SELECT's grammar, and a
// token the SELECT leaves, such as a misspelt WHERE taken as an alias followed by more, raises
// 20260 instead of widening the DELETE). Execute deletes the matching rows as one statement:
// all of them or, on an error, none (outside a transaction). Every row of a table on a file no
// other user shares goes at once (TKMRLocalCursor::DeleteAllRecords); the rows a condition found
// go one by one straight through the target's cursor (KMRDirectRowChanges.h).
//
// A DELETE on a table of the query's database file whose parameters feed only constants is kept
// parsed by the processor between runs (KMRParameterConstants.h), with its table
// (KMRKeptTarget.h) and, after a run that deleted rows inside a transaction, the open selection
// of its rows (KMRRowSelection.h).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/sql/dml/KMRKeptTarget.h"
#include "engine/sql/dml/KMRRowSelection.h"
#include "engine/sql/processor/KMRParameterConstants.h"
#include "engine/sql/processor/KMRSQLCommand.h"

class TKMRSQLDelete : public TKMRSQLCommand {
 public:
  TKMRSQLDelete(TKMRLexer& lexer, TKMRSQLQueryContext& query);
  ~TKMRSQLDelete() override;
  void Parse() override;
  void Execute(TKMRSQLQueryContext& query, bool open, bool requestLive, uint8_t& readOnly, TKMRExprAO* outerOperator,
               TKMRCursor* outerCursor) override;
  bool KeptAfterRun() const override { return keepable_; }
  bool ReadyToRunAgain(TKMRSQLQueryContext& query) override;

 private:
  std::unique_ptr<TKMRLexer> selectLexer_;
  TKMRRowSelection rows_;
  TKMRKeptTarget target_;
  TKMRParameterConstants constants_;
  bool keepable_ = false;
};
