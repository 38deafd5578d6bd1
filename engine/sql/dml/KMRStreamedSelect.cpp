#include "engine/sql/dml/KMRStreamedSelect.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/algebra/KMRAO.h"
#include "engine/sql/algebra/KMRAOTable.h"
#include "engine/sql/algebra/KMRAOTableExpr.h"
#include "engine/sql/processor/KMRSQLQueryContext.h"
#include "engine/sql/processor/KMRSQLSelect.h"
#include "engine/sql/processor/KMRTableReference.h"
#include "engine/values/expressions/KMRExprNodeSubquery.h"
#include "engine/values/expressions/KMRExprNodeSystem.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/CaseMapping.h"

namespace {

// Whether the tree under node reads nothing but the row it is tested on and constants: no
// subquery (which may read the target) and no system value (LASTAUTOINC reads the target's
// counter, ROWNUM counts its evaluations).
bool ReadsRowOnly(const TKMRExprNode* node) {
  if (node == nullptr) return true;
  if (dynamic_cast<const TKMRExprNodeSubquery*>(node) != nullptr || dynamic_cast<const TKMRExprNodeSystem*>(node) != nullptr)
    return false;
  for (const auto& child : node->Children)
    if (!ReadsRowOnly(child.get())) return false;
  return true;
}

// The root streams its rows as its result table would hold them: a projection of the table
// operator alone that keeps every row passing its condition, in the table's order.
bool Streams(const TKMRAO& root) {
  const auto* projection = dynamic_cast<const TKMRAOTableExpr*>(&root);
  return projection != nullptr && dynamic_cast<const TKMRAOTable*>(root.Left.get()) != nullptr && !root.Right &&
         root.Distinct == 0 && root.Order.Empty() && !root.Range.Limited() && root.IntoTableName.empty();
}

}  // namespace

bool TKMRStreamedSelect::Suits(const TKMRSQLSelect& select, const std::string& targetTable) {
  if (select.TableRefs.size() != 1 || select.Distinct != 0 || select.TopCount >= 0 || !select.GroupBy.Items.empty() ||
      select.Having || !select.SortSpecs.empty() || !select.IntoTableName.empty() || select.InMemory != 0)
    return false;
  const TKMRTableReference& source = *select.TableRefs[0];
  if (source.Kind != TKMRTableReferenceKind::Table || !source.DatabaseFileName.empty() || source.InMemory != 0 ||
      rtl::AnsiSameText(source.TableName, targetTable))
    return false;
  for (const auto& item : select.SelectList)
    if (item->IsExpression != 0) return false;
  return !select.Where || ReadsRowOnly(select.Where->Root.get());
}

TKMRStreamedSelect::TKMRStreamedSelect(TKMRSQLSelect& select, TKMRSQLQueryContext& query) {
  std::unique_ptr<TKMRAO> root = select.BuildAlgebra(query, false, nullptr, nullptr, false);
  if (!Streams(*root)) return;
  // The result's fields: the projection's columns, else the visible ones in order.
  if (!root->Projection.empty()) {
    columns_ = root->Projection;
  } else {
    for (int32_t n = 0; n < static_cast<int32_t>(root->Columns.size()); ++n)
      if (root->Columns[static_cast<size_t>(n)].Hidden == 0) columns_.push_back(n);
  }
  // BLOB and memo values are read through the result's fields: such a SELECT is run as it is.
  for (int32_t n : columns_)
    if (IsBlobAdvancedType(root->GetFieldType(n))) return;
  TKMRSQLCursorCommand::LockTablesRead(*root);
  try {
    // Read by this object through its own iterator: the condition bound and handed to the
    // table's cursor, no result table made.
    root->Streamed = 1;
    root->Materialize(true, nullptr, nullptr);
  } catch (...) {
    root->UnlockTables();
    throw;
  }
  for (int32_t n : columns_) {
    const TKMRFieldLink& link = root->Columns[static_cast<size_t>(n)];
    const bool passedOn = !link.Expression && link.SourceDataset == nullptr && link.SourceOperator != nullptr;
    sources_.push_back(passedOn ? Source{link.SourceOperator, link.SourceColumn} : Source{root.get(), n});
  }
  root_ = std::move(root);
}

TKMRStreamedSelect::~TKMRStreamedSelect() {
  if (!root_) return;
  // A failure to release is not the destructor's caller's (Finish reports it on the normal path).
  try {
    root_->UnlockTables();
  } catch (...) {
  }
}

void TKMRStreamedSelect::First() { root_->First(); }

void TKMRStreamedSelect::Next() { root_->Next(); }

bool TKMRStreamedSelect::Eof() { return root_->Eof(); }

void TKMRStreamedSelect::Read(std::vector<TKMRVariant>& values) {
  for (size_t j = 0; j < sources_.size(); ++j) sources_[j].Operator->GetFieldValue(sources_[j].Column, values[j]);
}

void TKMRStreamedSelect::Finish() {
  if (!root_->UnlockTables()) RaiseKMR(20227, "Cannot unlock table");
}
