// TKMRAOSQLTopRowCount: the operator of TOP n[, m]: the n rows from the m-th of its input, in the
// input's order. It alone skips the first m - 1 rows; its input is only limited to the
// n + m - 1 rows it can need.
#pragma once

#include <memory>

#include "engine/sql/algebra/KMRAO.h"

class TKMRAOSQLTopRowCount : public TKMRAO {
 public:
  explicit TKMRAOSQLTopRowCount(std::unique_ptr<TKMRAO> child);
  void SetRowRange(int64_t start, int64_t count) override;

 protected:
  bool ReadsChildOnce() const override { return true; }
  void OwnFirst() override { Left->First(); }
  void OwnNext() override { Left->Next(); }
  bool OwnEof() override { return Left->Eof(); }
};
