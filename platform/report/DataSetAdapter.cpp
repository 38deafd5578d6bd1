/*
 * Passes a report's row walk on to a dataset it only refers to, so the dataset must outlive the
 * adapter.
 */
#include "platform/report/DataSetAdapter.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/report/ReportError.h"

namespace report {

void DataSetAdapter::First() { dataSet_.First(); }

void DataSetAdapter::Next() { dataSet_.Next(); }

bool DataSetAdapter::Eof() const { return dataSet_.Eof(); }

std::string DataSetAdapter::Value(std::string_view field) const {
  db::TField* f = dataSet_.FindField(std::string(field));
  // Empty text here would look like a Null field.
  if (f == nullptr) throw EReportError("Report field \"" + std::string(field) + "\" not found");
  return f->AsString();
}

}  // namespace report
