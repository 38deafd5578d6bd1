// The sixth-year point row of the current row of a dataset that has every item field of the
// sixth-year answer key (the point table, or a query selecting its columns): each field's text,
// or Null.
#pragma once

#include "app/evaluation/PointRow.h"

namespace db {
class TDataSet;
}

namespace evaluation {

PointRow ReadPointRow(const db::TDataSet& row);

}  // namespace evaluation
