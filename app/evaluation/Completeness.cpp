/*
 * Finds which competences of a sheet still lack answers and words the warning shown before a save.
 * CheckCompetences collects one result per competence, and SaveQuestionText turns them into text,
 * where an empty string tells the caller to save without asking.
 */
#include "app/evaluation/Completeness.h"

#include "app/evaluation/Scoring.h"

namespace evaluation {

Completeness CheckCompetence(const SheetEntries& sheet, Competence competence) {
  int unanswered = 0;
  for (const KeyItem& item : CompetenceItems(competence))
    if (!IsAnswered(sheet.Key(), item, sheet.Entry(item))) ++unanswered;
  return unanswered == 0 ? Completeness::Complete : Completeness::Incomplete;
}

CompetenceStates CheckCompetences(const SheetEntries& sheet) {
  CompetenceStates states{};
  for (int c = 0; c < kCompetenceCount; ++c) states[c] = CheckCompetence(sheet, static_cast<Competence>(c));
  return states;
}

std::string SaveQuestionText(const CompetenceStates& states) {
  // Indexed by Competence, so the lines must keep the enumerators' order.
  static const char* const kLines[kCompetenceCount] = {
      "Falta de corregir alguna pregunta de la competencia de ciencia y tecnolog\xED" "a",
      "Falta de corregir alguna pregunta de la competencia en matem\xE1tica",
      "Falta de corregir alguna pregunta de la competencia comunicaci\xF3n ling\xFC\xEDstica (COMUNICACI\xD3N)",
      "Falta de corregir alguna pregunta de la competencia comunicaci\xF3n ling\xFC\xEDstica (EXPRESI\xD3N)",
  };
  std::string text;
  for (int c = 0; c < kCompetenceCount; ++c) {
    if (states[c] != Completeness::Incomplete) continue;
    // The separator goes in front of every line but the first, so a single incomplete competence
    // gives its line, one return and the question.
    if (!text.empty()) text += '\r';
    text += kLines[c];
  }
  if (text.empty()) return text;
  return text + "\r\xBFGrabamos los datos?";
}

}  // namespace evaluation
