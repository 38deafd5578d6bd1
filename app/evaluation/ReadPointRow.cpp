/*
 * Turns a dataset's current row into a PointRow, looking the fields up once and reading through
 * the kept pointers.
 */
#include "app/evaluation/ReadPointRow.h"

#include "app/evaluation/AnswerKeys.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

namespace evaluation {

// The kept pointers refer to the key's items and the dataset's fields, so both must outlive the
// reader.
PointRowReader::PointRowReader(const db::TDataSet& rows) {
  for (const KeyItem& item : SixthYearKey().items)
    if (const db::TField* field = rows.FindField(std::string(item.field))) fields_.emplace_back(&item, field);
}

PointRow PointRowReader::Read() const {
  PointRow points;
  for (const auto& [item, field] : fields_)
    if (!field->IsNull()) points.SetText(*item, field->AsString());
  return points;
}

PointRow ReadPointRow(const db::TDataSet& row) { return PointRowReader(row).Read(); }

}  // namespace evaluation
