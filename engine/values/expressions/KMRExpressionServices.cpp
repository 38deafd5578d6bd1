// The operations through which the engine uses a parsed tree without touching its nodes:
// evaluation and delegation to the root, the locate and field-compare builders, the tree
// operations of the SQL executor and the default-value test.
#include <algorithm>
#include <array>
#include <typeinfo>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/expressions/KMRExprFastPath.h"
#include "engine/values/expressions/KMRExprNodeCondition.h"
#include "engine/values/expressions/KMRExprNodeConst.h"
#include "engine/values/expressions/KMRExprNodeField.h"
#include "engine/values/expressions/KMRExprSQLServices.h"
#include "engine/values/expressions/KMRExpression.h"

#include <algorithm>
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "platform/rtl/CaseMapping.h"
#include "platform/rtl/OleVariant.h"
#include "platform/rtl/TextEncoding.h"

namespace {

// Lets the rest of the engine use a parsed tree through its expression: calls for values,
// aggregates and binding pass to the root, and an expression without a root answers with a neutral
// result in most of them. The builders replace the root with comparisons made directly from field
// names and values. The tree operations move conjuncts between expressions and operators by
// handing over node ownership, so a condition lives in one place at a time. Binding calls are
// followed by Prepare, and evaluation relies on the fields having been bound.
std::string TrimControls(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 32) --end;
  return s.substr(begin, end - begin);
}

}  // namespace

// Gives names one form for comparing: " Id " and "ID" both become "ID".
std::string FieldNameKey(const std::string& name) { return rtl::AnsiUpperCase(TrimControls(name)); }

// "id; name" gives "ID" and "NAME". A semicolon at the end adds no name, because p then equals the
// size and the loop stops; two in a row give an empty name, and an empty text gives none.
std::vector<std::string> SplitFieldNames(const std::string& text) {
  std::vector<std::string> names;
  size_t p = 0;
  while (p < text.size()) {
    size_t end = text.find(';', p);
    if (end == std::string::npos) end = text.size();
    names.push_back(FieldNameKey(text.substr(p, end - p)));
    p = end + 1;
  }
  return names;
}

// ---------------------------------------------------------------------------------------------
// Evaluation and delegation

TKMRVariant* TKMRExpression::GetValue(bool raw) {
  if (!Root) return nullptr;
  TKMRVariant& value = Root->GetValue();
  // Replaces a null by logical false in the node's own value, since value is a reference into the
  // tree. Callers that must tell null from false pass raw as true.
  if (value.IsNull() && !raw) SetLogical(value, false);
  return &value;
}

// Asks for the value with raw off, so a null result counts as false. The check of Root also keeps
// GetValue from returning a null pointer to be dereferenced here.
bool TKMRExpression::GetBoolean() {
  if (!Root) RaiseKMR(30110, "Value is Null");
  return ReadLogical(*GetValue(false));
}

void TKMRExpression::EvaluateRow() {
  if (Root) Root->EvaluateRow();
}

TKMRVariant* TKMRExpression::GetRowValue(int32_t index) { return Root ? Root->GetRowValue(index) : nullptr; }

bool TKMRExpression::HasAggregates() { return Root && Root->HasAggregates(); }

bool TKMRExpression::IsCountAll() { return Root && Root->IsCountAll(); }

void TKMRExpression::ResetAggregates() {
  if (Root) Root->ResetAggregate();
}

void TKMRExpression::Accumulate() {
  if (Root) Root->Accumulate();
}

void TKMRExpression::SetAggregateCount(int32_t count) {
  if (Root) Root->SetAggregateCount(count);
}

void TKMRExpression::BindToOperators(TKMRExprAO* op, TKMRExprAO* secondOp, TKMRCursor* outerCursor) {
  if (!Root) return;
  Root->BindToOperators(op, secondOp, outerCursor);
  // Prepare comes after the binding, and the other two binding methods keep the same order.
  Root->Prepare();
}

void TKMRExpression::BindToCursor(TKMRCursor* cursor, TKMRExprAO* op, TKMRCursor* outerCursor) {
  if (!Root) return;
  Root->BindToCursor(cursor, op, outerCursor);
  Root->Prepare();
}

void TKMRExpression::SetRecordBuffer(void* buffer, bool outer) {
  if (!Root) return;
  Root->SetRecordBuffer(buffer, outer);
  Root->Prepare();
}

TKMRAdvancedFieldType TKMRExpression::GetResultType() { return Root ? Root->GetResultType() : aftUnknown; }

int32_t TKMRExpression::GetResultSize() { return Root ? Root->GetResultSize() : 0; }

int32_t TKMRExpression::GetResultPrecision() { return Root ? Root->GetResultPrecision() : 0; }

void TKMRExpression::ApplySelectListAliases(const TKMRExprSelectItems& items) {
  if (Root) Root->ApplySelectListAliases(items);
}

bool TKMRExpression::ReferencesOnlyFields(const std::string& fieldList) {
  // An expression without a root refers to nothing, so it passes for whatever list is given.
  if (!Root) return true;
  return Root->ReferencesOnlyFields(SplitFieldNames(fieldList));
}

// A condition node without children counts as empty too, for instance an AND built from no
// comparisons.
bool TKMRExpression::IsEmpty() const { return !Root || (Root->ChildCount() == 0 && IsBooleanNode(Root.get())); }

bool TKMRExpression::IsField() const { return IsFieldNode(Root.get()); }

bool TKMRExpression::ContainsFields() const {
  if (!Root) return false;
  if (IsFieldNode(Root.get())) return true;
  for (const auto& child : Root->Children)
    if (IsFieldNode(child.get())) return true;
  return false;
}

void TKMRExpression::GetFieldName(std::string& tableName, std::string& fieldName) const {
  // The cast gives null for an empty expression as well as for another kind of node, so both
  // raise.
  auto* field = dynamic_cast<const TKMRExprNodeField*>(Root.get());
  if (field == nullptr) RaiseKMR(30198, "Node is not a field");
  tableName = field->TableName;
  fieldName = field->FieldName;
}

// ---------------------------------------------------------------------------------------------
// Builders

void TKMRExpression::BuildLocateCondition(TKMRCursor* cursor, const std::string& fieldNames,
                                          const rtl::OleVariant& keyValues, bool caseInsensitive, bool partialKey) {
  // Builds field = key for each name and joins them with AND. The old tree is dropped first, so
  // after the count error below the expression is left empty.
  ClearRoot();
  Cursor = cursor;
  StrictNulls = 0;
  const std::vector<std::string> names = SplitFieldNames(fieldNames);
  const bool isArray = keyValues.IsArray();
  // Both array bounds are inclusive: bounds 0 and 2 mean 3 keys. A key that is not an array counts
  // as one.
  const int32_t keyCount =
      isArray ? static_cast<int32_t>(keyValues.ArrayHighBound() - keyValues.ArrayLowBound() + 1) : 1;
  if (static_cast<int32_t>(names.size()) != keyCount)
    RaiseKMR(30112, "Count of FieldNames (%d) not equal counts of KeyValues (%d)",
             {static_cast<int32_t>(names.size()), keyCount});
  std::vector<TKMRExprNodePtr> comparisons;
  for (size_t i = 0; i < names.size(); ++i) {
    auto field = std::make_unique<TKMRExprNodeField>(cursor, std::string(), names[i]);
    rtl::OleVariant key = isArray ? keyValues[i] : keyValues;
    const TKMRBaseFieldType t = field->StorageType;
    const rtl::VarTypeCode vt = key.VarType();
    const bool number = vt == rtl::varSmallint || vt == rtl::varInteger || vt == rtl::varSingle ||
                        vt == rtl::varDouble || vt == rtl::varCurrency || vt == rtl::varShortInt ||
                        vt == rtl::varByte || vt == rtl::varWord || vt == rtl::varLongWord || vt == rtl::varInt64 ||
                        vt == rtl::varUInt64;
    // A number given for a date or time field is read as a serial date, whole days with the time
    // as the fraction, so 1.5 means one day and twelve hours after the base date.
    if (IsDateTimeBaseType(t) && number) key = rtl::OleVariant::FromDate(key.AsDouble());
    auto constant = std::make_unique<TKMRExprNodeConst>();
    constant->Value.SetAsVariant(key);
    comparisons.push_back(std::make_unique<TKMRExprNodeComparison>(eoEqual, partialKey ? 1 : 0,
                                                                   caseInsensitive ? 1 : 0, 0, std::move(field),
                                                                   std::move(constant)));
  }
  // A single comparison becomes the root itself, so an AND node appears only for several keys or
  // none.
  if (comparisons.size() == 1) {
    Root = std::move(comparisons.front());
  } else {
    auto node = std::make_unique<TKMRExprNodeBoolean>(eoAnd);
    for (auto& comparison : comparisons) node->AddChild(std::move(comparison));
    Root = std::move(node);
  }
  // Without a cursor the tree is only built, and preparing it is left to a later binding call.
  if (cursor != nullptr) Root->Prepare();
}

// The one-field counterpart of BuildLocateCondition, with the operator chosen by the caller; it
// compares with case sensitivity, without prefix matching and with strict nulls off.
void TKMRExpression::BuildFieldCompare(TKMRCursor* cursor, const std::string& fieldName, const TKMRVariant& value,
                                       uint8_t op) {
  ClearRoot();
  Cursor = cursor;
  StrictNulls = 0;
  auto field = std::make_unique<TKMRExprNodeField>(cursor, std::string(), fieldName);
  Root = std::make_unique<TKMRExprNodeComparison>(static_cast<TKMRExprOperator>(op), 0, 0, 0, std::move(field),
                                                  TKMRExprNodeConst::CopyOf(value));
  if (cursor != nullptr) Root->Prepare();
}

// ---------------------------------------------------------------------------------------------
// Tree operations

void TKMRExpression::FlattenConjunctions() {
  if (!IsAndNode(Root.get())) return;
  auto& children = Root->Children;
  size_t i = 0;
  // The index stays put after a removal, because the next child has moved into that slot. Lifted
  // grandchildren go to the end and are visited later, so deeper nesting is flattened as well.
  // And(a, And(b, c), d) becomes And(a, d, b, c): the order of the conjuncts may change.
  while (i < children.size()) {
    if (!IsAndNode(children[i].get())) {
      ++i;
      continue;
    }
    // Moved out before the erase, which would otherwise destroy the nested node together with its
    // children.
    TKMRExprNodePtr nested = std::move(children[i]);
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
    for (auto& grandchild : nested->Children) children.push_back(std::move(grandchild));
  }
}

// Takes the tree of other, which is left without a root. A root that is not an AND is wrapped
// first, so x and y become And(x, y), and an AND coming from other is dissolved into the same
// list.
void TKMRExpression::AddConjunct(TKMRExpression& other) {
  if (!Root) {
    Root = std::move(other.Root);
    return;
  }
  if (!IsAndNode(Root.get())) {
    auto node = std::make_unique<TKMRExprNodeBoolean>(eoAnd);
    node->AddChild(std::move(Root));
    Root = std::move(node);
  }
  if (other.Root) Root->AddChild(std::move(other.Root));
  FlattenConjunctions();
}

// Hands each condition to an operator that can evaluate it. The inputs are visited before op
// itself, so a condition ends up as deep as CanBindTo permits, and what no operator accepts stays
// in this expression.
void TKMRExpression::PushDownConditions(TKMRExprAO* op, TKMRExprAO* outerOp, bool flag, bool descend, TKMRCursor* cursor) {
  if (op == nullptr) return;
  // The descent stops at an outer join; its inputs are not offered the conditions, though the join
  // itself still is.
  if (descend && !(op->IsJoin() && op->IsOuterJoin())) {
    if (TKMRExprAO* first = op->FirstInput()) PushDownConditions(first, outerOp, flag, descend, cursor);
    if (TKMRExprAO* second = op->SecondInput()) PushDownConditions(second, outerOp, flag, descend, cursor);
  }
  // Tested only after the recursion, since the inputs may have taken the whole tree.
  if (!Root) return;
  TKMRExprNodePtr moved;
  if (IsAndNode(Root.get())) {
    // The conjuncts that go, in their order: a conjunction has a few, kept on the stack.
    const size_t count = Root->ChildCount();
    std::array<TKMRExprNode*, 8> few;
    std::vector<TKMRExprNode*> many(count > few.size() ? count : 0);
    TKMRExprNode** collected = count > few.size() ? many.data() : few.data();
    size_t taken = 0;
    for (auto& child : Root->Children)
      if (child && child->CanBindTo(op, outerOp, flag, cursor)) collected[taken++] = child.get();
    if (taken > 1 && taken == count) {
      // Every conjunct goes: the conjunction itself moves, its conjuncts in their order.
      moved = std::move(Root);
    } else if (taken == 1) {
      // A single accepted conjunct moves without an AND around it.
      moved = Root->DetachChild(collected[0]);
    } else if (taken > 1) {
      // From And(a, b, c) with a and c accepted, And(a, c) moves and And(b) stays. The list holds
      // node pointers rather than indexes, so detaching one conjunct does not upset the others.
      auto conjunction = std::make_unique<TKMRExprNodeBoolean>(eoAnd);
      for (size_t i = 0; i < taken; ++i) conjunction->AddChild(Root->DetachChild(collected[i]));
      moved = std::move(conjunction);
    }
    // Root may have been moved away just above, hence the first test; an AND left without children
    // is removed so that the expression counts as having no condition.
    if (Root && Root->ChildCount() == 0) Root.reset();
  } else if (Root->CanBindTo(op, outerOp, flag, cursor)) {
    moved = std::move(Root);
  }
  if (moved) op->AddCondition(std::make_unique<TKMRExpression>(std::move(moved)));
}

int32_t TKMRExpression::ExtractJoinConditions(TKMRExprAO* first, TKMRExprAO* second, TKMRExprFields& leftFields,
                                              TKMRExprFields& rightFields) {
  if (!Root) return 0;
  // The casts rely on IsJoinCondition having accepted the node, which makes both children fields.
  // Each call adds one entry to either list, so the entries of a join pair match by position.
  auto take = [&](TKMRExprNode* comparison) {
    auto* a = static_cast<TKMRExprNodeField*>(comparison->Child(0));
    auto* b = static_cast<TKMRExprNodeField*>(comparison->Child(1));
    leftFields.Add(a->TableName, a->FieldName);
    rightFields.Add(b->TableName, b->FieldName);
  };
  if (IsAndNode(Root.get())) {
    std::vector<TKMRExprNode*> collected;
    for (auto& child : Root->Children) {
      if (child && child->IsJoinCondition(first, second)) {
        take(child.get());
        collected.push_back(child.get());
      }
    }
    // Detaching waits until the loop is over, because removing children would invalidate the
    // iteration over Root->Children.
    for (TKMRExprNode* node : collected) Root->DetachChild(node);
    if (Root->ChildCount() == 0) Root.reset();
    return static_cast<int32_t>(collected.size());
  }
  if (typeid(*Root) == typeid(TKMRExprNodeComparison) && Root->Op == eoEqual && Root->IsJoinCondition(first, second)) {
    take(Root.get());
    Root.reset();
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Default values

bool TKMRExpression::IsDefaultExpression(const TKMRVariant& value) {
  // A default is an expression only when evaluating it gives a text other than its own. "5"
  // evaluates to "5" and remains a plain value, while "1+1" gives "2" and is an expression.
  if (value.IsNull() || !value.IsString()) return false;
  const std::u16string wideText = value.GetAsWideString();
  if (wideText.empty()) return false;
  const std::string text = rtl::WideToAnsi(wideText);
  if (!IsValueExpression(text)) return false;
  TKMRLexer lexer(text, true, nullptr);
  lexer.NextCommand();
  TKMRExpression expression;
  expression.ParseValue(nullptr, lexer);
  if (expression.ContainsFields()) return false;
  // Asks for the raw value, so that a null result is not turned into logical false before the
  // comparison.
  TKMRVariant* result = expression.GetValue(true);
  if (result == nullptr) return false;
  return result->GetAsWideString() != wideText;
}

// ---------------------------------------------------------------------------------------------
// Index planning

void TKMRExpression::DetachNode(TKMRExprNode* node) {
  // Sets a node aside without destroying it: ownership passes to detached_, so pointers to the
  // node stay valid until ReattachNode puts it back.
  if (node == nullptr || !Root) return;
  if (Root.get() == node) {
    detached_.push_back(std::move(Root));
    return;
  }
  // The order is recorded at the first detachment, while the operand list is still whole;
  // recording it later would lose the places of the operands already taken.
  if (detached_.empty()) {
    operandOrder_.clear();
    for (const TKMRExprNodePtr& child : Root->Children) operandOrder_.push_back(child.get());
  }
  if (TKMRExprNodePtr taken = Root->DetachChild(node)) detached_.push_back(std::move(taken));
}

void TKMRExpression::ReattachNode(TKMRExprNode* node) {
  for (auto it = detached_.begin(); it != detached_.end(); ++it) {
    if (it->get() != node) continue;
    // Ownership is taken out before the erase, which would otherwise delete the node.
    TKMRExprNodePtr taken = std::move(*it);
    detached_.erase(it);
    if (!Root) {
      Root = std::move(taken);
    } else {
      // Before the first operand that stood after it (operands the order does not know last).
      auto rank = [this](const TKMRExprNode* n) {
        // An operand missing from the recorded order gets the size of that order as its rank,
        // which places it after the known ones.
        return static_cast<size_t>(std::find(operandOrder_.begin(), operandOrder_.end(), n) - operandOrder_.begin());
      };
      const size_t own = rank(node);
      std::vector<TKMRExprNodePtr>& operands = Root->Children;
      // Example with a, b, c of which b and c were detached: c has rank 2, finds nothing above it
      // and is appended; b has rank 1, finds c and goes in before it, giving a, b, c again
      // whatever the order of the calls.
      auto at = std::find_if(operands.begin(), operands.end(),
                             [&](const TKMRExprNodePtr& child) { return rank(child.get()) > own; });
      if (own == operandOrder_.size() || at == operands.end())
        Root->AddChild(std::move(taken));
      else
        operands.insert(at, std::move(taken));
    }
    // Once the last node is back the order is dropped, so that the next detachment records the
    // operands as they are then.
    if (detached_.empty()) operandOrder_.clear();
    return;
  }
}

bool TKMRExpression::IsDetached(const TKMRExprNode* node) const {
  for (const auto& n : detached_)
    if (n.get() == node) return true;
  return false;
}
