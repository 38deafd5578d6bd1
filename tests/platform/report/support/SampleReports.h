// Sample reports in the shape of the program's: a group list (page per group through the
// start-new-page flag), a pupil report (a page per pupil, bars set by the row hook, values from
// the value handler) and a landscape record sheet (title, header on every page, summary).
#pragma once

#include <string>

#include "platform/report/Report.h"
#include "tests/platform/report/support/MemoryDataSet.h"

namespace report::test {

// Rows: curso, grupo, norden, alumno, cie, control ("1" on a group's last pupil).
Report GroupList(MemoryDataSet& rows);
MemoryDataSet::Row ListRow(std::string curso, std::string grupo, std::string norden, std::string alumno,
                           std::string control);

// Rows: alumno, sexo, cie, cl, cm, cali (marks with a decimal comma, or "---"); a coat of arms
// picture in data set "frxDBescudo1", field "brel". Values CENTRO, LOCALIDAD and fecha come from
// the value handler. Bars "Bar1", "Bar2", "Bar3" for cl, cm, cali.
Report PupilReport(MemoryDataSet& pupils, MemoryDataSet& escudo);

// A4 landscape: rows with orden and alumno, a title, a header on every page and a summary.
Report RecordSheet(MemoryDataSet& rows);

// A small picture filled with one red (200, 30, 30), width x height pixels, in the format
// given ("PNG", "BMP", "JPEG").
std::string ImageBytes(int width, int height, const char* format = "PNG");

}  // namespace report::test
