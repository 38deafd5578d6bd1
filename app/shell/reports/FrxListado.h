// The group lists: one list per group with each pupil's order number, name and CIE, printed from
// the group-list rows of the scratch table (norden, alumno, cie, curso, grupo, control) through
// the data set "frxDBListado". A4 portrait, 10 mm margins. The page header shows the course and
// group of the rows printed on its page over framed column headings; the data band
// "MasterData1" prints one 6 mm row of framed cells per pupil. Its hook sets the band's
// start-new-page flag on a group's last row (control "1"), so that the next group starts on a page
// of its own under its own header.
#pragma once

#include "platform/report/DataSet.h"
#include "platform/report/Report.h"

namespace shell::reports {

inline constexpr const char* kListadoRows = "frxDBListado";

// The report over the group-list rows; the data set must outlive every preparation.
report::Report FrxListado(report::DataSet& listRows);

}  // namespace shell::reports
