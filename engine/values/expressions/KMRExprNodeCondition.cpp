/*
 * Evaluates the operands of a condition and stores true, false or NULL in the node's Value. Plain
 * comparisons, IN with a list and BETWEEN share CompareValues, which tries quick paths before the
 * full comparison of the engine value. The comparison node reduces the ordering it gets to true or
 * false. The boolean node works with a three-valued code instead: its helpers answer the positive
 * question, and GetValue turns the answer round for NOT IN, NOT BETWEEN and NOT LIKE before
 * storing it. Prepare may convert a constant beforehand, so that this work is not repeated for
 * each row.
 */
#include "engine/values/expressions/KMRExprNodeCondition.h"

#include <typeinfo>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/expressions/KMRExprFastPath.h"
#include "engine/values/expressions/KMRExprNodeConst.h"
#include "engine/values/expressions/KMRExprNodeField.h"
#include "engine/values/expressions/KMRExprNodeSubquery.h"
#include "engine/values/expressions/KMRExprText.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRFieldTypesLike.h"
#include "engine/values/variant/KMRVariantResultType.h"
#include "platform/rtl/TextEncoding.h"

namespace {

enum Truth { kFalse = 0, kTrue = 1, kNull = 2 };

void SetTruth(TKMRVariant& value, int truth) {
  if (truth == kNull)
    value.SetNull();
  else
    SetLogical(value, truth == kTrue);
}

// The value comparison, through the fast paths where they apply.
TKMRCompareResult CompareValues(const TKMRVariant& a, const TKMRVariant& b, bool raw, bool caseInsensitive,
                                bool partial, bool equalityOnly) {
  // The quick paths get only non-NULL values that have data; the rules for NULL are left to
  // Compare.
  if (a.NullFlag == 0 && b.NullFlag == 0 && a.Data != nullptr && b.Data != nullptr) {
    TKMRCompareResult c;
    if (FastCompareNumbers(a, b, c)) return c;
    bool equal;
    // This path knows only equal or different, so crLess here says nothing about order. Used for
    // an ordering test, it would make 'b' < 'a' true, which is why callers must ask for
    // equalityOnly.
    if (equalityOnly && FastTextsEqual(a, b, caseInsensitive, partial, equal)) return equal ? crEqual : crLess;
  }
  return a.Compare(b, raw, caseInsensitive, partial);
}

}  // namespace

// A null node gives false, because the cast of a null pointer is null.
bool IsQueryField(const TKMRExprNode* node) {
  auto* field = dynamic_cast<const TKMRExprNodeField*>(node);
  return field != nullptr && field->IsOuter == 0;
}

// ---------------------------------------------------------------------------------------------
// Comparison

TKMRExprNodeComparison::TKMRExprNodeComparison(TKMRExprOperator op, uint8_t partialCompare, uint8_t caseInsensitive,
                                               uint8_t strictNulls, TKMRExprNodePtr left, TKMRExprNodePtr right)
    : TKMRExprNode(op, caseInsensitive, partialCompare), StrictNulls(strictNulls) {
  AddChild(std::move(left));
  AddChild(std::move(right));
}

std::unique_ptr<TKMRExprNodeComparison> TKMRExprNodeComparison::CreateQuantified(
    TKMRExprOperator op, uint8_t partialCompare, uint8_t caseInsensitive, uint8_t strictNulls, TKMRExprNodePtr left,
    TKMRExprNodePtr subquery, uint8_t quantifier) {
  auto node = std::make_unique<TKMRExprNodeComparison>(op, partialCompare, caseInsensitive, strictNulls,
                                                       std::move(left), std::move(subquery));
  // Set after construction because the constructor has no parameter for it; a nonzero value sends
  // GetValue down the subquery branch.
  node->Quantifier = quantifier;
  return node;
}

TKMRExprNodePtr TKMRExprNodeComparison::Clone() const {
  auto copy = std::make_unique<TKMRExprNodeComparison>(Op, PartialCompare, CaseInsensitive, StrictNulls, nullptr, nullptr);
  copy->Children.clear();
  // The constructor call above does not carry the quantifier. Without this line a clone of an ALL
  // or ANY test would be evaluated as a plain comparison.
  copy->Quantifier = Quantifier;
  CloneInto(*copy);
  return copy;
}

void TKMRExprNodeComparison::Prepare() {
  TKMRExprNodeField* field = nullptr;
  TKMRExprNodeConst* constant = nullptr;
  // Looks at both sides, so it makes no difference whether the field or the constant comes first.
  for (auto& child : Children) {
    // The field class is final: its exact type tells, without a cast search.
    if (IsFieldNode(child.get()))
      field = static_cast<TKMRExprNodeField*>(child.get());
    else if (child && typeid(*child) == typeid(TKMRExprNodeConst))
      constant = static_cast<TKMRExprNodeConst*>(child.get());
  }
  // Two fields, or two constants, leave one of the pointers null and need no preparation.
  if (field == nullptr || constant == nullptr) return;
  const TKMRAdvancedFieldType ft = field->DeclaredType;
  const TKMRAdvancedFieldType ct = constant->GetResultType();
  if ((ft == aftChar || ft == aftString || ft == aftGuid) && (ct == aftWideChar || ct == aftWideString))
    constant->Value.ConvertTo(bftString);
}

TKMRVariant& TKMRExprNodeComparison::GetValue() {
  if (Quantifier != 0) {
    auto* subquery = dynamic_cast<TKMRExprNodeSubquery*>(Child(1));
    if (subquery == nullptr) RaiseKMR(30117, "Unknown operator: '%s'", {OperatorToString(Op)});
    const TKMRVariant& left = Child(0)->GetValue();
    // The subquery node applies the operator to its own rows; this node supplies just the left
    // value and stores the answer.
    SetLogical(Value, subquery->QuantifiedTest(Op, Quantifier, left));
    return Value;
  }
  const TKMRVariant& left = Child(0)->GetValue();
  const TKMRVariant& right = Child(1)->GetValue();
  // For = and <> only equality matters, so a text pair that differs may report crLess.
  const TKMRCompareResult c = CompareValues(left, right, StrictNulls != 0, CaseInsensitive != 0, PartialCompare != 0,
                                            Op == eoEqual || Op == eoNotEqual);
  bool result;
  switch (Op) {
    case eoEqual: result = c == crEqual; break;
    // Under StrictNulls a NULL operand yields none of less, equal or greater, so "not equal" must
    // ask for less or greater explicitly. NULL <> 5 is then false. Without StrictNulls NULL sorts
    // before 5, the result is crLess, and the test is true.
    case eoNotEqual: result = StrictNulls != 0 ? (c == crLess || c == crGreater) : c != crEqual; break;
    case eoGreater: result = c == crGreater; break;
    case eoLess: result = c == crLess; break;
    case eoGreaterOrEqual: result = c == crEqual || c == crGreater; break;
    case eoLessOrEqual: result = c == crEqual || c == crLess; break;
    default: RaiseKMR(30117, "Unknown operator: '%s'", {OperatorToString(Op)});
  }
  SetLogical(Value, result);
  return Value;
}

// ---------------------------------------------------------------------------------------------
// Boolean

TKMRExprNodeBoolean::TKMRExprNodeBoolean(TKMRExprOperator op, std::string_view escapeChar)
    : TKMRExprNode(op, 1, 0), EscapeChar(escapeChar) {}

TKMRExprNodeBoolean::TKMRExprNodeBoolean(TKMRExprOperator op, TKMRExprNodePtr operand)
    : TKMRExprNodeBoolean(op) {
  AddChild(std::move(operand));
}

TKMRExprNodeBoolean::TKMRExprNodeBoolean(TKMRExprOperator op, TKMRExprNodePtr first, TKMRExprNodePtr second)
    : TKMRExprNodeBoolean(op) {
  AddChild(std::move(first));
  AddChild(std::move(second));
}

TKMRExprNodeBoolean::TKMRExprNodeBoolean(TKMRExprOperator op, TKMRExprNodePtr first, TKMRExprNodePtr second,
                                         TKMRExprNodePtr third)
    : TKMRExprNodeBoolean(op) {
  AddChild(std::move(first));
  AddChild(std::move(second));
  AddChild(std::move(third));
}

TKMRExprNodePtr TKMRExprNodeBoolean::Clone() const {
  // This constructor adds no children, so nothing has to be cleared before the clones go in.
  auto copy = std::make_unique<TKMRExprNodeBoolean>(Op, EscapeChar);
  CloneInto(*copy);
  return copy;
}

int TKMRExprNodeBoolean::InList() {
  const TKMRVariant& operand = Child(0)->GetValue();
  // Comes before the NULL test on purpose of order: a NULL operand is passed on to the subquery,
  // whose answer is true or false, whereas with a list it gives NULL.
  if (ChildCount() == 2) {
    if (auto* subquery = dynamic_cast<TKMRExprNodeSubquery*>(Child(1)))
      return subquery->ContainsValue(operand) ? kTrue : kFalse;
  }
  if (operand.IsNull()) return kNull;
  for (size_t i = 1; i < ChildCount(); ++i) {
    // A NULL item counts as a mismatch and does not make the result unknown: 5 IN (1, NULL) is
    // false, so 5 NOT IN (1, NULL) is true. The search stops at the first match, leaving later
    // items unevaluated.
    if (CompareValues(operand, Child(i)->GetValue(), true, true, false, true) == crEqual) return kTrue;
  }
  return kFalse;
}

int TKMRExprNodeBoolean::Between() {
  const TKMRVariant& operand = Child(0)->GetValue();
  const TKMRVariant& low = Child(1)->GetValue();
  const TKMRVariant& high = Child(2)->GetValue();
  if (operand.IsNull() || low.IsNull() || high.IsNull()) return kNull;
  // Both bounds are inclusive, so 5 BETWEEN 1 AND 5 is true. The bounds are not swapped: 5 BETWEEN
  // 10 AND 1 is false, since 5 is less than the low bound. The order matters here, hence
  // equalityOnly is false.
  const TKMRCompareResult a = CompareValues(operand, low, true, true, false, false);
  const TKMRCompareResult b = CompareValues(operand, high, true, true, false, false);
  return ((a == crEqual || a == crGreater) && (b == crEqual || b == crLess)) ? kTrue : kFalse;
}

int TKMRExprNodeBoolean::Like() {
  const TKMRVariant& operand = Child(0)->GetValue();
  const TKMRVariant& pattern = Child(1)->GetValue();
  if (pattern.IsNull()) return kNull;
  // A NULL operand borrows the pattern's type, so that the type check below depends on the pattern
  // alone.
  const TKMRBaseFieldType operandType = operand.IsNull() ? pattern.DataType : operand.DataType;
  const TKMRBaseFieldType common = GetResultBaseType(operandType, pattern.DataType, rtmArithmetic);
  if (!IsStringBaseType(common)) RaiseKMR(30120, "Not string argument in function '%s'", {std::string("LIKE")});
  // An empty EscapeChar means no escape character; otherwise only its first byte is used.
  const bool useEscape = !EscapeChar.empty();
  // The common type decides for both sides: if it is wide, text, pattern and escape character are
  // all brought to UTF-16 before matching.
  if (IsWideBaseType(common)) {
    const std::u16string text = operand.IsNull() ? std::u16string() : operand.GetAsWideString();
    const std::u16string pat = pattern.GetAsWideString();
    const char16_t escape = useEscape ? rtl::AnsiCharToWide(EscapeChar[0]) : u'\0';
    return MatchLikeWide(text, pat, useEscape, escape, CaseInsensitive != 0) ? kTrue : kFalse;
  }
  // These must outlive text and pat, whose views may point into them.
  std::string textHolder, patternHolder;
  const std::string_view text = operand.IsNull() ? std::string_view() : AnsiTextOf(operand, textHolder);
  const std::string_view pat = AnsiTextOf(pattern, patternHolder);
  bool match;
  // FastLike returns false when it does not handle the pattern; match is then not used and the
  // general matcher decides.
  if (FastLike(text, pat, useEscape, useEscape ? EscapeChar[0] : '\0', CaseInsensitive != 0, match))
    return match ? kTrue : kFalse;
  return MatchLike(text, pat, useEscape, useEscape ? EscapeChar[0] : '\0', CaseInsensitive != 0) ? kTrue : kFalse;
}

TKMRVariant& TKMRExprNodeBoolean::GetValue() {
  int truth = kNull;
  switch (Op) {
    case eoNot: {
      const TKMRVariant& v = Child(0)->GetValue();
      // NULL is tested before the value is read, so NOT NULL stays NULL.
      truth = v.IsNull() ? kNull : (ReadLogical(v) ? kFalse : kTrue);
      break;
    }
    case eoAnd:
      truth = kTrue;
      // A NULL is only noted and the loop goes on, because a later false must still win: NULL AND
      // false is false. A true child leaves the code untouched, so NULL AND true stays NULL. The
      // first false ends the loop, and the children after it are not evaluated.
      for (auto& child : Children) {
        const TKMRVariant& v = child->GetValue();
        if (v.IsNull()) {
          truth = kNull;
        } else if (!ReadLogical(v)) {
          truth = kFalse;
          break;
        }
      }
      break;
    case eoOr:
      truth = kFalse;
      // The mirror of AND: a NULL is noted while the search for a true child continues. NULL OR
      // true is true, and NULL OR false stays NULL. Without children the result is false.
      for (auto& child : Children) {
        const TKMRVariant& v = child->GetValue();
        if (v.IsNull()) {
          truth = kNull;
        } else if (ReadLogical(v)) {
          truth = kTrue;
          break;
        }
      }
      break;
    case eoIn:
    case eoNotIn:
      truth = InList();
      break;
    case eoExists: {
      auto* subquery = dynamic_cast<TKMRExprNodeSubquery*>(Child(0));
      // HasRows exists only on a subquery node, so any other child is refused.
      if (subquery == nullptr) RaiseKMR(30116, "Unknown operator: '%s'", {OperatorToString(Op)});
      truth = subquery->HasRows() ? kTrue : kFalse;
      break;
    }
    case eoBetween:
    case eoNotBetween:
      truth = Between();
      break;
    case eoLike:
    case eoNotLike:
      truth = Like();
      break;
    case eoIsNull:
      truth = Child(0)->GetValue().IsNull() ? kTrue : kFalse;
      break;
    // Answered directly, not through the inversion below, which leaves this operator out.
    case eoIsNotNull:
      truth = Child(0)->GetValue().IsNull() ? kFalse : kTrue;
      break;
    default: RaiseKMR(30116, "Unknown operator: '%s'", {OperatorToString(Op)});
  }
  // For 7 NOT BETWEEN 1 AND 5, Between gives false, which becomes true here. NULL is left alone,
  // so NULL NOT IN (1, 2) remains NULL.
  if ((Op == eoNotIn || Op == eoNotBetween || Op == eoNotLike) && truth != kNull) truth = truth == kTrue ? kFalse : kTrue;
  SetTruth(Value, truth);
  return Value;
}
