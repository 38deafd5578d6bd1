// The two node classes that compute truth values (LOGICAL engine values); their NULL and case
// rules decide which rows a WHERE clause, a filter or a locate selects.
//
// TKMRExprNodeComparison: =, <>, >, <, >=, <= of two operands, or of an operand against ALL, ANY
// or SOME of a subquery. With StrictNulls a NULL operand makes every comparison false; without it
// NULL sorts before every value and equals NULL. The result is never NULL. Strings are compared
// ignoring case only with CaseInsensitive, over the right operand's length only with
// PartialCompare.
//
// TKMRExprNodeBoolean: NOT, AND, OR (three-valued: false wins over NULL in AND, true over NULL in
// OR), IN / NOT IN with a list (always ignoring case; a NULL item never matches; a NULL operand
// gives NULL) or a subquery, EXISTS, BETWEEN / NOT BETWEEN (ignoring case; any NULL gives NULL),
// LIKE / NOT LIKE (NULL pattern gives NULL, a NULL operand is matched as the empty text), IS NULL
// and IS NOT NULL (never NULL).
//
// Errors (EKMRException): 30117 / 30116 "Unknown operator: '%s'" for a code the class does not
// compute; 30120 "Not string argument in function '%s'" ("LIKE") for LIKE operands that are no
// texts by the result-type matrix. Comparison and conversion errors of the values pass through.
#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

#include "engine/values/expressions/KMRExprNode.h"

class TKMRExprNodeField;

class TKMRExprNodeComparison : public TKMRExprNode {
 public:
  uint8_t StrictNulls = 1;
  uint8_t Quantifier = 0;  // 0 plain, 1 ALL, 2 ANY or SOME (the right child is then a subquery)

  TKMRExprNodeComparison(TKMRExprOperator op, uint8_t partialCompare, uint8_t caseInsensitive, uint8_t strictNulls,
                         TKMRExprNodePtr left, TKMRExprNodePtr right);
  static std::unique_ptr<TKMRExprNodeComparison> CreateQuantified(TKMRExprOperator op, uint8_t partialCompare,
                                                                  uint8_t caseInsensitive, uint8_t strictNulls,
                                                                  TKMRExprNodePtr left, TKMRExprNodePtr subquery,
                                                                  uint8_t quantifier);

  TKMRExprNodePtr Clone() const override;
  // An ANSI field compared with a wide constant: the constant becomes STRING once.
  void Prepare() override;
  TKMRVariant& GetValue() override;

  // Index use (KMRExprIndexUse.cpp).
  bool CanUseIndex(int32_t column, uint8_t scanOperator, int32_t sessionID, const TKMRIndexDef* index) override;
  void AddScanConditions(TKMRScanSearchConditionArray& conditions, const TKMRIndexDef* index,
                         TKMRExpression* expression) override;
  void ExtendScanCondition(TKMRScanSearchCondition& condition, const TKMRIndexDef* index,
                           TKMRExpression* expression) override;
  bool IsJoinCondition(TKMRExprAO* first, TKMRExprAO* second) override;

  // The field and value sides for index use: the value side is the second child when it is an
  // index value (a constant or an outer field reference), else the first; the field side an
  // indexable field (a field of the query, or UPPER / LOWER of one). Over UPPER / LOWER the value
  // must already be in that case; the comparison then ignores case for good and the field is the
  // one inside. False when there are no such operands.
  bool GetIndexOperands(TKMRExprNodeField*& field, TKMRExprNode*& value);
};

class TKMRExprNodeBoolean final : public TKMRExprNode {
 public:
  std::string EscapeChar;  // ESCAPE text of LIKE; empty when none

  explicit TKMRExprNodeBoolean(TKMRExprOperator op, std::string_view escapeChar = {});
  TKMRExprNodeBoolean(TKMRExprOperator op, TKMRExprNodePtr operand);
  TKMRExprNodeBoolean(TKMRExprOperator op, TKMRExprNodePtr first, TKMRExprNodePtr second);
  TKMRExprNodeBoolean(TKMRExprOperator op, TKMRExprNodePtr first, TKMRExprNodePtr second, TKMRExprNodePtr third);

  TKMRExprNodePtr Clone() const override;
  TKMRVariant& GetValue() override;

  // Index use of IS NULL / IS NOT NULL (KMRExprIndexUse.cpp).
  bool CanUseIndex(int32_t column, uint8_t scanOperator, int32_t sessionID, const TKMRIndexDef* index) override;
  void AddScanConditions(TKMRScanSearchConditionArray& conditions, const TKMRIndexDef* index,
                         TKMRExpression* expression) override;
  void ExtendScanCondition(TKMRScanSearchCondition& condition, const TKMRIndexDef* index,
                           TKMRExpression* expression) override;

 private:
  // Truth of the node without the NOT of NOT IN, NOT BETWEEN, NOT LIKE: 0 false, 1 true, 2 NULL.
  int InList();
  int Between();
  int Like();
};

// Whether node computes NOT, AND, OR or one of the predicates above; the class is final, so its
// exact type tells (no cast).
inline bool IsBooleanNode(const TKMRExprNode* node) {
  return node != nullptr && typeid(*node) == typeid(TKMRExprNodeBoolean);
}
// Whether node is an AND (the operator first: it rules out most nodes without a type test).
inline bool IsAndNode(const TKMRExprNode* node) { return node != nullptr && node->Op == eoAnd && IsBooleanNode(node); }

// Whether a node is a field reference of the query itself (not an outer one).
bool IsQueryField(const TKMRExprNode* node);
