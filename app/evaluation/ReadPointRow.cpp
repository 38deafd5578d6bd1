#include "app/evaluation/ReadPointRow.h"

#include "app/evaluation/AnswerKeys.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

namespace evaluation {

PointRowReader::PointRowReader(const db::TDataSet& rows) {
  for (const KeyItem& item : SixthYearKey().items) fields_.push_back(&rows.FieldByName(std::string(item.field)));
}

PointRow PointRowReader::Read() const {
  PointRow points;
  std::size_t k = 0;
  for (const KeyItem& item : SixthYearKey().items) {
    const db::TField& field = *fields_[k++];
    if (!field.IsNull()) points.SetText(item, field.AsString());
  }
  return points;
}

PointRow ReadPointRow(const db::TDataSet& row) { return PointRowReader(row).Read(); }

}  // namespace evaluation
