/*
 * Reduces a point row to one sum per competence, with IsPresented deciding which competences are
 * read at all.
 */
#include "app/evaluation/PointSums.h"

#include "platform/rtl/NumberText.h"

namespace evaluation {

long double PointValue(const std::optional<std::string>& text) {
  if (!text || text->empty()) return 0;
  return rtl::StrToFloat(*text, rtl::ProgramFormatSettings());
}

bool IsPresented(const PointRow& row, Competence competence) {
  const std::optional<std::string>& first = row.Text(CompetenceItems(competence).front());
  return first && !first->empty();
}

PointSums SumPoints(const PointRow& row) {
  // The empty braces start every competence as not presented with sum 0, which is what a skipped
  // one keeps.
  PointSums sums{};
  for (int c = 0; c < kCompetenceCount; ++c) {
    // Relies on the Competence values running from 0 without gaps, as they also index the sums.
    const Competence competence = static_cast<Competence>(c);
    if (!IsPresented(row, competence)) continue;
    sums[c].presented = true;
    for (const KeyItem& item : CompetenceItems(competence)) sums[c].sum += PointValue(row.Text(item));
  }
  return sums;
}

}  // namespace evaluation
