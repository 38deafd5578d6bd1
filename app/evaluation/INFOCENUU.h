// The school report's averages: the marks (NotasConjunto.h) of the school's sixth-year pupils and
// of one group's. A pupil counts when his support measure is neither "ACS" nor "DLC"; a pupil
// without a recorded measure (Null, as the spreadsheet import leaves it) counts too, so that
// importing a class never drops it from the averages.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "app/evaluation/NotasConjunto.h"
#include "app/evaluation/SchoolReportStore.h"

namespace evaluation {

bool CountsInAverages(const std::optional<std::string>& medidas);

// The marks over the counted pupils of the group given, or of the whole school for nullopt.
SetMarks NotasCentro6(std::span<const SixthYearPupil> pupils, const std::optional<std::string>& grupo);

}  // namespace evaluation
