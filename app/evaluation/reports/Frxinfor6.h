// The pupil report (Frxinfor6): one A4 portrait page per sixth-year pupil for his family, with his
// name and CIE, the six marks as numbers and as bars against the grade scale, the teacher's
// observations, the place and date and room for the tutor's signature and the school's stamp.
//
// Rows: the data set "frxDBinfor61" (the scratch table through Qtemporal) with the fields alumno,
// sexo, cie, cl, clc, cle, cm, cct, cali (a mark with the decimal comma, or "---") and observa.
// The coat of arms: "frxDBescudo1" (Escudo.h). Values that are not rows come from the form's
// value handler, Frxinfor6GetValue: [CENTRO], [LOCALIDAD] and [fecha].
//
// Before each pupil's band the hook (MasterData1OnBeforePrint) sets the six bars (MarkBars.h,
// rows "CL", "CLC", "CLE", "CM", "CCT", "CALI") and, by sexo, the box "AlumnoL" ("Alumno" for
// "H", "Alumna" for "M", empty otherwise) and the variables [mysexoTT] (title), [mysexoAA]
// (the two "Nivel alcanzado por" lines) and [mysexoBB] (the tutor's line): "DEL ALUMNO", "el
// alumno", "del alumno"; "DE LA ALUMNA", "la alumna", "de la alumna"; or "DEL ALUMNO/A",
// "el/la alumno/a", "del alumno/a".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/report/DataSet.h"
#include "platform/report/Report.h"

namespace evaluation::reports {

inline constexpr const char* kInfor6Rows = "frxDBinfor61";

// What the class list keeps for the report while it is prepared.
struct Frxinfor6Values {
  std::string centro;     // the school's name (deno)
  std::string localidad;  // its town (loca)
  std::string fecha;      // the date line (ReportDateLine)
};

// "centro", "LOCALIDAD" and "fecha", in any case; nothing for any other name.
std::optional<std::string> Frxinfor6GetValue(const Frxinfor6Values& values, std::string_view name);

// The report over the pupils' rows and the coat of arms; the data sets must outlive every
// preparation.
report::Report Frxinfor6(report::DataSet& pupilRows, report::DataSet& escudo, report::ValueHandler values);

}  // namespace evaluation::reports
