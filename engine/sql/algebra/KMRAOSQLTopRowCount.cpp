/*
 * Passes its child's rows through in order, taking over the child's output columns and limiting it
 * to the rows the range needs.
 */
#include "engine/sql/algebra/KMRAOSQLTopRowCount.h"

TKMRAOSQLTopRowCount::TKMRAOSQLTopRowCount(std::unique_ptr<TKMRAO> child)
    : TKMRAO(std::move(child), nullptr, "", "") {
  Materialized = 0;
  TKMRAO& input = *Left;
  const int32_t outputs = input.FieldsPrepared != 0 && !input.Projection.empty()
                              ? static_cast<int32_t>(input.Projection.size())
                              : static_cast<int32_t>(input.Columns.size());
  Columns.reserve(static_cast<size_t>(outputs));
  Projection.reserve(static_cast<size_t>(outputs));
  for (int32_t i = 0; i < outputs; ++i) {
    const int32_t n = input.FieldsPrepared != 0 && !input.Projection.empty() ? input.Projection[static_cast<size_t>(i)] : i;
    TKMRFieldLink& column = AddChildColumn(input, n);
    column.DisplayName = input.Columns[static_cast<size_t>(n)].DisplayName;
    // Numbers here are this operator's own: an input projection of 4, 1 becomes columns 0, 1.
    if (column.Hidden == 0) Projection.push_back(i);
  }
  FieldsPrepared = input.FieldsPrepared;
}

void TKMRAOSQLTopRowCount::SetRowRange(int64_t start, int64_t count) {
  Range = TKMRRowRange(start, count);
  // The child counts from its first row: 5 rows from the 3rd need 7.
  Left->SetRowRange(1, Range.ForChild().RowLimit());
}
