// Index use of conditions: which comparisons and IS [NOT] NULL tests an index can serve, the scan
// conditions they fill, and the join conditions of the SQL executor.
#include <typeinfo>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/KMRExprNodeCondition.h"
#include "engine/values/KMRExprNodeConst.h"
#include "engine/values/KMRExprNodeField.h"
#include "engine/values/KMRExprNodeString.h"
#include "engine/values/KMRExprSQLServices.h"
#include "engine/values/KMRIntegerArray.h"
#include "engine/values/KMRStrUtils.h"
#include "platform/rtl/CaseMapping.h"

namespace {

bool IsCaseFunction(const TKMRExprNode* node) {
  return node != nullptr && typeid(*node) == typeid(TKMRExprNodeStringFunction) &&
         (node->Op == eoUpper || node->Op == eoLower) && node->ChildCount() == 1;
}

// A field reference of the query, or UPPER / LOWER of one.
bool IsIndexableField(const TKMRExprNode* node) {
  if (IsQueryField(node)) return true;
  return IsCaseFunction(node) && IsQueryField(node->Child(0));
}

// A constant, or an outer field reference (fixed while the inner table is scanned).
bool IsIndexValue(const TKMRExprNode* node) {
  if (node == nullptr) return false;
  if (typeid(*node) == typeid(TKMRExprNodeConst)) return true;
  auto* field = dynamic_cast<const TKMRExprNodeField*>(node);
  return field != nullptr && field->IsOuter != 0;
}

// Whether the value is a text that its case function leaves as it is.
bool IsInCase(const TKMRVariant& value, bool upper) {
  if (value.IsNull() || !value.IsString()) return false;
  if (value.IsWide()) {
    const std::u16string text = value.GetAsWideString();
    return text == (upper ? WideUpperCase(text) : WideLowerCase(text));
  }
  const std::string text = value.GetAsString();
  return text == (upper ? rtl::AnsiUpperCase(text) : rtl::AnsiLowerCase(text));
}

int32_t CountMatches(TKMRAO* op, const TKMRExprNodeField& field) {
  if (op == nullptr) return 0;
  TKMRIntegerArray columns(0, 10, 100);
  return op->FindFields(field.FieldName, field.TableName, false, false, columns, false);
}

}  // namespace

bool TKMRExprNodeComparison::GetIndexOperands(TKMRExprNodeField*& field, TKMRExprNode*& value) {
  field = nullptr;
  value = nullptr;
  if (ChildCount() != 2 || Quantifier != 0) return false;
  TKMRExprNode* first = Child(0);
  TKMRExprNode* second = Child(1);
  value = IsIndexValue(second) ? second : (IsIndexValue(first) ? first : nullptr);
  TKMRExprNode* fieldSide = IsIndexableField(second) ? second : (IsIndexableField(first) ? first : nullptr);
  if (value == nullptr || fieldSide == nullptr || value == fieldSide) {
    value = nullptr;
    return false;
  }
  if (IsCaseFunction(fieldSide)) {
    if (!IsInCase(value->GetValue(), fieldSide->Op == eoUpper)) {
      value = nullptr;
      return false;
    }
    CaseInsensitive = 1;
    fieldSide = fieldSide->Child(0);
  }
  field = static_cast<TKMRExprNodeField*>(fieldSide);
  return true;
}

bool TKMRExprNodeComparison::IsJoinCondition(TKMRAO* first, TKMRAO* second) {
  if (Op != eoEqual || Quantifier != 0 || ChildCount() != 2) return false;
  if (!IsQueryField(Child(0)) || !IsQueryField(Child(1))) return false;
  auto* a = static_cast<TKMRExprNodeField*>(Child(0));
  auto* b = static_cast<TKMRExprNodeField*>(Child(1));
  const int32_t a1 = CountMatches(first, *a), a2 = CountMatches(second, *a);
  if (a1 + a2 > 1) RaiseKMR(10404, "Ambiguous field reference to '%s'", {a->FieldName});
  const int32_t b1 = CountMatches(first, *b), b2 = CountMatches(second, *b);
  if (b1 + b2 > 1) RaiseKMR(10405, "Ambiguous field reference to '%s'", {b->FieldName});
  if (a1 + a2 != 1 || b1 + b2 != 1) return false;
  return (a1 == 1 && b2 == 1) || (a2 == 1 && b1 == 1);
}
