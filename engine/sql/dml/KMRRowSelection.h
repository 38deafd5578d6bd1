// TKMRRowSelection: the rows of one table that an UPDATE or DELETE changes. The statement's table
// and WHERE clause are rewritten as "SELECT * FROM table WHERE ..." in a lexer of its own and
// parsed as a SELECT; running it walks the base table with the pushed-down conditions and gathers
// the bookmark of every matching row before any row is changed, so a change never meets a row it
// moved again (an ORDER BY in the tail does not matter), and values computed from a row are
// those of the row as read.
//
// Only a plain selection of one base table can be changed: grouping, HAVING, joins, derived
// tables and row limits are refused with 20923 before anything is locked or changed.
//
// A run that changed rows inside a transaction may keep the selection open for its statement's
// next run (EndRun): the next Open binds the same operators and the table's cursor to the
// conditions' constants as they stand then (a kept statement's new parameter values), without
// building the selection or opening its table again. The table closes with the transaction. A
// condition with a subquery is never kept.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DataSetTypes.h"

class TKMRAO;
class TKMRExprNodeConst;
class TKMRLexer;
class TKMRParameterConstants;
class TKMRSQLQueryContext;
class TKMRSQLSelect;

class TKMRRowSelection {
 public:
  TKMRRowSelection();
  ~TKMRRowSelection();
  TKMRRowSelection(const TKMRRowSelection&) = delete;
  TKMRRowSelection& operator=(const TKMRRowSelection&) = delete;

  // Parses the SELECT the lexer holds (its current statement, from its first token); tokens the
  // SELECT leaves raise 20260.
  void Parse(TKMRLexer& lexer, TKMRSQLQueryContext& query);
  // Opens the base table read-only with the conditions bound; 20923 for a selection that is not
  // one base table. A selection kept open by the run before (EndRun) is bound again as it is.
  void Open(TKMRSQLQueryContext& query);
  // Lets the base table go (the parsed selection stays, to be opened again).
  void Close();
  // The end of one run: the selection stays open, marked to close with the transaction's end,
  // when the run changed rows (rowsChanged) inside a transaction of a database not made for the
  // statement alone; else it is closed.
  void EndRun(int32_t rowsChanged);
  // Adds the parameter constants of the parsed condition.
  void CollectParameterConstants(TKMRParameterConstants& constants) const;
  // The operator of the base table, to bind expressions over its row.
  TKMRAO& Table() const;
  // Walks the matching rows; onRow runs while the base table stands on each. The bookmarks in
  // row order.
  std::vector<db::TBookmark> Collect(const std::function<void()>& onRow);
  // True when the selection has no condition: every row of the table is selected.
  bool AllRows() const;
  // The table's name and memory flag as written.
  std::string TableName() const;
  bool InMemory() const;

 private:
  // Binds the built operators and the table's cursor to the conditions.
  void Bind();
  std::unique_ptr<TKMRSQLSelect> select_;
  std::unique_ptr<TKMRAO> root_;
  // The constants of the built operators' conditions that hold a parameter's value.
  std::vector<TKMRExprNodeConst*> parameterNodes_;
  // A condition with a subquery is built anew at every run: its subquery reads the table as the
  // run finds it.
  bool keepable_ = false;
};

// A row selection open for one run of its statement; its end (EndRun, with the rows the run
// changed, read then) on every path.
class TKMRRowSelectionScope {
 public:
  TKMRRowSelectionScope(TKMRRowSelection& rows, TKMRSQLQueryContext& query, const int32_t& rowsChanged)
      : rows_(rows), rowsChanged_(rowsChanged) {
    rows_.Open(query);
  }
  ~TKMRRowSelectionScope() { rows_.EndRun(rowsChanged_); }
  TKMRRowSelectionScope(const TKMRRowSelectionScope&) = delete;
  TKMRRowSelectionScope& operator=(const TKMRRowSelectionScope&) = delete;

 private:
  TKMRRowSelection& rows_;
  const int32_t& rowsChanged_;
};
