/*
 * Turns one pupil's sheet into the field writes of its answer row or point row. The public
 * functions pick the year's rule and pass a scorer, AnswerText or PointText, so both rows of a
 * save come from the same walk over the items.
 */
#include "app/evaluation/ResultWrites.h"

#include "app/evaluation/Scoring.h"

namespace evaluation {
namespace {

using Scorer = std::optional<std::string> (*)(const AnswerKey&, const KeyItem&, std::string_view);

// A nullopt from the scorer adds no write, which differs from a write whose text is nullopt: that
// one sets the field to Null.
void AddItems(std::vector<FieldWrite>& writes, const SheetEntries& sheet, std::span<const KeyItem> items,
              Scorer scorer) {
  for (const KeyItem& item : items)
    if (std::optional<std::string> text = scorer(sheet.Key(), item, sheet.Entry(item)))
      writes.push_back({item.field, std::move(text)});
}

std::vector<FieldWrite> SixthYearWrites(const SheetEntries& sheet, const CompetenceStates& states, Scorer scorer) {
  std::vector<FieldWrite> writes;
  for (int c = 0; c < kCompetenceCount; ++c) {
    std::span<const KeyItem> items = CompetenceItems(static_cast<Competence>(c));
    if (states[c] == Completeness::Complete) {
      AddItems(writes, sheet, items, scorer);
    } else {
      // Items that do hold an answer are set to Null too, so nothing saved earlier survives in a
      // competence that is now incomplete.
      for (const KeyItem& item : items) writes.push_back({item.field, std::nullopt});
    }
  }
  return writes;
}

std::vector<FieldWrite> ThirdYearWrites(const SheetEntries& sheet, Scorer scorer) {
  std::vector<FieldWrite> writes;
  AddItems(writes, sheet, sheet.Key().items, scorer);
  return writes;
}

}  // namespace

std::vector<FieldWrite> SixthYearAnswerWrites(const SheetEntries& sheet, const CompetenceStates& states) {
  return SixthYearWrites(sheet, states, &AnswerText);
}

std::vector<FieldWrite> SixthYearPointWrites(const SheetEntries& sheet, const CompetenceStates& states) {
  return SixthYearWrites(sheet, states, &PointText);
}

std::vector<FieldWrite> ThirdYearAnswerWrites(const SheetEntries& sheet) { return ThirdYearWrites(sheet, &AnswerText); }

std::vector<FieldWrite> ThirdYearPointWrites(const SheetEntries& sheet) { return ThirdYearWrites(sheet, &PointText); }

}  // namespace evaluation
