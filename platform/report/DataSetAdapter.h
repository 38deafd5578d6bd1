// A dataset of the data-access framework as a report data set: First, Next and Eof move the
// dataset itself; a field's value is its text (Null gives ""; a BLOB field its bytes). A field the
// dataset does not have raises EReportError "Report field \"%s\" not found".
#pragma once

#include "platform/report/DataSet.h"

namespace db {
class TDataSet;
}

namespace report {

class DataSetAdapter : public DataSet {
 public:
  explicit DataSetAdapter(db::TDataSet& dataSet) : dataSet_(dataSet) {}

  void First() override;
  void Next() override;
  bool Eof() const override;
  std::string Value(std::string_view field) const override;

 private:
  db::TDataSet& dataSet_;
};

}  // namespace report
