/*
 * Supplies the default behaviour shared by the nodes of an expression tree. Most operations walk
 * the children in order and pass the call down or combine the answers, while those that only some
 * kinds of node can serve do nothing or answer no. A derived class overrides what differs and can
 * call the version here for the recursion. Child entries may be null, so the walks test each
 * pointer before following it. The tree-editing methods move unique_ptrs, so a node changes owner
 * in one step.
 */
#include "engine/values/expressions/KMRExprNode.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariantResultType.h"
#include "platform/rtl/Checked.h"

TKMRAdvancedFieldType CombineResultTypes(TKMRAdvancedFieldType a, TKMRAdvancedFieldType b) {
  return GetResultAdvancedType(a, b, rtmArithmetic);
}

bool IsStringResultType(TKMRAdvancedFieldType type) { return IsStringBaseType(AdvancedToBaseType(type)); }

TKMRExprNode::TKMRExprNode(TKMRExprOperator op, uint8_t caseInsensitive, uint8_t partialCompare)
    : Op(op), CaseInsensitive(caseInsensitive), PartialCompare(partialCompare) {}

TKMRExprNode::~TKMRExprNode() = default;

TKMRExprNode* TKMRExprNode::AddChild(TKMRExprNodePtr child) {
  // Room for three children in the first block (the smallest block the allocator hands out holds
  // three pointers): most nodes never grow it.
  if (Children.capacity() == 0) Children.reserve(3);
  // The returned pointer is only borrowed. It outlives a reallocation of Children, because the
  // vector moves the owning pointers and not the nodes.
  Children.push_back(std::move(child));
  return Children.back().get();
}

TKMRExprNodePtr TKMRExprNode::DetachChild(const TKMRExprNode* node) {
  for (auto it = Children.begin(); it != Children.end(); ++it) {
    if (it->get() == node) {
      // The pointer is moved out before the erase, which would otherwise destroy the node. Later
      // children shift down by one, so positions a caller remembers are stale afterwards, and the
      // loop must end here because the iterator is no longer valid.
      TKMRExprNodePtr taken = std::move(*it);
      Children.erase(it);
      return taken;
    }
  }
  return nullptr;
}

TKMRExprNodePtr TKMRExprNode::ReplaceChild(const TKMRExprNode* old, TKMRExprNodePtr replacement) {
  for (auto& child : Children) {
    if (child.get() == old) {
      TKMRExprNodePtr taken = std::move(child);
      // The replacement takes the same position, which keeps the operand order. If old is not
      // found, the replacement is destroyed on return, since it was passed by value.
      child = std::move(replacement);
      return taken;
    }
  }
  return nullptr;
}

void TKMRExprNode::CloneInto(TKMRExprNode& copy) const {
  copy.Op = Op;
  copy.CaseInsensitive = CaseInsensitive;
  copy.PartialCompare = PartialCompare;
  // Children are appended, so the copy must start without any. Null entries are copied too, so
  // that operand positions match.
  for (const auto& child : Children) copy.Children.push_back(child ? child->Clone() : nullptr);
}

void TKMRExprNode::Prepare() {
  for (auto& child : Children)
    if (child) child->Prepare();
}

void TKMRExprNode::EvaluateRow() {}

TKMRVariant* TKMRExprNode::GetRowValue(int32_t /*index*/) { return nullptr; }

bool TKMRExprNode::HasAggregates() {
  for (auto& child : Children)
    if (child && child->HasAggregates()) return true;
  return false;
}

bool TKMRExprNode::IsCountAll() { return false; }

void TKMRExprNode::ResetAggregate() {
  for (auto& child : Children)
    if (child) child->ResetAggregate();
}

void TKMRExprNode::Accumulate() {
  for (auto& child : Children)
    if (child) child->Accumulate();
}

void TKMRExprNode::SetAggregateCount(int32_t /*count*/) {}

void TKMRExprNode::BindToOperators(TKMRExprAO* op, TKMRExprAO* secondOp, TKMRCursor* outerCursor) {
  for (auto& child : Children)
    if (child) child->BindToOperators(op, secondOp, outerCursor);
}

void TKMRExprNode::BindToCursor(TKMRCursor* cursor, TKMRExprAO* op, TKMRCursor* outerCursor) {
  for (auto& child : Children)
    if (child) child->BindToCursor(cursor, op, outerCursor);
}

void TKMRExprNode::SetRecordBuffer(void* buffer, bool outer) {
  for (auto& child : Children)
    if (child) child->SetRecordBuffer(buffer, outer);
}

TKMRAdvancedFieldType TKMRExprNode::GetResultType() {
  TKMRAdvancedFieldType result = aftUnknown;
  // The first non-null child sets the type as it is and combining starts with the second, so the
  // initial aftUnknown never enters the rule. With no children it remains and raises the error.
  bool first = true;
  for (auto& child : Children) {
    if (!child) continue;
    const TKMRAdvancedFieldType t = child->GetResultType();
    result = first ? t : CombineResultTypes(result, t);
    first = false;
  }
  if (result == aftUnknown) RaiseKMR(30283, "Cannot determine expression type");
  return result;
}

int32_t TKMRExprNode::GetResultSize() {
  // Only text built from its operands has a size here, the sum of the children's: operands of 10
  // and 5 give 15. Other operators and non-text results give 0.
  if (Op != eoAdd && Op != eoConcat && Op != eoCast) return 0;
  if (!IsStringResultType(GetResultType())) return 0;
  int32_t size = 0;
  for (auto& child : Children)
    if (child) size = rtl::CheckedAdd(size, child->GetResultSize());
  return size;
}

int32_t TKMRExprNode::GetResultPrecision() { return 0; }

bool TKMRExprNode::CanBindTo(TKMRExprAO* op, TKMRExprAO* outerOp, bool flag, TKMRCursor* cursor) {
  for (auto& child : Children)
    if (child && !child->CanBindTo(op, outerOp, flag, cursor)) return false;
  // A node without children answers true, so a class that holds a field reference itself has to
  // override this.
  return true;
}

bool TKMRExprNode::CanUseIndex(int32_t /*column*/, uint8_t /*scanOperator*/, int32_t /*sessionID*/,
                               const TKMRIndexDef* /*index*/) {
  // Refusing by default is what lets the two scan-condition methods below stay empty, since
  // AddScanConditions is called only after this has answered true.
  return false;
}

void TKMRExprNode::AddScanConditions(TKMRScanSearchConditionArray& /*conditions*/, const TKMRIndexDef* /*index*/,
                                     TKMRExpression* /*expression*/) {}

void TKMRExprNode::ExtendScanCondition(TKMRScanSearchCondition& /*condition*/, const TKMRIndexDef* /*index*/,
                                       TKMRExpression* /*expression*/) {}

bool TKMRExprNode::IsJoinCondition(TKMRExprAO* /*first*/, TKMRExprAO* /*second*/) { return false; }

void TKMRExprNode::ApplySelectListAliases(const TKMRExprSelectItems& items) {
  for (auto& child : Children)
    if (child) child->ApplySelectListAliases(items);
}

bool TKMRExprNode::ReferencesOnlyFields(const std::vector<std::string>& upperNames) {
  for (auto& child : Children)
    if (child && !child->ReferencesOnlyFields(upperNames)) return false;
  return true;
}
