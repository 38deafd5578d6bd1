// The completeness check of a sixth-year competence before a save: "B" when every item of the
// competence holds an answer (a box whose trimmed text is not empty, a list with an entry chosen),
// "M" otherwise. A competence that is "M" is saved as Null in both rows. Also the question the
// save asks when one or more competences are incomplete.
#pragma once

#include <array>
#include <string>

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/SheetEntries.h"

namespace evaluation {

enum class Completeness : char { Complete = 'B', Incomplete = 'M' };

using CompetenceStates = std::array<Completeness, kCompetenceCount>;  // indexed by Competence

// The check of one competence (the sheet must be a sixth-year one).
Completeness CheckCompetence(const SheetEntries& sheet, Competence competence);

// The four checks, in the order CT, MA, LCC, LCE.
CompetenceStates CheckCompetences(const SheetEntries& sheet);

// The caption of the save's question box: "Grabar datos".
inline constexpr const char* kSaveQuestionCaption = "Grabar datos";

// The text of the save's question (Windows-1252): the line of each incomplete competence in the
// order CT, MA, LCC, LCE, then "¿Grabamos los datos?", lines separated by a carriage return
// alone. Empty when every competence is complete: no question is asked then.
std::string SaveQuestionText(const CompetenceStates& states);

}  // namespace evaluation
