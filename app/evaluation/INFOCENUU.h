// The school report's averages (NotasConjunto.h) over the sixth-year pupils with a point row, of
// the whole school or of one group, each set chosen by a statement over `alumnos` joined with
// `Puntuacion`: the pupils of a set presented its competence (mathematics `ma11`, science `ct11`,
// language both `lc11` and `le11`) and have no support measure "ACS" or "DLC". A pupil without a
// recorded measure (Null, as the spreadsheet import leaves it) counts, so that importing a class
// never drops it from the averages. A statement selects, of the point row, only the items of its
// set's competences (the rest of the row stays Null: the set's sums do not read it). Join A also
// selects the group; both read the same rows, so the marks read join B alone: one statement per
// set, whose sums give the competence marks and the global mark. For a group the parameter
// "pgrupo" holds its letter.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/evaluation/NotasConjunto.h"
#include "app/evaluation/SchoolReportStore.h"

namespace evaluation {

enum class MarkJoin { A, B };
enum class MarkSet { Mathematics, Science, Language };

// The statement's two lines: the join, then the set's condition (and the group's).
std::vector<std::string> MarkStatement(MarkJoin join, MarkSet set, bool forGroup);

// The sums of one set: its rows added into the set's part of SetSums (the others stay 0).
SetSums SetSumsOf(SchoolReportStore& store, MarkJoin join, MarkSet set, const std::optional<std::string>& grupo);

// The marks of the school (nullopt) or of a group: the competence marks, then the global mark.
SetMarks NotasCentro6(SchoolReportStore& store, const std::optional<std::string>& grupo);

}  // namespace evaluation
