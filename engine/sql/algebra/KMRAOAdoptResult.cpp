// TKMRAO::AdoptChildResult: the copy an operator would make of its input's result table when it
// keeps every row of it, in its order, and computes nothing: a projection over a grouping, or
// TOP over an ordering that already kept no more rows than TOP gives. The input's table becomes
// the operator's result (deleted with it), shown through a projection of the operator's output
// columns under their display names, as a copy would show them.
#include <string>
#include <vector>

#include "engine/sql/algebra/KMRAO.h"
#include "engine/sql/algebra/KMROperandTable.h"
#include "engine/values/cursor/KMRCursor.h"

bool TKMRAO::AdoptChildResult() {
  TKMRAO& child = *Left;
  if (Right || child.Materialized == 0 || child.Streamed != 0 || child.IsBaseTable != 0 || !child.ResultTable ||
      !child.ResultTable->Temporary() || child.WritesIntoTarget())
    return false;
  if ((Condition && !Condition->IsEmpty()) || Distinct != 0 || !Order.Empty() || !IntoTableName.empty()) return false;
  if (Range.Limited()) {
    // Only a range from the first row that the input's rows already fit in.
    if (Range.StartRow() > 1 || child.ResultTable->RecordCount() > Range.RowLimit()) return false;
  }
  // Each column reads a stored column of the input as it is.
  std::vector<int32_t> fieldOf(Columns.size(), -1);
  for (size_t i = 0; i < Columns.size(); ++i) {
    const TKMRFieldLink& c = Columns[i];
    if (c.Expression || c.SourceOperator != &child || c.SourceColumn < 0 ||
        c.SourceColumn >= static_cast<int32_t>(child.Columns.size()))
      return false;
    const TKMRFieldLink& source = child.Columns[static_cast<size_t>(c.SourceColumn)];
    if (source.SourceDataset != child.ResultTable.get()) return false;
    if (c.Hidden == 0) {
      if (source.SourceColumn < 0 || c.FieldType != source.FieldType || c.Size != source.Size) return false;
      fieldOf[i] = source.SourceColumn;
    }
  }
  std::vector<int32_t> shown = Projection;
  if (shown.empty())
    for (int32_t n = 0; n < static_cast<int32_t>(Columns.size()); ++n)
      if (Columns[static_cast<size_t>(n)].Hidden == 0) shown.push_back(n);
  std::vector<std::string> names, displayNames;
  const TKMRFieldDefs& fields = child.ResultTable->Cursor()->FieldDefs;
  for (int32_t n : shown) {
    const int32_t field = fieldOf[static_cast<size_t>(n)];
    // A hidden column shown: the copy raises that (10312).
    if (field < 0 || field >= fields.Count()) return false;
    const TKMRFieldLink& c = Columns[static_cast<size_t>(n)];
    names.push_back(fields.GetItem(field)->Name);
    displayNames.push_back(c.DisplayName.empty() ? c.Name : c.DisplayName);
  }
  if (names.empty()) return false;
  ResultTable = std::move(child.ResultTable);
  ResultTable->SetProjection(names, displayNames);
  ReadFromResultTable(&fieldOf);
  ResultTable->First();
  return true;
}
