// The group record sheet (template frxacta6): the official record of one sixth-year group on A4 landscape
// pages. The report title (first page) holds the coat of arms, the school's data, the head counts
// of the group by sex and support measure, the pupils not presented to one or more tests and the
// pupils who passed; the page header (every page) the column headings; one 18.9-unit line per row
// of "frxDBinfor61" (orden, alumno, medidas, cl, cm, cct, cali and their *_literal grade words);
// the report summary (after the last line) the notes, the date line and the signature blocks.
//
// Values that are not rows come from the form's value handler, frxacta6GetValue (Frxacta6Values).
// Every count is a full-width number: a group of 256 pupils counts 256.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/report/DataSet.h"
#include "platform/report/Report.h"

namespace evaluation::reports {

inline constexpr const char* kActa6Rows = "frxDBinfor61";

// What the class list keeps for the sheet while it is prepared.
struct Frxacta6Values {
  std::string grupo;                    // the group chosen for the sheet
  std::string deno, loca, provi, codi;  // the school's name, town, province and code
  std::string fecha;                    // the date line (ReportDateLine)
  // Listed pupils by measure and sex (H for "H", M for "M").
  unsigned HRE = 0, MRE = 0, HACS = 0, MACS = 0, HDLC = 0, MDLC = 0, HPA = 0, MPA = 0, HAA = 0, MAA = 0;
  // Pupils of the group with a CIE, by sex.
  unsigned TH = 0, TM = 0;
  // Pupils not presented to one or more tests, by measure and sex, and in all by sex.
  unsigned HNPRE = 0, MNPRE = 0, HNPACS = 0, MNPACS = 0, HNPDLC = 0, MNPDLC = 0, HNPPA = 0, MNPPA = 0, HNPAA = 0,
           MNPAA = 0;
  unsigned THNP = 0, TMNP = 0;
  // Pupils who passed the final mark, and of those the ones who passed each competence.
  unsigned caliCL = 0, caliCM = 0, caliCCT = 0, caliFinal = 0;
};

// The names, in any case: "grupo", "deno", "loca", "provi", "codi", "fecha"; "tuto" ("Fdo:" and
// 43 blanks, a line to sign on); each head count and its sums "TRE", "TACS", "TDLC", "TPA", "TAA",
// "TT", "TNPRE", "TNPACS", "TNPDLC", "TNPPA", "TNPAA", "TTNP" as a whole number, empty when 0;
// the pass counts "caliCL", "caliCM", "caliCCT", "caliFinal" as a whole number, "0" included.
// Nothing for any other name.
std::optional<std::string> frxacta6GetValue(const Frxacta6Values& values, std::string_view name);

// The sheet over the group's rows (pupils, then the filler lines) and the coat of arms; the data
// sets must outlive every preparation.
report::Report Frxacta6(report::DataSet& groupRows, report::DataSet& escudo, report::ValueHandler values);

}  // namespace evaluation::reports
