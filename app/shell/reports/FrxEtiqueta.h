// The label sheets: four identification labels per pupil for the test booklets, printed from the
// label rows of the scratch table (norden, codigo, cie, curso, grupo, Prueba "1 de 4" to "4 de
// 4"), read through the data set "frxDBetique1". The template has two page designs printed one
// after the other, and each prints every row: each label comes out once on a sheet of 105 by 36
// mm cells with 4 mm top and bottom margins (band "ETI") and once on a sheet of 105 by 35 mm cells
// with the default 10 mm margins (band "MasterData1"); both in two 105 mm columns, so that on the
// second sheet the right column runs 10 mm past the paper's right edge, as designed. A label is one
// text block in bold 12-point Times New Roman, centred top to bottom, with a dotted hairline on
// its left, right and top sides.
#pragma once

#include "platform/report/DataSet.h"
#include "platform/report/Report.h"

namespace shell::reports {

inline constexpr const char* kEtiquetaRows = "frxDBetique1";

// The report over the label rows; the data set must outlive every preparation.
report::Report FrxEtiqueta(report::DataSet& labelRows);

}  // namespace shell::reports
