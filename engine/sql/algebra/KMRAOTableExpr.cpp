#include "engine/sql/algebra/KMRAOTableExpr.h"

TKMRAOTableExpr::TKMRAOTableExpr(std::unique_ptr<TKMRAO> child) : TKMRAO(std::move(child), nullptr, "", "") {
  Materialized = 0;
  AddChildColumns(*Left);
}
