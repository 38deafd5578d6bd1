// The field writes of a save: for one pupil's sheet, the item fields of the answer row and of the
// point row with the text each gets, or Null. The sixth-year save writes a complete competence's
// answers and points and sets every field of an incomplete one to Null; the third-year save writes
// every field. A field the writes leave out keeps its value (a sixth-year list without a choice,
// which only an incomplete competence can hold). The rows' `numero` and `cie` are the caller's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/evaluation/Completeness.h"
#include "app/evaluation/SheetEntries.h"

namespace evaluation {

struct FieldWrite {
  std::string_view field;
  std::optional<std::string> text;  // nullopt: Null

  bool operator==(const FieldWrite&) const = default;
};

// Sixth year: the competences in the order CT, MA, LCC, LCE, each item in item order.
std::vector<FieldWrite> SixthYearAnswerWrites(const SheetEntries& sheet, const CompetenceStates& states);
std::vector<FieldWrite> SixthYearPointWrites(const SheetEntries& sheet, const CompetenceStates& states);

// Third year: every item, in the key's order.
std::vector<FieldWrite> ThirdYearAnswerWrites(const SheetEntries& sheet);
std::vector<FieldWrite> ThirdYearPointWrites(const SheetEntries& sheet);

}  // namespace evaluation
