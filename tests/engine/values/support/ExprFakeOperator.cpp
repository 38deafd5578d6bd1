/*
 * Serves field lookups and row values to expression code from an in-memory column list. Column
 * numbers are zero-based indexes into Columns, and Row runs parallel to it, so an index found by
 * name also picks the value. After Columns is changed directly, SetRow has to rebuild Row before
 * values are read, because nothing else keeps the two in step.
 */
#include "tests/engine/values/support/ExprFakeOperator.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRIntegerArray.h"
#include "platform/rtl/CaseMapping.h"
#include "tests/engine/values/support/ExprTreeDump.h"

ExprFakeOperator::ExprFakeOperator(std::vector<ExprFakeColumn> columns) : Columns(std::move(columns)) {
  for (size_t i = 0; i < Columns.size(); ++i) Row.push_back(std::make_unique<TKMRVariant>());
}

void ExprFakeOperator::SetRow(const std::vector<std::string>& texts) {
  Row.clear();
  for (size_t i = 0; i < Columns.size(); ++i) {
    auto v = std::make_unique<TKMRVariant>(AdvancedToBaseType(Columns[i].Type));
    // A missing text is treated like "NULL": the value stays as constructed for the column's type.
    // With two columns, {"5"} sets the first and leaves the second untouched.
    if (i < texts.size() && texts[i] != "NULL") v->SetAsString(texts[i]);
    Row.push_back(std::move(v));
  }
}

int32_t ExprFakeOperator::FindFields(const std::string& fieldName, const std::string& tableName, bool, bool,
                                     TKMRIntegerArray& result, bool) {
  int32_t found = 0;
  for (size_t i = 0; i < Columns.size(); ++i) {
    const bool nameMatches =
        fieldName == "*" || rtl::AnsiSameText(fieldName, Columns[i].Name);
    const bool tableMatches =
        tableName.empty() || rtl::AnsiSameText(tableName, Columns[i].Table);
    if (nameMatches && tableMatches) {
      // Appends without clearing, so the returned count equals the length of result only when the
      // caller passes in an empty array.
      result.Append(static_cast<int32_t>(i));
      ++found;
    }
  }
  return found;
}

TKMRFieldMatches ExprFakeOperator::MatchFields(const std::string& fieldName, const std::string& tableName,
                                               bool excludeHidden, bool flag, bool secondFlag) {
  TKMRIntegerArray found;
  TKMRFieldMatches matches;
  matches.Count = FindFields(fieldName, tableName, excludeHidden, flag, found, secondFlag);
  // With columns t.a, t.b and u.a, field "a" and an empty table name find indexes 0 and 2, giving
  // Count 2, First 0 and Last 2. Without a match, First and Last keep their defaults.
  if (matches.Count > 0) {
    matches.First = found[0];
    matches.Last = found[matches.Count - 1];
  }
  return matches;
}

std::string ExprFakeOperator::GetFieldName(int32_t n) { return Columns.at(static_cast<size_t>(n)).Name; }

TKMRAdvancedFieldType ExprFakeOperator::GetFieldType(int32_t n) {
  if (n < 0 || static_cast<size_t>(n) >= Columns.size()) RaiseKMR(10376, "Invalid field number");
  return Columns[static_cast<size_t>(n)].Type;
}

int32_t ExprFakeOperator::GetFieldSize(int32_t n) {
  if (n < 0 || static_cast<size_t>(n) >= Columns.size()) RaiseKMR(10377, "Invalid field number");
  return Columns[static_cast<size_t>(n)].Size;
}

void ExprFakeOperator::GetFieldValue(int32_t n, TKMRVariant& value) {
  value.Assign(*Row.at(static_cast<size_t>(n)), false);
}

void ExprFakeOperator::AddCondition(std::unique_ptr<TKMRExpression> condition) {
  Conditions.push_back(std::move(condition));
}

std::vector<std::string> ExprFakeOperator::ConditionDumps() const {
  std::vector<std::string> dumps;
  for (const auto& c : Conditions) dumps.push_back(DumpExprTree(c->Root.get()));
  return dumps;
}
