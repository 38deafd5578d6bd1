/*
 * Looks up a field in the current row, with an error once the rows have run out.
 */
#include "tests/platform/report/support/MemoryDataSet.h"

#include "platform/report/Objects.h"
#include "platform/report/ReportError.h"

namespace report::test {

std::string MemoryDataSet::Value(std::string_view field) const {
  if (Eof()) throw EReportError("No current row");
  // The map's own find compares case exactly, so the names are compared one by one.
  for (const auto& [name, value] : rows_[current_]) {
    if (SameName(name, field)) return value;
  }
  throw EReportError("Field \"" + std::string(field) + "\" not found");
}

}  // namespace report::test
