// PointRow: one pupil's row of the sixth-year point table as the marks read it: the text of each
// item field, or Null, in the order of the sixth-year answer key. A reader fills it field by field
// from the table; Apply puts a save's point writes into it as the table would take them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/ResultWrites.h"

namespace evaluation {

class PointRow {
 public:
  // Every field Null.
  PointRow() : texts_(SixthYearKey().items.size()) {}

  const std::optional<std::string>& Text(const KeyItem& item) const { return texts_[SixthYearKey().IndexOf(item)]; }
  void SetText(const KeyItem& item, std::optional<std::string> text) {
    texts_[SixthYearKey().IndexOf(item)] = std::move(text);
  }

  // Each write's field (found without regard to case) gets its text; an empty text is stored as
  // Null, as a text field stores it. Raises std::invalid_argument for a field of no sixth-year item.
  void Apply(const std::vector<FieldWrite>& writes);

 private:
  std::vector<std::optional<std::string>> texts_;
};

}  // namespace evaluation
