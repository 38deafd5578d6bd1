/*
 * Passes its input's columns through unmaterialised, and refuses streaming under DISTINCT, an
 * ordering, or a range whose parent is not TKMRAOSQLTopRowCount.
 */
#include "engine/sql/algebra/KMRAOTableExpr.h"

#include "engine/sql/algebra/KMRAOSQLTopRowCount.h"

TKMRAOTableExpr::TKMRAOTableExpr(std::unique_ptr<TKMRAO> child) : TKMRAO(std::move(child), nullptr, "", "") {
  Materialized = 0;
  AddChildColumns(*Left);
}

bool TKMRAOTableExpr::StreamableUnder(const TKMRAO& parent) const {
  if (Distinct != 0 || !Order.Empty()) return false;
  return !Range.Limited() || dynamic_cast<const TKMRAOSQLTopRowCount*>(&parent) != nullptr;
}
