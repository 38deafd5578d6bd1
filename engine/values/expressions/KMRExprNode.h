// TKMRExprNode: one node of a parsed expression tree. A node carries an operator code
// (KMRExprOperator.h), owns its children and its result value, and answers the 22 operations that
// the expression object, the SQL executor and the index planner drive trees with.
//
// Ownership: a node owns its children through Children; moving a node between trees means taking
// it out of one list (DetachChild) before putting it into another, so a node is never owned twice.
// GetValue returns the node's own Value: the caller does not own it, and it stays valid until the
// node is evaluated again or freed. A value read from a record buffer borrows the buffer's bytes.
//
// Every node is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/expressions/KMRExprOperator.h"
#include "engine/values/variant/KMRFieldTypes.h"
#include "engine/values/variant/KMRVariant.h"

class TKMRExprAO;
class TKMRCursor;
class TKMRExpression;
class TKMRIndexDef;
class TKMRScanSearchCondition;
class TKMRScanSearchConditionArray;
class TKMRExprSelectItem;

class TKMRExprNode;
using TKMRExprNodePtr = std::unique_ptr<TKMRExprNode>;

// The select-list items ApplySelectListAliases walks, in select-list order.
using TKMRExprSelectItems = std::vector<TKMRExprSelectItem*>;

class TKMRExprNode {
 public:
  std::vector<TKMRExprNodePtr> Children;  // operands in order; may hold nil entries
  TKMRExprOperator Op = eoNone;
  TKMRVariant Value;  // the node's result
  uint8_t CaseInsensitive = 0;
  uint8_t PartialCompare = 0;

  explicit TKMRExprNode(TKMRExprOperator op = eoNone, uint8_t caseInsensitive = 1, uint8_t partialCompare = 0);
  TKMRExprNode(const TKMRExprNode&) = delete;
  TKMRExprNode& operator=(const TKMRExprNode&) = delete;
  virtual ~TKMRExprNode();

  // Appends a child (the node takes ownership) and returns it.
  TKMRExprNode* AddChild(TKMRExprNodePtr child);
  size_t ChildCount() const { return Children.size(); }
  TKMRExprNode* Child(size_t i) const { return Children[i].get(); }
  // Takes the node out of Children and hands over its ownership; nil when it is not a child.
  TKMRExprNodePtr DetachChild(const TKMRExprNode* node);
  // Puts a new node in place of a child and gives back the old one; nil when it is not a child.
  TKMRExprNodePtr ReplaceChild(const TKMRExprNode* old, TKMRExprNodePtr replacement);

  // A new node of the same class with the same settings and copies of the children; evaluation
  // state is not copied. The parser hands out copies of the trees it remembers.
  virtual TKMRExprNodePtr Clone() const = 0;

  // Slot 0: once after parsing or binding; the base prepares each child in order.
  virtual void Prepare();
  // Slot 1: evaluates the node for the current row.
  virtual TKMRVariant& GetValue() = 0;
  // Slots 2, 3: row subqueries.
  virtual void EvaluateRow();
  virtual TKMRVariant* GetRowValue(int32_t index);
  // Slots 4 to 8: aggregates.
  virtual bool HasAggregates();
  virtual bool IsCountAll();
  virtual void ResetAggregate();
  virtual void Accumulate();
  virtual void SetAggregateCount(int32_t count);
  // Slots 9 to 11: binding field references to operators, cursors and record buffers.
  virtual void BindToOperators(TKMRExprAO* op, TKMRExprAO* secondOp, TKMRCursor* outerCursor);
  virtual void BindToCursor(TKMRCursor* cursor, TKMRExprAO* op, TKMRCursor* outerCursor);
  virtual void SetRecordBuffer(void* buffer, bool outer);
  // Slots 12 to 14: the declared type, size and precision of the result. The base type is the
  // children's types combined by the result-type rule; none raises 30283.
  virtual TKMRAdvancedFieldType GetResultType();
  virtual int32_t GetResultSize();
  virtual int32_t GetResultPrecision();
  // Slot 15: whether every field reference below can bind to the operator (or an outer one).
  virtual bool CanBindTo(TKMRExprAO* op, TKMRExprAO* outerOp, bool flag, TKMRCursor* cursor);
  // Slots 16 to 19: index use (KMRExprIndexUse.h). scanOperator is a TKMRScanOperator.
  virtual bool CanUseIndex(int32_t column, uint8_t scanOperator, int32_t sessionID, const TKMRIndexDef* index);
  virtual void AddScanConditions(TKMRScanSearchConditionArray& conditions, const TKMRIndexDef* index,
                                 TKMRExpression* expression);
  virtual void ExtendScanCondition(TKMRScanSearchCondition& condition, const TKMRIndexDef* index,
                                   TKMRExpression* expression);
  virtual bool IsJoinCondition(TKMRExprAO* first, TKMRExprAO* second);
  // Slot 20: renames field references that name a select-list alias.
  virtual void ApplySelectListAliases(const TKMRExprSelectItems& items);
  // Slot 21: every field reference outside aggregates names one of the (upper-cased) names.
  virtual bool ReferencesOnlyFields(const std::vector<std::string>& upperNames);

 protected:
  // Copies Op and the two flags into copy and appends copies of the children (nil stays nil).
  void CloneInto(TKMRExprNode& copy) const;
};

// The result-type rule of two operands: both declared types go to their storage types, the
// arithmetic result-type matrix combines them; the first declared type when the result is the
// first's storage type, else the second's, else the catalog's declared type of the result.
TKMRAdvancedFieldType CombineResultTypes(TKMRAdvancedFieldType a, TKMRAdvancedFieldType b);

// The storage types the engine computes with, by declared type.
bool IsStringResultType(TKMRAdvancedFieldType type);  // CHAR, WIDECHAR, STRING, WIDESTRING by storage type
