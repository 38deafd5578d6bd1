// Field references: binding to relational-algebra operators, evaluation, aliases. Binding to
// cursors and the reading of memo fields are in KMRExprNodeFieldCursor.cpp.
#include "engine/values/expressions/KMRExprNodeField.h"

#include <utility>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/expressions/KMRExprFastPath.h"
#include "engine/values/expressions/KMRExprSQLServices.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "platform/rtl/CaseMapping.h"

TKMRExprNodeField::TKMRExprNodeField(TKMRCursor* cursor, std::string_view tableName, std::string_view fieldName)
    : TKMRExprNode(eoNone, 1, 0), TableName(tableName), FieldName(fieldName) {
  // Without a cursor the node stays unbound, with FieldNo at -1, and has to be bound before it is
  // evaluated.
  if (cursor != nullptr) BindToCursor(cursor, nullptr, nullptr);
}

TKMRExprNodePtr TKMRExprNodeField::Clone() const {
  auto copy = std::make_unique<TKMRExprNodeField>(nullptr, TableName, FieldName);
  CloneInto(*copy);
  // The binding is borrowed, so the copy reads the same operator, cursor and buffer as its source
  // until it is bound anew.
  copy->Cursor = Cursor;
  copy->Operator = Operator;
  copy->RecordBuffer = RecordBuffer;
  copy->ColumnName = ColumnName;
  copy->FieldNo = FieldNo;
  copy->Offset = Offset;
  copy->DeclaredType = DeclaredType;
  copy->StorageType = StorageType;
  copy->Size = Size;
  copy->Precision = Precision;
  copy->IsOuter = IsOuter;
  copy->BindFlag = BindFlag;
  return copy;
}

// Resolves the names to a column of op and keeps that column's description. On failure the earlier
// description stays untouched; setting Operator is left to the caller.
bool TKMRExprNodeField::BindToOperator(TKMRExprAO* op) {
  if (op == nullptr) return false;
  TKMRFieldMatches columns = op->MatchFields(FieldName, TableName, BindFlag != 0, true, BindFlag == 0);
  // CanBindTo also counts hidden columns: a HAVING aggregate over a column the select list does
  // not show (HAVING MAX(x) > 4) binds to the grouping operator's hidden copy of that column.
  if (columns.Count < 1 && BindFlag != 0) columns = op->MatchFields(FieldName, TableName, false, true, false);
  // Several matches are accepted here and the first is taken; CanBindTo is where a name must match
  // once.
  if (columns.Count < 1) return false;
  FieldNo = columns.First;
  ColumnName = op->GetFieldName(FieldNo);
  Offset = 0;
  DeclaredType = op->GetFieldType(FieldNo);
  StorageType = AdvancedToBaseType(DeclaredType);
  Size = op->GetFieldSize(FieldNo);
  Precision = op->GetFieldPrecision(FieldNo);
  return true;
}

// Looks in op, then outerOp, then the cursor, and marks the reference outer for the last two. An
// operator counts only with exactly one match, so a name matching two of its columns falls through
// to the next place. IsOuter and BindFlag steer the later bind calls, so this check belongs before
// them.
bool TKMRExprNodeField::CanBindTo(TKMRExprAO* op, TKMRExprAO* outerOp, bool flag, TKMRCursor* cursor) {
  IsOuter = 0;
  auto matchesOnce = [&](TKMRExprAO* candidate) {
    if (candidate == nullptr) return false;
    return candidate->MatchFields(FieldName, TableName, false, flag, false).Count == 1;
  };
  bool found = matchesOnce(op);
  if (!found && matchesOnce(outerOp)) {
    found = true;
    IsOuter = 1;
  }
  if (!found && cursor != nullptr && FindInCursor(cursor) >= 0) {
    found = true;
    IsOuter = 1;
  }
  if (found) BindFlag = flag ? 1 : 0;
  return found;
}

void TKMRExprNodeField::BindToOperators(TKMRExprAO* op, TKMRExprAO* secondOp, TKMRCursor* outerCursor) {
  // GetValue prefers a record buffer to the operator, so an old buffer left here would hide the
  // new binding.
  Cursor = nullptr;
  RecordBuffer = nullptr;
  if (BindToOperator(op)) {
    Operator = op;
    return;
  }
  if (BindToOperator(secondOp)) {
    Operator = secondOp;
    return;
  }
  if (IsOuter != 0) {
    // For an outer reference BindToCursor searches its third argument and uses the first only for
    // the null check, hence the cursor is passed twice.
    BindToCursor(outerCursor, secondOp, outerCursor);
    return;
  }
  if (Operator == nullptr && Cursor == nullptr)
    RaiseKMR(30197, "Field '%s' not found", {TableName + "." + FieldName});
}

void TKMRExprNodeField::SetRecordBuffer(void* buffer, bool outer) {
  // A reference takes only the buffer of its own side, so the inner and outer buffers can be
  // handed to the whole tree one after the other.
  if ((IsOuter != 0) == outer) RecordBuffer = buffer;
}

TKMRVariant& TKMRExprNodeField::GetValue() {
  if (RecordBuffer == nullptr) {
    Value.Clear(StorageType);
    if (Operator == nullptr || FieldNo < 0) RaiseKMR(30196, "Dataset and AO not assigned");
    Operator->GetFieldValue(FieldNo, Value);
    return Value;
  }
  // The null bit is tested first, so the bytes of a NULL field are never borrowed.
  if (IsNullBit(FieldNo, RecordBuffer)) {
    Value.Clear(StorageType);
    return Value;
  }
  switch (StorageType) {
    case bftMemo: ReadMemo(false); break;
    case bftWideMemo: ReadMemo(true); break;
    // Value now points into the record buffer and changes with it; a caller that needs it beyond
    // the current record must copy it.
    default: BorrowBytes(Value, static_cast<uint8_t*>(RecordBuffer) + Offset, Size, StorageType); break;
  }
  return Value;
}

TKMRAdvancedFieldType TKMRExprNodeField::GetResultType() {
  TKMRAdvancedFieldType type = aftUnknown;
  if (Cursor != nullptr)
    type = DeclaredType;
  else if (Operator != nullptr)
    type = Operator->GetFieldType(FieldNo);
  if (type == aftUnknown) RaiseKMR(30284, "Cannot determine expression type");
  return type;
}

int32_t TKMRExprNodeField::GetResultSize() { return Size; }

// Replaces an alias by the column behind it: with SELECT t.price AS p, a reference p becomes price
// of t. Computed items have no such column and are skipped.
void TKMRExprNodeField::ApplySelectListAliases(const TKMRExprSelectItems& items) {
  for (TKMRExprSelectItem* item : items) {
    if (item == nullptr || item->IsComputed()) continue;
    if (!rtl::AnsiSameText(FieldName, item->GetAlias())) continue;
    if (!TableName.empty() && !rtl::AnsiSameText(TableName, item->GetTableName())) continue;
    FieldName = item->GetFieldName();
    TableName = item->GetTableName();
  }
}

bool TKMRExprNodeField::ReferencesOnlyFields(const std::vector<std::string>& upperNames) {
  // The list must already be in upper case, since only this node's name is converted; the table
  // name plays no part.
  const std::string name = rtl::AnsiUpperCase(FieldName);
  for (const std::string& n : upperNames)
    if (n == name) return true;
  return false;
}
