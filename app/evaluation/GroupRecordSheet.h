// The record sheet of one sixth-year group (Frxacta6), always for the course "6": the group's
// pupils in alphabetical order (`orden` 1, 2, ...), each with his marks CL, CM, CCT and CALI and
// their grade words ("---" and "------" without a point row), padded with numbered empty lines up
// to 30; the head counts by sex and support measure, the pupils not presented to one or more
// tests, and the pupils who passed (a competence counts only for pupils who passed the final mark
// too). The rows are written into `Temporal` (emptied first) and stay there after the report,
// until the next printout empties the table. Every count is full width.
// No group chosen: "Falta el grupo", nothing written.
#pragma once

#include <string>

#include "app/evaluation/reports/Frxacta6.h"
#include "app/shell/ReportTables.h"
#include "platform/rtl/DateTime.h"

namespace evaluation {

void PrintRecordSheet(shell::ReportTables& tables, const std::string& grupo, rtl::TDateTime date);

// The parts of the sheet, each adding to the counts in `values`.
// The group's pupils, their marks and the filler lines, into `Temporal` (open).
void Acta_Grabar_alumnos(shell::ReportTables& tables, const std::string& curso, const std::string& grupo,
                         reports::Frxacta6Values& values);
// Head counts by sex and the pupils not presented.
void Acta_calcular_NO_presentados(shell::ReportTables& tables, const std::string& curso, const std::string& grupo,
                                  reports::Frxacta6Values& values);

}  // namespace evaluation
