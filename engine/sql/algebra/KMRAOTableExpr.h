// TKMRAOTableExpr: the projection operator: its input's columns and the computed columns of a
// select list, materialised into a result table.
#pragma once

#include <memory>

#include "engine/sql/algebra/KMRAO.h"

class TKMRAOTableExpr : public TKMRAO {
 public:
  explicit TKMRAOTableExpr(std::unique_ptr<TKMRAO> child);

 protected:
  void OwnFirst() override { Left->First(); }
  void OwnNext() override { Left->Next(); }
  bool OwnEof() override { return Left->Eof(); }
};
