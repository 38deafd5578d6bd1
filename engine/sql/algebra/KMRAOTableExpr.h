// TKMRAOTableExpr: the projection operator: its input's columns and the computed columns of a
// select list, materialised into a result table. It reads its input once; without DISTINCT,
// ordering or row range (a TOP above counts the rows itself) it can be streamed into an operator
// above that reads it once too.
#pragma once

#include <memory>

#include "engine/sql/algebra/KMRAO.h"

class TKMRAOTableExpr : public TKMRAO {
 public:
  explicit TKMRAOTableExpr(std::unique_ptr<TKMRAO> child);
  bool StreamableUnder(const TKMRAO& parent) const override;

 protected:
  bool ReadsChildOnce() const override { return true; }
  void OwnFirst() override { Left->First(); }
  void OwnNext() override { Left->Next(); }
  bool OwnEof() override { return Left->Eof(); }
};
