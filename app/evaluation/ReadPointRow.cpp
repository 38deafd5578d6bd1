#include "app/evaluation/ReadPointRow.h"

#include "app/evaluation/AnswerKeys.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

namespace evaluation {

PointRow ReadPointRow(const db::TDataSet& row) {
  PointRow points;
  for (const KeyItem& item : SixthYearKey().items) {
    const db::TField& field = row.FieldByName(std::string(item.field));
    if (!field.IsNull()) points.SetText(item, field.AsString());
  }
  return points;
}

}  // namespace evaluation
