// The point sums of one pupil's row: per competence whether it was presented and the sum of its
// item points. A competence is presented when its first item field (ct11, ma11, lc11, le11) is
// neither Null nor empty; the save writes a competence whole or all Null, so no other field is
// looked at. Only a presented competence's fields are read; its sum is exact (points are 0, 0,5
// or 1, and every sum of halves is exact in long double).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/PointRow.h"

namespace evaluation {

struct CompetenceSum {
  bool presented = false;
  long double sum = 0;  // 0 when not presented
};

using PointSums = std::array<CompetenceSum, kCompetenceCount>;  // indexed by Competence

// A point text as a number: read with the program's decimal comma ("0,5" is one half); a Null or
// empty point counts 0. Raises rtl::EConvertError for a text that is no number.
long double PointValue(const std::optional<std::string>& text);

bool IsPresented(const PointRow& row, Competence competence);

PointSums SumPoints(const PointRow& row);

}  // namespace evaluation
