// TKMRSQLSelect: one query specification, SELECT with its quantifier, TOP, select list, INTO
// target, FROM list, WHERE, GROUP BY, HAVING and ORDER BY, parsed from the shared lexer. It is
// made only by the query-expression parser (TKMRSQLUnion), once per SELECT branch.
//
// Select-list items that repeat a plain field already selected become computed copies named
// field_i (the smallest i from 1 that no item of the same table uses as name or alias), so that
// every output column has its own name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/algebra/KMRFields.h"
#include "engine/sql/algebra/KMRSelectListItem.h"
#include "engine/sql/processor/KMRSQLCursorCommand.h"
#include "engine/sql/processor/KMRTableReference.h"

class TKMRParameterConstants;

class TKMRSQLSelect : public TKMRSQLCursorCommand {
 public:
  using TKMRSQLCursorCommand::TKMRSQLCursorCommand;

  void Parse() override;
  bool ConditionsApplied() override;
  // Builds on copies of the select list and the conditions, so that the statement can be built
  // again; the build after BuildOnlyOnce takes the select list and WHERE themselves.
  std::unique_ptr<TKMRAO> BuildAlgebra(TKMRSQLQueryContext& query, bool requestLive, TKMRExprAO* outerOperator,
                                       TKMRCursor* outerCursor, bool allowOpenConditions) override;

  // The live tree: the table operator of the one table in FROM (of the query's database, not of
  // another file), writable, when the statement selects plain fields or "*" of it without
  // grouping or TOP; nil otherwise. The caller still
  // checks that its DISTINCT can be distinct keys (TKMRAOTable::DistinctKeysIndexable).
  std::unique_ptr<TKMRAO> BuildLiveAlgebra(TKMRSQLQueryContext& query) override;
  // The next BuildAlgebra is the statement's last: it takes the select list (left empty) and
  // WHERE over instead of copying them. A live build (BuildLiveAlgebra) still copies.
  void BuildOnlyOnce() { buildOnlyOnce_ = 1; }
  // Adds the parameter constants of the select list, the conditions and the derived tables.
  void CollectParameterConstants(TKMRParameterConstants& constants) const;

  uint8_t Distinct = 0;
  int32_t TopCount = -1;  // n of TOP n[, m]; -1 without TOP
  int32_t TopStart = -1;  // m of TOP n, m, counted from 1; -1 when absent
  uint8_t SelectAll = 0;  // the select list is a lone "*"
  std::vector<std::unique_ptr<TKMRSelectListItem>> SelectList;
  std::vector<std::unique_ptr<TKMRTableReference>> TableRefs;
  std::unique_ptr<TKMRExpression> Where;
  TKMRFields GroupBy;
  std::unique_ptr<TKMRExpression> Having;
  uint8_t DerivedConditionsOpen = 0;

 private:
  void ParseTop();
  void ParseSelectItem();
  // Whether a plain field item of the select list so far names this field (ignoring case).
  bool RepeatsPlainField(std::string_view tableName, std::string_view fieldName) const;
  void ParseInto();
  void ParseFrom();
  // A condition of WHERE, HAVING or ON, with the select list's aliases applied unless "*".
  std::unique_ptr<TKMRExpression> ParseClauseCondition();
  // One table reference with its join tail; nil when the token starts none.
  std::unique_ptr<TKMRTableReference> ParseReference();
  std::unique_ptr<TKMRTableReference> ParsePrimaryReference();
  void ParseNamedReference(TKMRTableReference& reference);
  void ParseJoinTail(TKMRTableReference& reference);

  // The operator of one FROM entry or join side.
  std::unique_ptr<TKMRAO> BuildReference(const TKMRTableReference& reference, TKMRSQLQueryContext& query,
                                         TKMRExprAO* outerOperator, TKMRCursor* outerCursor, bool allowOpenConditions,
                                         bool live = false);
  // Whether GROUP BY names a computed item without aggregate by its alias.
  bool GroupsByComputedItem(const std::vector<std::unique_ptr<TKMRSelectListItem>>& items) const;
  // Whether the grouping operator is itself the statement's result, its table read as it is: a
  // statement that is not live, not nested, without HAVING, DISTINCT, TOP, ORDER BY, INTO or "*".
  bool GroupingIsResult(const std::vector<std::unique_ptr<TKMRSelectListItem>>& items, bool requestLive,
                        TKMRExprAO* outerOperator, TKMRCursor* outerCursor) const;
  // Copies of the select list for the operators to take over.
  std::vector<std::unique_ptr<TKMRSelectListItem>> CopySelectList() const;

  // What the last build left of WHERE.
  std::unique_ptr<TKMRExpression> whereLeft_;
  uint8_t buildOnlyOnce_ = 0;
};
