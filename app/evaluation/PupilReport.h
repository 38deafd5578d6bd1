// The pupil reports of the class list: one page per selected sixth-year pupil (Frxinfor6) with
// his six marks (NotasAlumno), his observation and the date line of the report date. The rows
// are written into `Temporal` (emptied first) in the order of the selection, one per pupil:
// `alumno`, `sexo`, `cie`, the marks as text ("---" for each when the pupil has no point row,
// whose observation is then not read) and `observa`; the report reads them through
// "select * from temporal order by curso,grupo,alumno" and `Temporal` is emptied again after it.
// For the third year each selected row only answers "En preparación" and nothing is printed.
// No selected row: "No hay alumnos seleccionados", nothing written.
#pragma once

#include <string>
#include <vector>

#include "app/shell/ReportTables.h"
#include "platform/data/DataSetTypes.h"
#include "platform/rtl/DateTime.h"

namespace evaluation {

// The course's list (Q6 for "6", Q3 for "3"), its selected rows and the report date.
void PrintPupilReports(shell::ReportTables& tables, db::TDataSet& list, const std::string& curso,
                       const std::vector<db::TBookmark>& selected, rtl::TDateTime date);

// The `Temporal` row of the sixth-year pupil current in `list` (Q6), whose `numero` is given.
void Grabardatos666(shell::ReportTables& tables, db::TDataSet& list, const std::string& numero);

}  // namespace evaluation
