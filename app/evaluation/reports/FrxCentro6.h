// The school report (FrxCentro6): the sixth-year averages of the whole school and of each of its
// groups as marks and bars against the grade scale (MarkBars.h), on two A4 portrait page designs.
//
// Page 1, over the single row of "frxDBcentro1" (CDScentro): the school's five competence marks
// (rows "CLGLOBAL", "CCLCOM", "CCLEXP", "CMAT", "CCT"), then its global mark (row
// "GLOBALCENTRO") and the global marks of the first eight groups (rows "G1" to "G8": caption
// "Resultados del Grupo " and the group's letter from global_k, mark nota_gk). The hook
// (MasterData1OnBeforePrint) draws the bars; a group row whose letter is empty prints white on
// white with no bar, and the grade lines of the global block ("GlobalLine5" ... "GlobalLine9")
// reach down to the last group shown: 0.7 x (k + 1) x kBarUnitsPerMark for group k, one row
// without groups.
// Page 2, one band per row of "frxDBCentrogrupo1" (CDScentrogrupo) in its order: the group's five
// marks under its letter (hook MasterData2OnBeforePrint); then a box for the observations.
// Both pages' headers carry the coat of arms ("frxDBescudo1") and the school's data, which come
// from the form's value handler FrxCentro6GetValue: [deno], [codi], [loca].
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/report/DataSet.h"
#include "platform/report/Report.h"

namespace evaluation::reports {

inline constexpr const char* kCentroRows = "frxDBcentro1";
inline constexpr const char* kCentroGrupoRows = "frxDBCentrogrupo1";

// What the school-report window keeps for the report while it is prepared.
struct FrxCentro6Values {
  std::string deno;  // the school's name
  std::string loca;  // its town
  std::string codi;  // its code
};

// "deno", "LOCA" and "codi", in any case; nothing for any other name.
std::optional<std::string> FrxCentro6GetValue(const FrxCentro6Values& values, std::string_view name);

// The report over the school's row, the groups' rows and the coat of arms; the data sets must
// outlive every preparation.
report::Report FrxCentro6(report::DataSet& schoolRow, report::DataSet& groupRows, report::DataSet& escudo,
                          report::ValueHandler values);

}  // namespace evaluation::reports
