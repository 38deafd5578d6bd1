// TKMRSQLCursorCommand: the base of the statements that yield rows, a SELECT (TKMRSQLSelect)
// and a query expression (TKMRSQLUnion). It holds what both share: the INTO target, the
// ORDER BY sort specifications and their parser, and the operator tree of the last run, whose
// result table holds the rows. A run frees the previous tree (and its temporary tables) first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/processor/KMRSQLCommand.h"
#include "engine/sql/processor/KMRSortSpecification.h"

class TKMRAO;
class TKMRTable;

class TKMRSQLCursorCommand : public TKMRSQLCommand {
 public:
  TKMRSQLCursorCommand(TKMRLexer& lexer, TKMRSQLQueryContext& query);
  ~TKMRSQLCursorCommand() override;

  // The operator tree of the statement (the caller owns it). requestLive is 1 for branches of set
  // operations, derived tables and subqueries; outerOperator and outerCursor give the row of an
  // enclosing query; with allowOpenConditions conditions no operator can take raise nothing (a
  // trial build).
  virtual std::unique_ptr<TKMRAO> BuildAlgebra(TKMRSQLQueryContext& query, bool requestLive,
                                               TKMRExprAO* outerOperator, TKMRCursor* outerCursor,
                                               bool allowOpenConditions) = 0;
  void Execute(TKMRSQLQueryContext& query, bool open, bool requestLive, uint8_t& readOnly, TKMRExprAO* outerOperator,
               TKMRCursor* outerCursor) override;
  TKMRCursor* GetResultCursor() override;
  // The result table of the last run; nil before.
  TKMRTable* ResultTable() const;

  // True when every WHERE and HAVING condition went wholly into the operator tree last built.
  virtual bool ConditionsApplied() = 0;

  std::string IntoDatabaseName;  // before the dot of the INTO target
  std::string IntoTableName;     // empty without INTO
  uint8_t IntoImmediate = 0;     // INTO MEMORY IMMEDIATE; InMemory is the MEMORY flag
  std::vector<TKMRSortSpecification> SortSpecs;
  std::unique_ptr<TKMRAO> Root;

 protected:
  // ORDER BY sort specifications, when the current token is ORDER.
  void ParseOrderBy();
  // Gives the root the ordering of SortSpecs: a number is an output column, a name a column of
  // the root or below (also one not selected, unless the root groups). Errors: 20243, 30195.
  void ApplyOrderBy(TKMRAO& root) const;

 private:
  // Read locks on every base table of the tree before it is filled: up to kLockRounds rounds,
  // the locks of a failed round released and a pause of kLockRoundSleepMs (through the storage
  // engine's sleep) before the next. Errors: 20225 after the last round, 20226 when a failed
  // round's locks cannot be released.
  static constexpr int32_t kLockRounds = 900;
  static constexpr int32_t kLockRoundSleepMs = 100;
  static void LockTablesRead(TKMRAO& root);
};
