// The sixth-year point row of the current row of a dataset that has item fields of the sixth-year
// answer key (the point table, or a query selecting some or all of its columns): each field's
// text, or Null; an item the dataset has no field for stays Null. The reader finds the fields
// once, when it is made on the open dataset, and then reads any number of rows.
#pragma once

#include <utility>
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
  // The item and its field, for each item the dataset has, in the key's item order.
  std::vector<std::pair<const KeyItem*, const db::TField*>> fields_;
};

// One row read.
PointRow ReadPointRow(const db::TDataSet& row);

}  // namespace evaluation
