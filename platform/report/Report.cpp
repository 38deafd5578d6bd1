/*
 * Finds a report's data set by name; the first match wins.
 */
#include "platform/report/Report.h"

namespace report {

DataSet* Report::FindDataSet(std::string_view name) const {
  for (const auto& [own, dataSet] : dataSets) {
    if (SameName(own, name)) return dataSet;
  }
  return nullptr;
}

}  // namespace report
