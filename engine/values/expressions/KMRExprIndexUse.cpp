// Index use of conditions: which comparisons and IS [NOT] NULL tests an index can serve, the scan
// conditions they fill, and the join conditions of the SQL executor.
#include <typeinfo>

#include "engine/values/expressions/KMRExprIndexUse.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/expressions/KMRExprNodeSubquery.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/definitions/KMRIndexDefs.h"
#include "engine/values/cursor/KMRScanConditionArray.h"
#include "engine/values/expressions/KMRExprNodeCondition.h"
#include "engine/values/expressions/KMRExprNodeConst.h"
#include "engine/values/expressions/KMRExprNodeField.h"
#include "engine/values/expressions/KMRExprNodeString.h"
#include "engine/values/expressions/KMRExprSQLServices.h"
#include "engine/values/variant/KMRStrUtils.h"
#include "platform/rtl/CaseMapping.h"

namespace {

// The exact class is asked for, so a node derived from the string function does not count as a
// plain UPPER or LOWER.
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
  // GetIndexOperands uses this to drop UPPER or LOWER around a field. UPPER(Name) = 'SMITH' can
  // become a case-insensitive search, but UPPER(Name) = 'Smith' can match nothing, while the same
  // search would find rows.
  if (value.IsNull() || !value.IsString()) return false;
  if (value.IsWide()) {
    const std::u16string text = value.GetAsWideString();
    return text == (upper ? WideUpperCase(text) : WideLowerCase(text));
  }
  const std::string text = value.GetAsString();
  return text == (upper ? rtl::AnsiUpperCase(text) : rtl::AnsiLowerCase(text));
}


// Whether a value can stand for itself as a key of the field: it converts to the field's storage
// type and back without change (no truncated number, no text cut to the field).
bool FitsField(const TKMRVariant& value, const TKMRExprNodeField& field, bool caseInsensitive) {
  // NULL needs no conversion and has no length to check; CanUseIndex has already turned it away
  // where StrictNulls is set.
  if (value.IsNull()) return true;
  TKMRVariant converted;
  const TKMRVariant* key = &value;
  if (value.DataType != field.StorageType) {
    try {
      converted.Assign(value, true);
      converted.ConvertTo(field.StorageType);
      // With 2.5 against an integer field, whatever whole number the conversion gives differs from
      // 2.5, so the index is refused instead of being searched with a changed key.
      if (converted.IsNull() || value.Compare(converted, false, caseInsensitive, false) != crEqual ||
          converted.Compare(value, false, caseInsensitive, false) != crEqual)
        return false;
    } catch (const rtl::Exception&) {
      // A value that cannot be converted makes the index unusable for this comparison but is not
      // an error of the query.
      return false;
    }
    key = &converted;
  }
  if (!IsStringBaseType(field.StorageType)) return true;
  // The characters the field holds besides its terminator (an 8-bit text in a wide field counts
  // by characters, not by bytes).
  if (IsWideBaseType(field.StorageType)) return key->GetAsWideString().size() + 1 <= static_cast<size_t>(field.Size) / 2;
  // The added 1 is the terminator: a field of Size 11 takes 10 characters here. In the wide case
  // above, Size counts bytes at two per character, so 10 characters need a Size of 22.
  return key->GetAsString().size() + 1 <= static_cast<size_t>(field.Size);
}

bool IsComparisonNode(const TKMRExprNode* node) {
  return node != nullptr && typeid(*node) == typeid(TKMRExprNodeComparison);
}

bool IsNullTestNode(const TKMRExprNode* node) {
  return node != nullptr && typeid(*node) == typeid(TKMRExprNodeBoolean) &&
         (node->Op == eoIsNull || node->Op == eoIsNotNull);
}

// Whether a temporary index may serve the session.
bool IndexServesSession(const TKMRIndexDef& index, int32_t sessionID) {
  return !index.IsTemporary() || index.SessionID == sessionID;
}

// A descending column reverses the key order, so the values above 100 stand before 100 in the
// index and Price > 100 becomes scanLess. Equality has no direction. An operator that bounds no
// key range gives scanNone.
TKMRScanOperator ScanOperatorOf(uint8_t op, bool descending) {
  switch (op) {
    case eoEqual: return scanEqual;
    case eoGreater: return descending ? scanLess : scanGreater;
    case eoLess: return descending ? scanGreater : scanLess;
    case eoGreaterOrEqual: return descending ? scanLessOrEqual : scanGreaterOrEqual;
    case eoLessOrEqual: return descending ? scanGreaterOrEqual : scanLessOrEqual;
    default: return scanNone;
  }
}

int32_t CountMatches(TKMRExprAO* op, const TKMRExprNodeField& field) {
  if (op == nullptr) return 0;
  return op->MatchFields(field.FieldName, field.TableName, false, false, false).Count;
}

}  // namespace

bool TKMRExprNodeComparison::GetIndexOperands(TKMRExprNodeField*& field, TKMRExprNode*& value) {
  // Both outputs are null whenever the result is false. The right operand is tried first for each
  // role, so the field and the value may stand on either side, and callers that care about
  // direction must check which child the value is.
  field = nullptr;
  value = nullptr;
  if (ChildCount() != 2 || Quantifier != 0) return false;
  TKMRExprNode* first = Child(0);
  TKMRExprNode* second = Child(1);
  value = IsIndexValue(second) ? second : (IsIndexValue(first) ? first : nullptr);
  TKMRExprNode* fieldSide = IsIndexableField(second) ? second : (IsIndexableField(first) ? first : nullptr);
  // One node can qualify for both roles, and then there is no second operand to search with.
  if (value == nullptr || fieldSide == nullptr || value == fieldSide) {
    value = nullptr;
    return false;
  }
  if (IsCaseFunction(fieldSide)) {
    if (!IsInCase(value->GetValue(), fieldSide->Op == eoUpper)) {
      value = nullptr;
      return false;
    }
    // This changes the node itself and is not undone. CanUseIndex relies on it: it reads
    // CaseInsensitive after this call, so UPPER(Name) = 'SMITH' asks for a case-insensitive index
    // column.
    CaseInsensitive = 1;
    fieldSide = fieldSide->Child(0);
  }
  field = static_cast<TKMRExprNodeField*>(fieldSide);
  return true;
}

// The two fields must belong to different operands. For a.ID = b.ID the counts are a1 = 1, a2 = 0,
// b1 = 0, b2 = 1, which is a join; with both fields in the first operand a1 and b1 are 1 and the
// result is false. A field found in neither operand also gives false, while one found more than
// once raises an error.
bool TKMRExprNodeComparison::IsJoinCondition(TKMRExprAO* first, TKMRExprAO* second) {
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

// ---------------------------------------------------------------------------------------------
// Comparisons

bool TKMRExprNodeComparison::CanUseIndex(int32_t column, uint8_t scanOperator, int32_t sessionID,
                                         const TKMRIndexDef* index) {
  // Column 0 asks whether the comparison can start a scan of the index. A higher column asks
  // whether it can lengthen the key of a scan already begun, whose operator is scanOperator.
  if (index == nullptr || column < 0 || column >= index->GetColumnCount()) return false;
  TKMRExprNodeField* field = nullptr;
  TKMRExprNode* value = nullptr;
  if (!GetIndexOperands(field, value)) return false;
  const TKMRIndexColumn* indexColumn = index->GetColumn(column);
  if (!rtl::AnsiSameText(field->FieldName, indexColumn->FieldName)) return false;
  // The session matters only when a scan is started. Later columns extend a condition that already
  // belongs to this index, and ExtendConditionFromNode passes -1 as the session.
  if (column == 0 && !IndexServesSession(*index, sessionID)) return false;
  if (IsBlobBaseType(field->StorageType)) return false;
  const bool text = IsStringBaseType(field->StorageType);
  // Keys are ordered either with or without regard to case, so a text comparison must follow the
  // same rule as the column or it would search in the wrong order.
  if (text && (indexColumn->CaseInsensitive != 0) != (CaseInsensitive != 0)) return false;
  if (PartialCompare != 0) return false;
  if (Op != eoEqual && Op != eoGreater && Op != eoLess && Op != eoGreaterOrEqual && Op != eoLessOrEqual) return false;
  // The declared size is checked before the value is evaluated; FitsField measures the actual text
  // afterwards.
  if (text && value->GetResultSize() >= field->Size) return false;
  // Matching keys lie together in a longer key only while its columns are all fixed by equality.
  // On an index of City and Age, City = 'X' AND Age = 30 uses both columns, while City > 'X' stops
  // after the first.
  if (column > 0 && (scanOperator != scanEqual || Op != eoEqual)) return false;
  const TKMRVariant& v = value->GetValue();
  if (v.IsNull() && StrictNulls != 0) return false;
  return FitsField(v, *field, CaseInsensitive != 0);
}

void TKMRExprNodeComparison::AddScanConditions(TKMRScanSearchConditionArray& conditions, const TKMRIndexDef* index,
                                               TKMRExpression* expression) {
  TKMRExprNodeField* field = nullptr;
  TKMRExprNode* value = nullptr;
  if (!GetIndexOperands(field, value)) RaiseKMR(20055, "Pointer is nil");
  if (field->Cursor == nullptr) RaiseKMR(20054, "Pointer is nil");
  if (index == nullptr || index->GetColumnCount() == 0) RaiseKMR(20057, "Invalid index for search");
  uint8_t op = Op;
  // Op is written from the left operand's view, while the scan needs the field's view: 10 < Age
  // must be searched as Age > 10. ScanOperatorOf may then turn it again, to scanLess, if the
  // column is descending.
  if (value == Child(0)) op = SwapComparison(op);
  TKMRCursor& cursor = *field->Cursor;
  TKMRScanSearchCondition condition;
  condition.Operator = ScanOperatorOf(op, index->GetColumn(0)->Descending != 0);
  // The key is a whole record buffer because AddKeyValue stores values by field number. This lets
  // ExtendScanCondition put further columns into the same buffer later.
  condition.KeyBuffer = cursor.AllocRecordBuffer();
  condition.KeyBufferSize = cursor.RecordBufferSize;
  condition.KeyColumnCount = 0;
  condition.IndexID = index->ObjectID;
  // A null Expression marks a condition made for an index. BuildForIndexes uses it to tell these
  // from the conditions that carry an expression.
  condition.Expression = nullptr;
  condition.Removable = true;
  condition.PartialMatch = PartialCompare != 0;
  condition.RejectsNullKeys = StrictNulls != 0;
  // The value is read now and stored in the key. If it comes from an outer field, the key stands
  // for the outer row of this moment and does not follow a later one.
  AddKeyValue(this, value->GetValue(), cursor, condition, expression, field->FieldNo);
  conditions.AddCopy(condition);
}

void TKMRExprNodeComparison::ExtendScanCondition(TKMRScanSearchCondition& condition, const TKMRIndexDef*,
                                                 TKMRExpression* expression) {
  TKMRExprNodeField* field = nullptr;
  TKMRExprNode* value = nullptr;
  if (!GetIndexOperands(field, value)) RaiseKMR(20055, "Pointer is nil");
  if (field->Cursor == nullptr) RaiseKMR(20054, "Pointer is nil");
  // The scan operator stays as it is, which is right because CanUseIndex lets a later column in
  // only when both the scan and this comparison are equalities.
  AddKeyValue(this, value->GetValue(), *field->Cursor, condition, expression, field->FieldNo);
}

// ---------------------------------------------------------------------------------------------
// IS NULL and IS NOT NULL

bool TKMRExprNodeBoolean::CanUseIndex(int32_t column, uint8_t scanOperator, int32_t sessionID, const TKMRIndexDef* index) {
  if (Op != eoIsNull && Op != eoIsNotNull) return false;
  if (index == nullptr || column < 0 || column >= index->GetColumnCount() || ChildCount() != 1) return false;
  if (!IsQueryField(Child(0))) return false;
  auto* field = static_cast<TKMRExprNodeField*>(Child(0));
  if (!rtl::AnsiSameText(field->FieldName, index->GetColumn(column)->FieldName)) return false;
  if (column == 0) return IndexServesSession(*index, sessionID);
  // IS NULL fixes a column to one key value, so it can extend an equality scan. IS NOT NULL is a
  // range and can only serve as the first column.
  return Op == eoIsNull && scanOperator == scanEqual;
}

void TKMRExprNodeBoolean::AddScanConditions(TKMRScanSearchConditionArray& conditions, const TKMRIndexDef* index,
                                            TKMRExpression* expression) {
  auto* field = ChildCount() == 1 ? dynamic_cast<TKMRExprNodeField*>(Child(0)) : nullptr;
  if (field == nullptr || field->Cursor == nullptr) RaiseKMR(20254, "Pointer is nil");
  if (index == nullptr || index->GetColumnCount() == 0) RaiseKMR(20255, "Invalid index for search");
  TKMRCursor& cursor = *field->Cursor;
  TKMRScanSearchCondition condition;
  // NULL is treated as the lowest key: IS NULL looks for exactly that key, and IS NOT NULL takes
  // everything above it, which in a descending column lies before it.
  if (Op == eoIsNull)
    condition.Operator = scanEqual;
  else
    condition.Operator = index->GetColumn(0)->Descending != 0 ? scanLess : scanGreater;
  condition.KeyBuffer = cursor.AllocRecordBuffer();
  condition.KeyBufferSize = cursor.RecordBufferSize;
  condition.IndexID = index->ObjectID;
  condition.Removable = true;
  TKMRVariant null(field->StorageType);
  AddKeyValue(this, null, cursor, condition, expression, field->FieldNo);
  conditions.AddCopy(condition);
}

void TKMRExprNodeBoolean::ExtendScanCondition(TKMRScanSearchCondition& condition, const TKMRIndexDef*,
                                              TKMRExpression* expression) {
  auto* field = ChildCount() == 1 ? dynamic_cast<TKMRExprNodeField*>(Child(0)) : nullptr;
  if (field == nullptr || field->Cursor == nullptr) RaiseKMR(20254, "Pointer is nil");
  TKMRVariant null(field->StorageType);
  AddKeyValue(this, null, *field->Cursor, condition, expression, field->FieldNo);
}

// ---------------------------------------------------------------------------------------------
// Walks

void AddKeyValue(TKMRExprNode* node, const TKMRVariant& value, TKMRCursor& cursor, TKMRScanSearchCondition& condition,
                 TKMRExpression* expression, int32_t fieldNo) {
  // The order of calls matters: KeyColumnCount says how many leading index columns the key fills,
  // so values must be added in the index's column order. The recorded source lets DetachNodes and
  // ForChosenSources find the node again once an index has been chosen.
  cursor.SetFieldValue(value, fieldNo, condition.KeyBuffer, true);
  ++condition.KeyColumnCount;
  condition.AddSource(expression, node);
}

void AddConditionsForIndexes(TKMRExpression* expression, TKMRExprNode* node, const TKMRIndexDefs& indexDefs,
                             int32_t sessionID, TKMRScanSearchConditionArray& conditions) {
  for (int32_t i = 0; i < indexDefs.GetCount(); ++i) {
    const TKMRIndexDef* index = indexDefs.GetItem(i);
    // Each index that fits gets a condition of its own, so a node that fits three indexes adds
    // three; choosing among them is left to the caller. The scan operator can be scanNone because
    // it is not looked at for column 0.
    if (node->CanUseIndex(0, scanNone, sessionID, index)) node->AddScanConditions(conditions, index, expression);
  }
}

namespace {

// Only AND is descended into, because each of its branches must hold by itself and may therefore
// narrow the scan. One branch of an OR would miss the rows that satisfy the other.
void CollectFromNode(TKMRExpression* expression, TKMRExprNode* node, const TKMRIndexDefs& indexDefs,
                     TKMRScanSearchConditionArray& conditions, int32_t sessionID) {
  if (IsComparisonNode(node) || IsNullTestNode(node)) {
    AddConditionsForIndexes(expression, node, indexDefs, sessionID, conditions);
  } else if (IsAndNode(node)) {
    for (auto& child : node->Children) CollectFromNode(expression, child.get(), indexDefs, conditions, sessionID);
  }
}

}  // namespace

void CollectScanConditions(TKMRExpression* expression, const TKMRIndexDefs& indexDefs,
                           TKMRScanSearchConditionArray& conditions, int32_t sessionID) {
  if (expression == nullptr || !expression->Root) return;
  CollectFromNode(expression, expression->Root.get(), indexDefs, conditions, sessionID);
}

bool ExtendConditionFromNode(TKMRExpression* expression, TKMRExprNode* node, TKMRScanSearchCondition& condition,
                             const TKMRIndexDef& index) {
  // KeyColumnCount is also the zero-based number of the next column: with one column filled,
  // column 1 is tried. When it equals the column count the key is complete.
  if (condition.KeyColumnCount >= index.GetColumnCount()) return false;
  const bool usable = node->CanUseIndex(condition.KeyColumnCount, condition.Operator, -1, &index);
  if (usable) node->ExtendScanCondition(condition, &index, expression);
  return usable;
}

namespace {

// Stops at the first node that extends the key, since the condition then waits for a different
// column and the search must start over for that one.
bool ExtendFromNode(TKMRExpression* expression, TKMRExprNode* node, TKMRScanSearchCondition& condition,
                    const TKMRIndexDef& index) {
  if (IsComparisonNode(node) || IsNullTestNode(node)) return ExtendConditionFromNode(expression, node, condition, index);
  if (IsAndNode(node)) {
    for (auto& child : node->Children)
      if (ExtendFromNode(expression, child.get(), condition, index)) return true;
  }
  return false;
}

}  // namespace

bool ExtendCondition(TKMRExpression* expression, TKMRScanSearchCondition& condition, const TKMRIndexDef& index) {
  if (expression == nullptr || !expression->Root) return false;
  return ExtendFromNode(expression, expression->Root.get(), condition, index);
}

void DetachNodes(TKMRExpression* expression, const TKMRScanSearchConditionArray& conditions, int32_t first,
                 int32_t second) {
  for (int32_t i = 0; i < conditions.Count() && i <= 255; ++i) {
    // The chosen conditions are given by position, and a position that does not exist, such as -1,
    // simply matches nothing.
    if (i != first && i != second) continue;
    const TKMRScanSearchCondition* condition = conditions.Items(i);
    // SourceExpressions and SourceNodes run in parallel, entry k of one belonging to entry k of
    // the other. A condition may have sources in several expressions, and only this expression's
    // nodes are detached.
    for (size_t k = 0; k < condition->SourceExpressions.size() && k < condition->SourceNodes.size(); ++k)
      if (condition->SourceExpressions[k] == expression) expression->DetachNode(condition->SourceNodes[k]);
  }
}

void ReattachNode(TKMRExpression* expression, TKMRExprNode* node) {
  if (expression != nullptr) expression->ReattachNode(node);
}

// ---------------------------------------------------------------------------------------------
// Planning of the condition array

void BuildForIndexes(TKMRScanSearchConditionArray& conditions, const TKMRIndexDefs& indexDefs, int32_t sessionID) {
  std::vector<TKMRExpression*> expressions;
  // Expressions are gathered before any condition is added, because CollectScanConditions appends
  // to the same array.
  const int32_t recorded = conditions.Count();
  for (int32_t i = 0; i < recorded; ++i)
    if (TKMRExpression* e = conditions.Items(i)->Expression) expressions.push_back(e);
  for (TKMRExpression* e : expressions) CollectScanConditions(e, indexDefs, conditions, sessionID);
  if (expressions.empty()) return;
  // Extension waits until the first-column conditions exist and covers them all. Conditions that
  // carry an expression are skipped, as they have no index key to lengthen.
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    TKMRScanSearchCondition* condition = conditions.Items(i);
    if (condition->Expression != nullptr) continue;
    const auto* index = static_cast<const TKMRIndexDef*>(indexDefs.FindByID(condition->IndexID));
    if (index != nullptr) ExtendToNextColumns(conditions, i, *index, expressions);
  }
}

void ExtendToNextColumns(TKMRScanSearchConditionArray& conditions, int32_t position, const TKMRIndexDef& index,
                         const std::vector<TKMRExpression*>& expressions) {
  if (index.GetColumnCount() < 2) return;
  TKMRScanSearchCondition& condition = *conditions.Items(position);
  // Each success starts again from the first expression, since the next column may be named in one
  // already passed. With an index on A, B, C and the condition C = 3 AND A = 1 AND B = 2, the key
  // begins with A, the first round adds B, the second adds C and the third finds nothing. The loop
  // ends because every round but the last fills one more column.
  for (bool extended = true; extended;) {
    extended = false;
    for (TKMRExpression* e : expressions) {
      if (ExtendCondition(e, condition, index)) {
        extended = true;
        break;
      }
    }
  }
}

namespace {

// Runs action on each node whose value went into a chosen condition's key, provided its expression
// is itself recorded in the array. A negative or too large position means that no condition was
// chosen there. If both positions are the same, action runs twice on each node.
template <typename Action>
void ForChosenSources(TKMRScanSearchConditionArray& conditions, int32_t chosen1, int32_t chosen2, Action action) {
  std::vector<TKMRExpression*> expressions;
  for (int32_t i = 0; i < conditions.Count(); ++i)
    if (TKMRExpression* e = conditions.Items(i)->Expression) expressions.push_back(e);
  for (TKMRExpression* e : expressions) {
    for (int32_t chosen : {chosen1, chosen2}) {
      if (chosen < 0 || chosen >= conditions.Count()) continue;
      const TKMRScanSearchCondition* condition = conditions.Items(chosen);
      for (size_t k = 0; k < condition->SourceExpressions.size() && k < condition->SourceNodes.size(); ++k)
        if (condition->SourceExpressions[k] == e) action(e, condition->SourceNodes[k]);
    }
  }
}

}  // namespace

// The index range already enforces the comparisons whose values went into its key, so their nodes
// can be taken out of the expressions.
void DetachChosen(TKMRScanSearchConditionArray& conditions, int32_t chosen1, int32_t chosen2) {
  ForChosenSources(conditions, chosen1, chosen2, [](TKMRExpression* e, TKMRExprNode* node) { e->DetachNode(node); });
}

// Call it with the same positions and an unchanged array as for DetachChosen; otherwise it finds
// other nodes and the detached ones stay out of their expressions.
void ReattachChosen(TKMRScanSearchConditionArray& conditions, int32_t chosen1, int32_t chosen2) {
  ForChosenSources(conditions, chosen1, chosen2, [](TKMRExpression* e, TKMRExprNode* node) { e->ReattachNode(node); });
}
