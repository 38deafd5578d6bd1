/*
 * Tests the candidates in order on each evaluation and lends out the value of the first one that
 * qualifies, so the children after it are not evaluated. The setters hand each node over to
 * Children, while the role lists keep raw pointers to the same nodes. Code that copies or replaces
 * a child must therefore renew those pointers too, as Clone and CastToType do. GetResultType folds
 * the types of the possible results into one, and GetResultSize uses that type to rewrite the tree
 * before it measures it.
 */
#include "engine/values/expressions/KMRExprNodeCase.h"

#include <algorithm>
#include <typeinfo>

#include "engine/values/expressions/KMRExprNodeCast.h"

TKMRExprNodeCase::TKMRExprNodeCase(bool isCoalesce) : TKMRExprNode(eoNone, 1, 0), IsCoalesce(isCoalesce ? 1 : 0) {}

void TKMRExprNodeCase::SetInput(TKMRExprNodePtr node) { Input = AddChild(std::move(node)); }
void TKMRExprNodeCase::AddWhen(TKMRExprNodePtr node) { WhenItems.push_back(AddChild(std::move(node))); }
void TKMRExprNodeCase::AddThen(TKMRExprNodePtr node) { ThenItems.push_back(AddChild(std::move(node))); }
void TKMRExprNodeCase::SetElse(TKMRExprNodePtr node) { ElseItem = AddChild(std::move(node)); }
void TKMRExprNodeCase::AddItem(TKMRExprNodePtr node) { Items.push_back(AddChild(std::move(node))); }

TKMRExprNodePtr TKMRExprNodeCase::Clone() const {
  auto copy = std::make_unique<TKMRExprNodeCase>(IsCoalesce != 0);
  CloneInto(*copy);
  // Translates a pointer by position: if WhenItems[0] is Children[1] here, the copy's entry
  // becomes its own Child(1). This relies on the cloned children keeping their order. Copying the
  // pointers directly would leave the clone referring to nodes of this tree.
  auto map = [&](const TKMRExprNode* node) -> TKMRExprNode* {
    if (node == nullptr) return nullptr;
    for (size_t i = 0; i < Children.size(); ++i)
      if (Children[i].get() == node) return copy->Child(i);
    return nullptr;
  };
  copy->Input = map(Input);
  for (const TKMRExprNode* n : WhenItems) copy->WhenItems.push_back(map(n));
  for (const TKMRExprNode* n : ThenItems) copy->ThenItems.push_back(map(n));
  copy->ElseItem = map(ElseItem);
  for (const TKMRExprNode* n : Items) copy->Items.push_back(map(n));
  return copy;
}

TKMRVariant& TKMRExprNodeCase::GetValue() {
  // Removes the previous row's borrowed value, and is also the result when nothing matches.
  Value.Clear(bftUnknown);
  if (IsCoalesce) {
    for (TKMRExprNode* item : Items) {
      const TKMRVariant& v = item->GetValue();
      if (!v.IsNull()) {
        Value.Assign(v, false);
        break;
      }
    }
    return Value;
  }
  // A WHEN without its THEN is ignored: with three WHENs and two THENs the third condition is not
  // tested.
  const size_t pairs = std::min(WhenItems.size(), ThenItems.size());
  if (Input != nullptr) {
    // Evaluated once; the reference is then held while the WHEN values are computed one by one.
    const TKMRVariant& input = Input->GetValue();
    for (size_t i = 0; i < pairs; ++i) {
      if (input.Compare(WhenItems[i]->GetValue(), false, true, false) == crEqual) {
        Value.Assign(ThenItems[i]->GetValue(), false);
        return Value;
      }
    }
  } else {
    for (size_t i = 0; i < pairs; ++i) {
      const TKMRVariant& condition = WhenItems[i]->GetValue();
      if (!condition.IsNull() && condition.GetAsLogical()) {
        Value.Assign(ThenItems[i]->GetValue(), false);
        return Value;
      }
    }
  }
  if (ElseItem != nullptr) Value.Assign(ElseItem->GetValue(), false);
  return Value;
}

TKMRAdvancedFieldType TKMRExprNodeCase::GetResultType() {
  TKMRAdvancedFieldType result = aftUnknown;
  bool first = true;
  auto combine = [&](TKMRExprNode* node) {
    const TKMRAdvancedFieldType t = node->GetResultType();
    // The first type is taken as it is, so the initial aftUnknown does not enter the combination.
    result = first ? t : CombineResultTypes(result, t);
    first = false;
  };
  if (IsCoalesce) {
    for (TKMRExprNode* item : Items) combine(item);
  } else {
    for (TKMRExprNode* item : ThenItems) combine(item);
    if (ElseItem != nullptr) combine(ElseItem);
  }
  return result;
}

TKMRExprNode* TKMRExprNodeCase::CastToType(TKMRExprNode* node, TKMRAdvancedFieldType type) {
  // An existing CAST is kept even if its target differs from type, so casts are not nested here.
  if (typeid(*node) == typeid(TKMRExprNodeCast) || node->GetResultType() == type) return node;
  for (auto& child : Children) {
    if (child.get() != node) continue;
    // The cast takes over both the node and its slot in Children, so the order of the children
    // stays the same. The old pointer now names the cast's operand, and callers must store the
    // returned one.
    child = std::make_unique<TKMRExprNodeCast>(std::move(child), nullptr, type);
    return child.get();
  }
  return node;
}

void TKMRExprNodeCase::CastToType(std::vector<TKMRExprNode*>& list, TKMRAdvancedFieldType type) {
  for (TKMRExprNode*& node : list) node = CastToType(node, type);
}

int32_t TKMRExprNodeCase::GetResultSize() {
  // Taken before any wrapping, from the results as they stand. The casts added below stay in the
  // tree, so later GetValue calls return converted values.
  const TKMRAdvancedFieldType type = GetResultType();
  int32_t size = 0;
  auto widest = [&](TKMRExprNode* node) { size = std::max(size, node->GetResultSize()); };
  if (IsCoalesce) {
    CastToType(Items, type);
    for (TKMRExprNode* item : Items) widest(item);
  } else {
    CastToType(ThenItems, type);
    if (ElseItem != nullptr) ElseItem = CastToType(ElseItem, type);
    for (TKMRExprNode* item : ThenItems) widest(item);
    if (ElseItem != nullptr) widest(ElseItem);
  }
  return size;
}
