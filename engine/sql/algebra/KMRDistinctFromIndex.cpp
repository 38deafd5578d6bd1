#include "engine/sql/algebra/KMRDistinctFromIndex.h"

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/sql/algebra/KMRAOTable.h"
#include "engine/sql/algebra/KMRAOTableExpr.h"
#include "engine/sql/algebra/KMRSameName.h"
#include "engine/values/expressions/KMRExprNodeConst.h"
#include "engine/values/expressions/KMRExprNodeField.h"
#include "engine/values/expressions/KMRExprNodeSubquery.h"
#include "engine/values/expressions/KMRExprNodeSystem.h"
#include "engine/values/expressions/KMRExpression.h"
#include "platform/rtl/CaseMapping.h"

namespace {

// The physical field of the table operator's column named name (case-insensitive); -1 if none.
int32_t TableFieldNamed(const TKMRAOTable& table, const std::string& name) {
  for (const TKMRFieldLink& column : table.Columns)
    if (SameName(column.Name, name)) return column.SourceColumn;
  return -1;
}

// Adds the physical fields node reads to fields; false when node reads anything but the table's
// own fields and constants the same on every row.
bool ReadsOnlyFields(const TKMRExprNode* node, const TKMRAOTable& table, std::vector<int32_t>& fields) {
  if (node == nullptr) return true;
  if (node->Op == eoRand || node->Op == eoCurrentTimestamp || node->Op == eoCurrentDate || node->Op == eoCurrentTime)
    return false;
  // Field references and subqueries carry no operator code, system values eoRowNum or
  // eoLastAutoInc: an inner node with another code (a comparison, AND, ...) is none of them.
  // Field references, subqueries and constants are told by their exact classes, the rarer
  // system values by a cast.
  if (node->ChildCount() == 0 || node->Op == eoNone || node->Op == eoRowNum || node->Op == eoLastAutoInc) {
    if (IsFieldNode(node)) {
      const auto* field = static_cast<const TKMRExprNodeField*>(node);
      if (field->IsOuter != 0 || field->RecordBuffer != nullptr) return false;
      const int32_t f = TableFieldNamed(table, field->FieldName);
      if (f < 0) return false;
      fields.push_back(f);
      return true;
    }
    if (IsSubqueryNode(node)) return false;
    if (typeid(*node) != typeid(TKMRExprNodeConst) && dynamic_cast<const TKMRExprNodeSystem*>(node) != nullptr) return false;
  }
  for (size_t i = 0; i < node->ChildCount(); ++i)
    if (!ReadsOnlyFields(node->Child(i), table, fields)) return false;
  return true;
}

bool ConditionReadsOnlyFields(const std::unique_ptr<TKMRExpression>& condition, const TKMRAOTable& table,
                              std::vector<int32_t>& fields) {
  if (!condition || !condition->Root) return true;
  return !condition->Root->HasAggregates() && ReadsOnlyFields(condition->Root.get(), table, fields);
}

}  // namespace

void ReadDistinctFromIndex(TKMRAO& root) {
  if (dynamic_cast<TKMRAOTableExpr*>(&root) == nullptr || root.Distinct == 0 || root.Right || root.IsGrouping != 0 ||
      root.Projection.empty() || root.Order.Empty())
    return;
  auto* table = dynamic_cast<TKMRAOTable*>(root.Left.get());
  if (table == nullptr || table->Live != 0 || table->Right || table->Left) return;
  // The selected fields and then the condition's (a few): room for them at once.
  std::vector<int32_t> fields;
  fields.reserve(root.Projection.size() + 8);
  std::vector<std::string> projected;
  projected.reserve(root.Projection.size());
  for (int32_t n : root.Projection) {
    const TKMRFieldLink& column = root.Columns[static_cast<size_t>(n)];
    if (column.Expression || column.SourceOperator != table || column.SourceColumn < 0 ||
        column.SourceColumn >= static_cast<int32_t>(table->Columns.size()))
      return;
    const TKMRFieldLink& source = table->Columns[static_cast<size_t>(column.SourceColumn)];
    if (source.Expression || source.SourceColumn < 0) return;
    fields.push_back(source.SourceColumn);
    projected.push_back(rtl::AnsiUpperCase(column.Name));
  }
  // Every selected field ordered case-sensitively, and only those: no two result rows tie.
  for (size_t i = 0; i < root.Order.Fields.size(); ++i)
    if (root.Order.Cases[i] != "CASE" ||
        std::find(projected.begin(), projected.end(), root.Order.Fields[i]) == projected.end())
      return;
  for (const std::string& name : projected)
    if (std::find(root.Order.Fields.begin(), root.Order.Fields.end(), name) == root.Order.Fields.end()) return;
  // The ordering as physical fields, when it is ascending throughout: rows read in it need no sort.
  std::vector<int32_t> ordered;
  for (size_t i = 0; i < root.Order.Fields.size(); ++i) {
    if (root.Order.Directions[i] != "ASC") {
      ordered.clear();
      break;
    }
    const auto at = std::find(projected.begin(), projected.end(), root.Order.Fields[i]) - projected.begin();
    ordered.push_back(fields[static_cast<size_t>(at)]);
  }
  if (!ConditionReadsOnlyFields(root.Condition, *table, fields) ||
      !ConditionReadsOnlyFields(table->Condition, *table, fields))
    return;
  table->ReadOneRowPerKey(std::move(fields), std::move(ordered));
}
