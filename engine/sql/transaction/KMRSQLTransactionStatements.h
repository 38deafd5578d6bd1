// The statements that control a transaction from SQL: START TRANSACTION, COMMIT [FLUSH] and
// ROLLBACK. Each hands its request to the database component the running query is bound to, so
// a transaction lasts across later statements and later runs of queries on that database until
// COMMIT or ROLLBACK. They affect no rows and have no result.
#pragma once

#include "engine/sql/processor/KMRSQLCommand.h"

class TKMRSQLStartTransaction : public TKMRSQLCommand {
 public:
  using TKMRSQLCommand::TKMRSQLCommand;
  // START TRANSACTION; tokens after it are ignored. 30457 blank, 30458 not START, 30459 end
  // after START, 30460 not TRANSACTION.
  void Parse() override;
  void Execute(TKMRSQLQueryContext& query, bool open, bool requestLive, uint8_t& readOnly, TKMRExprAO* outerOperator,
               TKMRCursor* outerCursor) override;
};

class TKMRSQLCommit : public TKMRSQLCommand {
 public:
  using TKMRSQLCommand::TKMRSQLCommand;
  // COMMIT followed by any tokens; a FLUSH among them flushes the file's buffers.
  void Parse() override;
  void Execute(TKMRSQLQueryContext& query, bool open, bool requestLive, uint8_t& readOnly, TKMRExprAO* outerOperator,
               TKMRCursor* outerCursor) override;
  uint8_t Flush = 0;
};

class TKMRSQLRollback : public TKMRSQLCommand {
 public:
  using TKMRSQLCommand::TKMRSQLCommand;
  void Parse() override;
  void Execute(TKMRSQLQueryContext& query, bool open, bool requestLive, uint8_t& readOnly, TKMRExprAO* outerOperator,
               TKMRCursor* outerCursor) override;
};
