// TKMRExprNodeSubquery: a parenthesised SELECT inside an expression, as a scalar value, a row of
// values, or the set that IN, EXISTS and the quantified comparisons (ALL, ANY, SOME) test. It runs
// the query expression through the SQL processor (TKMRExprUnion, KMRExprSQLServices.h) and re-reads
// the SELECT's tokens from the lexer whenever it builds it again (making the SELECT's statement
// the lexer's current one again, whichever statement the caller has moved on to), so the lexer
// must outlive it.
//
// An uncorrelated subquery runs once, at its first evaluation, and keeps its result until the node
// is freed (membership answers are cached for a repeated value); a correlated one (it refers to
// the outer query) is rebuilt and run again at every evaluation. The outer cursor's record buffer
// is swapped in for a run and always put back, also when the run raises.
//
// Errors (EKMRException): 20246 "Subquery must have only one result field, but subquery's
// FieldCount=%d", 20249 "Subquery must have one row, but it contains 0 rows", 20247 "Subquery
// must have only one row"; errors of the SQL processor pass through.
#pragma once

#include <memory>
#include <typeinfo>
#include <vector>

#include "engine/values/expressions/KMRExprNode.h"

class TKMRExprQuery;
class TKMRLexer;
class TKMRExprUnion;

class TKMRExprNodeSubquery final : public TKMRExprNode {
 public:
  uint8_t OneColumn = 0;
  uint8_t OneRow = 0;
  TKMRVariant ScalarValue;
  std::vector<std::unique_ptr<TKMRVariant>> RowValues;
  TKMRExprQuery* Query = nullptr;  // borrowed
  TKMRLexer* Lexer = nullptr;      // borrowed
  int32_t StatementIndex = 0;
  int32_t TokenPosition = 0;
  TKMRExprAO* OuterOperator = nullptr;
  TKMRCursor* OuterCursor = nullptr;
  void* OuterRecordBuffer = nullptr;
  std::unique_ptr<TKMRExprUnion> Command;
  const TKMRVariant* CompareValue = nullptr;
  TKMRVariant LastValue;
  uint8_t CachedResult = 0;
  uint8_t CacheValid = 0;
  uint8_t CompareOp = 0;
  uint8_t CompareQuantifier = 0;
  uint8_t Correlated = 0;

  // Called with the lexer on the SELECT; parses it once to find its end and leaves the lexer on
  // the first token after it, then decides whether the subquery is correlated.
  TKMRExprNodeSubquery(bool oneColumn, TKMRLexer& lexer, TKMRExprQuery& query, bool oneRow);
  ~TKMRExprNodeSubquery() override;

  bool HasRows();
  bool ContainsValue(const TKMRVariant& value);
  bool QuantifiedTest(uint8_t op, uint8_t quantifier, const TKMRVariant& value);

  TKMRExprNodePtr Clone() const override;
  TKMRVariant& GetValue() override;
  void EvaluateRow() override;
  TKMRVariant* GetRowValue(int32_t index) override;
  void BindToOperators(TKMRExprAO* op, TKMRExprAO* secondOp, TKMRCursor* outerCursor) override;
  void BindToCursor(TKMRCursor* cursor, TKMRExprAO* op, TKMRCursor* outerCursor) override;
  void SetRecordBuffer(void* buffer, bool outer) override;
  TKMRAdvancedFieldType GetResultType() override;
  int32_t GetResultSize() override;
  bool CanBindTo(TKMRExprAO* op, TKMRExprAO* outerOp, bool flag, TKMRCursor* cursor) override;

 private:
  struct CloneTag {};
  TKMRExprNodeSubquery(const TKMRExprNodeSubquery& source, CloneTag);
  // Makes the SELECT's statement current again, puts the lexer on the SELECT and parses it into a
  // new command; the lexer is left on the first token after the SELECT, in that statement.
  std::unique_ptr<TKMRExprUnion> ReadSelect();
  template <typename Step>
  void Run(Step step);
};

// Whether node is a subquery; the class is final, so its exact type tells (no cast).
inline bool IsSubqueryNode(const TKMRExprNode* node) {
  return node != nullptr && typeid(*node) == typeid(TKMRExprNodeSubquery);
}

// = and <> stay, > and < exchange, >= and <= exchange; any other code gives 0.
uint8_t SwapComparison(uint8_t op);
// = and <> exchange, > becomes <=, < becomes >=, >= becomes <, <= becomes >; others 0.
uint8_t NegateComparison(uint8_t op);
