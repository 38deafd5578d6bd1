// TKMRRowSelection: the rows of one table that an UPDATE or DELETE changes. The statement's table
// and WHERE clause are rewritten as "SELECT * FROM table WHERE ..." in a lexer of its own and
// parsed as a SELECT; running it walks the base table with the pushed-down conditions and gathers
// the bookmark of every matching row before any row is changed, so a change never meets a row it
// moved again (an ORDER BY in the tail does not matter), and values computed from a row are
// those of the row as read.
//
// Only a plain selection of one base table can be changed: grouping, HAVING, joins, derived
// tables and row limits are refused with 20923 before anything is locked or changed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DataSetTypes.h"

class TKMRAO;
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
  // one base table. An open selection is built and opened anew.
  void Open(TKMRSQLQueryContext& query);
  // Lets the base table go (the parsed selection stays, to be opened again).
  void Close();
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
  std::unique_ptr<TKMRSQLSelect> select_;
  std::unique_ptr<TKMRAO> root_;
};

// A row selection open for the lifetime of the scope (one run of its statement), closed on every
// path.
class TKMRRowSelectionScope {
 public:
  TKMRRowSelectionScope(TKMRRowSelection& rows, TKMRSQLQueryContext& query) : rows_(rows) { rows_.Open(query); }
  ~TKMRRowSelectionScope() { rows_.Close(); }
  TKMRRowSelectionScope(const TKMRRowSelectionScope&) = delete;
  TKMRRowSelectionScope& operator=(const TKMRRowSelectionScope&) = delete;

 private:
  TKMRRowSelection& rows_;
};
