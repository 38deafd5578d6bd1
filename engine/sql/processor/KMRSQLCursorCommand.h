// TKMRSQLCursorCommand: the base of the statements that yield rows, a SELECT (TKMRSQLSelect)
// and a query expression (TKMRSQLUnion). It holds what both share: the INTO target, the
// ORDER BY sort specifications and their parser, and the operator tree of the last run, whose
// result table holds the rows. A run frees the previous tree (and its temporary tables) first.
//
// A live request on a single base table gives no copy: the result table is the base table's own
// component, its cursor filtered, ordered and made distinct, and edits go to the table. Every
// other result is a copy and read-only, except the INTO MEMORY IMMEDIATE table a live request
// fills directly. An INTO table never replaces an existing one and is not left half made.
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
  // The tree of a live result (the table operator of a single base table, writable), or nil
  // when the statement cannot give one and its rows are copied.
  virtual std::unique_ptr<TKMRAO> BuildLiveAlgebra(TKMRSQLQueryContext& query);
  // Builds the tree (the live one when requestLive asks and the statement allows it), reads the
  // rows under read locks of the tables and copies them into the INTO table, when one is named.
  // readOnly is 0 only for a live request whose cursor is on the base table itself or on the INTO
  // table (INTO MEMORY IMMEDIATE): a cursor on a temporary copy never takes edits. Errors: 20225,
  // 20226, 20227 (locks), 20924 (the INTO table exists), 10403 (the INTO copy failed: nothing
  // of the INTO table is left).
  void Execute(TKMRSQLQueryContext& query, bool open, bool requestLive, uint8_t& readOnly, TKMRExprAO* outerOperator,
               TKMRCursor* outerCursor) override;
  TKMRCursor* GetResultCursor() override;
  // The result table of the last run as a table component, its field objects made for a caller
  // that reads it through them; nil before. A result held in a store is shown through a read-only
  // component opened on the store's own cursor, made at the first call and kept with the run.
  TKMRTable* ResultTable() const;

  // True when every WHERE and HAVING condition went wholly into the operator tree last built.
  virtual bool ConditionsApplied() = 0;

  std::string IntoDatabaseName;  // before the dot of the INTO target
  std::string IntoTableName;     // empty without INTO
  uint8_t IntoImmediate = 0;     // INTO MEMORY IMMEDIATE; InMemory is the MEMORY flag
  std::vector<TKMRSortSpecification> SortSpecs;
  std::unique_ptr<TKMRAO> Root;

  // Read locks on every base table of the tree before it is read: up to kLockRounds rounds,
  // the locks of a failed round released and a pause of kLockRoundSleepMs (through the storage
  // engine's sleep) before the next. Errors: 20225 after the last round, 20226 when a failed
  // round's locks cannot be released.
  static constexpr int32_t kLockRounds = 900;
  static constexpr int32_t kLockRoundSleepMs = 100;
  static void LockTablesRead(TKMRAO& root);

 protected:
  // Frees the tree of the last run and its result (the component shown on it first).
  void ReleaseRoot();
  // The root's table as the table component it is; nil without a root or table, or when the
  // result is a store.
  TKMRTable* RootTable() const;
  // ORDER BY sort specifications, when the current token is ORDER.
  void ParseOrderBy();
  // Gives the root the ordering of SortSpecs: a number is an output column, a name a column of
  // the root or below (also one not selected, unless the root groups). Errors: 20243, 30195.
  void ApplyOrderBy(TKMRAO& root) const;

 private:
  // The INTO table component: in the in-memory database for INTO MEMORY (or an in-memory query),
  // else in the named database or the query's.
  void SetUpIntoTable(TKMRTable& into, TKMRSQLQueryContext& query) const;
  // A SELECT never replaces a table: 20924 when the INTO table exists.
  void CheckIntoTableAbsent(TKMRSQLQueryContext& query) const;
  // Creates the INTO table from the root's result (its visible fields and rows).
  void CopyIntoTable(TKMRSQLQueryContext& query);
  // ResultTable's component on a result store (declared after Root: it goes first).
  mutable std::unique_ptr<TKMRTable> storeView_;
};
