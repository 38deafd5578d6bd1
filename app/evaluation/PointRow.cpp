/*
 * Applies field writes to a row in their given order, so the last write to a field wins.
 */
#include "app/evaluation/PointRow.h"

#include <stdexcept>

namespace evaluation {

void PointRow::Apply(const std::vector<FieldWrite>& writes) {
  for (const FieldWrite& write : writes) {
    const KeyItem* item = SixthYearKey().FindField(write.field);
    // Writes ahead of the unknown field have already been applied.
    if (!item) throw std::invalid_argument("no sixth-year item field " + std::string(write.field));
    SetText(*item, write.text && !write.text->empty() ? write.text : std::nullopt);
  }
}

}  // namespace evaluation
