// The sixth-year point row of the current row of a dataset that has every item field of the
// sixth-year answer key (the point table, or a query selecting its columns): each field's text,
// or Null. The reader finds the fields once, when it is made on the open dataset, and then reads
// any number of rows.
#pragma once

#include <vector>

#include "app/evaluation/PointRow.h"

namespace db {
class TDataSet;
class TField;
}  // namespace db

namespace evaluation {

class PointRowReader {
 public:
  explicit PointRowReader(const db::TDataSet& rows);
  // The current row's point row.
  PointRow Read() const;

 private:
  std::vector<const db::TField*> fields_;  // in the key's item order
};

// One row read.
PointRow ReadPointRow(const db::TDataSet& row);

}  // namespace evaluation
