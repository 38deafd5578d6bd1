/*
 * Composes a landscape record of a group's results: a title band with the school's data and two
 * tables of counts, a column heading, one row per pupil, and a closing band with notes and
 * signatures. The cells hold placeholders, not values. Those made by Field read the current
 * pupil's row, while bare ones such as [TH] or [fecha] go to the value handler, for which
 * frxacta6GetValue looks the name up in the counters and texts of Frxacta6Values. A new bare
 * placeholder therefore needs both a box here and an entry in that lookup.
 */
#include "app/evaluation/reports/Frxacta6.h"

#include <tuple>
#include <utility>

#include "app/evaluation/reports/Escudo.h"
#include "app/shell/reports/Boxes.h"
#include "platform/report/Context.h"

namespace evaluation::reports {
namespace {

using namespace shell::reports;

std::string Field(std::string_view name) { return FieldRef(kActa6Rows, name); }

// A framed, centred cell.
report::TextBox Cell(std::string name, report::Rect rect, std::string text, double size) {
  return Middle(Centred(Framed(Box(std::move(name), rect, std::move(text), size))));
}

// The head-count table: a row per measure, the counts by sex and their total for the listed
// pupils and for the pupils not presented.
void AddHeadCounts(report::Band& band) {
  // Left edges of seven columns: the first holds the row captions, the other six the counts, hence
  // kColumns[c + 1] for count c. The two upper headings span three columns each: 86.9 + 181.4 =
  // 268.3, where the second group of columns starts.
  constexpr double kColumns[] = {26.5, 86.9, 147.4, 207.9, 268.3, 328.8, 389.3};
  constexpr double kWidth = 60.5, kHeight = 18.9, kSize = 11;
  auto& o = band.objects;
  o.push_back(Cell("Matriculado", {86.9, 181.4, 181.4, 34}, "ALUMNADO MATRICULADO", kSize));
  o.push_back(Cell("NoPresentado", {268.3, 181.4, 181.4, 34}, "ALUMNADO NO PRESENTADO\r\nA UNA O M\xC1S PRUEBAS", kSize));
  const char* headings[] = {"Hombres", "Mujeres", "Total", "Hombres", "Mujeres", "Total"};
  for (int c = 0; c < 6; ++c) {
    o.push_back(Cell(std::string("Cabecera") + std::to_string(c + 1), {kColumns[c + 1], 215.4, kWidth, kHeight},
                     headings[c], kSize));
  }
  // The values are counter names in the order of the headings: men, women and total of those
  // enrolled, then the same three for those not presented. Each name serves as the cell's object
  // name and, in brackets, as its placeholder, so it must also stand in kCounts.
  struct Row {
    const char* caption;
    const char* values[6];
  };
  const Row rows[] = {
      {"N\xBA TOTAL", {"TH", "TM", "TT", "THNP", "TMNP", "TTNP"}},
      {"RE", {"HRE", "MRE", "TRE", "HNPRE", "MNPRE", "TNPRE"}},
      {"ACS", {"HACS", "MACS", "TACS", "HNPACS", "MNPACS", "TNPACS"}},
      {"PA", {"HPA", "MPA", "TPA", "HNPPA", "MNPPA", "TNPPA"}},
      {"DLC", {"HDLC", "MDLC", "TDLC", "HNPDLC", "MNPDLC", "TNPDLC"}},
      {"AA", {"HAA", "MAA", "TAA", "HNPAA", "MNPAA", "TNPAA"}},
  };
  // The first row starts right under the headings, at 215.4 + 18.9. Six rows of 18.9 end at 347.7,
  // just inside the band's height of 351.5; one more row would need a taller band.
  double top = 234.3;
  for (const Row& row : rows) {
    // The caption cell is named after the row's total, for example "FilaTRE" for the RE row.
    o.push_back(Cell(std::string("Fila") + row.values[2], {kColumns[0], top, kWidth, kHeight}, row.caption, kSize));
    for (int c = 0; c < 6; ++c) {
      o.push_back(Cell(row.values[c], {kColumns[c + 1], top, kWidth, kHeight}, std::string("[") + row.values[c] + "]",
                       kSize));
    }
    top += kHeight;
  }
}

// The pupils who passed: a caption and a count per competence and for the final mark.
void AddPassCounts(report::Band& band) {
  // The heading ends at 200.3 + 34 = 234.3, level with the first row of the head counts beside it.
  // Its width of 355.3 is that of the two columns below, 257.0 for the caption and 98.3 for the
  // count.
  auto& o = band.objects;
  o.push_back(Cell("Positiva", {491.3, 200.3, 355.3, 34}, "ALUMNADO PRESENTADO CON CALIFICACI\xD3N POSITIVA", 11));
  // The word "tecnolog\xED" "a" is written as two literals because the final "a" is a hex digit
  // and would otherwise be read as part of the escape. Other texts in these bands are split for
  // the same reason.
  const std::pair<const char*, const char*> rows[] = {
      {"Competencia en comunicaci\xF3n ling\xFC\xED" "stica", "caliCL"},
      {"Competencia matem\xE1tica", "caliCM"},
      {"Competencia en ciencia y tecnolog\xED" "a", "caliCCT"},
      {"Calificaci\xF3n final", "caliFinal"},
  };
  double top = 234.3;
  for (const auto& [caption, value] : rows) {
    o.push_back(Middle(Framed(Box(std::string("Nombre") + value, {491.3, top, 257.0, 22.7}, caption, 11))));
    o.push_back(Cell(value, {748.3, top, 98.3, 22.7}, std::string("[") + value + "]", 11));
    top += 22.7;
  }
}

report::Band ReportTitle(const report::DataSet& escudo) {
  report::Band title{.name = "ReportTitle1", .kind = report::BandKind::ReportTitle, .height = 351.5};
  auto& o = title.objects;
  o.push_back(EscudoPicture({0, 0, 170.1, 76.3}));
  o.push_back(OneLine(Centred(Box("Acta", {226.8, 83.1, 589.6, 18.9}, "ACTA DE LA EVALUACI\xD3N FINAL QUORVELIZADA", 15))));
  o.push_back(OneLine(Box("Sexto", {3.8, 102.0, 257.0, 18.9}, "Sexto curso de Educaci\xF3n Primaria", 15)));
  o.push_back(OneLine(Box("Grupo", {831.5, 102.0, 124.7, 18.9}, "Grupo: [grupo]", 15)));
  // The academic year is literal text in the layout; the other four boxes take their second line
  // from the value handler. Each box starts at the right edge of the one before: 7.6 + 109.6 =
  // 117.2, and so on up to 944.9.
  const std::tuple<const char*, double, double, const char*> school[] = {
      {"Anno", 7.6, 109.6, "A\xF1o acad\xE9mico\r\n2015/2016"},
      {"Centro", 117.2, 419.5, "Centro\r\n[deno]"},
      {"Codigo", 536.7, 105.8, "C\xF3" "digo de centro\r\n[codi]"},
      {"Localidad", 642.5, 302.4, "Localidad\r\n[loca]"},
      {"Provincia", 944.9, 90.7, "Provincia\r\n[provi]"},
  };
  for (const auto& [name, left, width, text] : school) o.push_back(Cell(name, {left, 136.1, width, 34}, text, 12));
  AddHeadCounts(title);
  AddPassCounts(title);
  // The data set is held by reference and checked for a row when the band prints, so it has to
  // live as long as the report is being prepared.
  title.beforePrint = [&escudo](report::Context&, report::Band& band) {
    // ReportTitle1OnBeforePrint
    ShowEscudo(band.Get<report::Picture>("Escudo"), escudo);
  };
  return title;
}

// The heading has two levels, 30.2 and 18.9 high. The boxes for the measures and the final mark
// have no lower part and span both, 49.1 in all. Everything ends at 71.8, the band's height, which
// lets the pupils' rows join on without a gap.
report::Band PageHeader() {
  report::Band header{.name = "PageHeader1", .kind = report::BandKind::PageHeader, .height = 71.8};
  auto& o = header.objects;
  o.push_back(Filled(Cell("Calificaciones", {15.1, 3.8, 1016.7, 18.9},
                          "CALIFICACIONES OBTENIDAS POR EL ALUMNADO EN LAS DIFERENTES COMPETENCIAS Y CALIFICACI\xD3N FINAL",
                          12),
                     0xF0F0F0));
  o.push_back(Cell("Relacion", {15.1, 22.7, 362.8, 30.2}, "Relaci\xF3n alfab\xE9tica del alumnado", 12));
  // Refers the reader to note (2) in the closing band, which explains the abbreviations that may
  // stand in this column.
  o.push_back(Regular(Cell("Medidas", {378.0, 22.7, 34.0, 49.1}, "(2)", 11)));
  o.push_back(Cell("CompetenciaCL", {412.0, 22.7, 155.0, 30.2}, "Competencia en\r\ncomunicaci\xF3n ling\xFC\xED" "stica", 11));
  o.push_back(Cell("CompetenciaCM", {566.9, 22.7, 155.0, 30.2}, "Competencia\r\nmatem\xE1tica", 11));
  o.push_back(Cell("CompetenciaCCT", {721.9, 22.7, 155.0, 30.2}, "Competencia en\r\nciencia y tecnolog\xED" "a", 11));
  o.push_back(Cell("CalificacionFinal", {876.9, 22.7, 155.0, 49.1}, "Calificaci\xF3n final", 11));
  o.push_back(Regular(Cell("N", {15.1, 52.9, 22.7, 18.9}, "N\xBA", 11)));
  o.push_back(Regular(Cell("Apellidos", {37.8, 52.9, 340.2, 18.9}, "Apellidos y Nombre", 11)));
  for (double left : {412.0, 566.9, 721.9}) {
    o.push_back(Cell("Calificacion", {left, 52.9, 155.0, 18.9}, "Calificaci\xF3n", 11));
  }
  return header;
}

// One row per pupil. The left edges and widths repeat those of PageHeader, so a column moved in
// one band must be moved in the other too.
report::Band MasterData() {
  report::Band data{.name = "MasterData1", .kind = report::BandKind::MasterData, .height = 18.9, .dataSet = kActa6Rows};
  auto& o = data.objects;
  o.push_back(Regular(Cell("Orden", {15.1, 0, 22.7, 18.9}, Field("orden"), 11)));
  // The name is aligned to the left, unlike the other cells, and does not wrap: the row has the
  // height of a single line, so a second one would have no room.
  report::TextBox alumno = Regular(Middle(Framed(Box("Alumno", {37.8, 0, 340.2, 18.9}, Field("alumno"), 11))));
  alumno.wordWrap = false;
  o.push_back(alumno);
  o.push_back(Regular(Cell("Medida", {378.0, 0, 34.0, 18.9}, Field("medidas"), 11)));
  // Each mark's column of 155.0 is divided into 109.6 for the mark in words and 45.4 for the
  // number. The field names come in pairs, so "cl" yields "cl_literal" for the first cell and "cl"
  // for the second.
  const std::tuple<const char*, const char*, double> marks[] = {
      {"CL", "cl", 412.0}, {"CM", "cm", 566.9}, {"CCT", "cct", 721.9}, {"CALI", "cali", 876.9}};
  for (const auto& [id, field, left] : marks) {
    o.push_back(Cell(std::string(id) + "_literal", {left, 0, 109.6, 18.9}, Field(std::string(field) + "_literal"),
                     11));
    o.push_back(Cell(id, {left + 109.6, 0, 45.4, 18.9}, Field(field), 11));
  }
  return data;
}

report::Band ReportSummary() {
  report::Band summary{.name = "ReportSummary1", .kind = report::BandKind::ReportSummary, .height = 306.1};
  auto& o = summary.objects;
  o.push_back(Regular(Box("Nota1", {18.9, 0, 18.9, 30.2}, "(1)", 11)));
  o.push_back(Regular(Box("Texto1", {37.8, 0, 997.8, 30.2},
                          "Las calificaciones se expresar\xE1n en los niveles: IN - SU -BI - NT -SB, acompa\xF1" "adas de "
                          "su equivalente num\xE9rico, con un decimal en las diferentes competencia  y con un n\xFAmero "
                          "entero en la calificaci\xF3n final.",
                          11)));
  o.push_back(Regular(Box("Nota2", {18.9, 30.2, 18.9, 30.2}, "(2)", 11)));
  o.push_back(Regular(Box("Texto2", {37.8, 30.2, 997.8, 30.2},
                          "En la columna (2), se consignar\xE1, cuando proceda, RE( Refuerzo educativo), ACS (Adaptaci\xF3n "
                          "Curricular significativa), PA (Programa de Ampliaci\xF3n), DLC (Desconocimiento de la Lengua "
                          "Castellana) o AA (Adaptaci\xF3n de acceso)",
                          11)));
  o.push_back(Regular(Centred(Box("Fecha", {113.4, 75.6, 831.5, 22.7}, "[fecha]", 15))));
  o.push_back(Regular(Centred(Box("Sello", {427.1, 113.4, 75.6, 49.1}, "Sello\r\ndel\r\ncentro", 11))));
  // Four blocks of equal width side by side, each with a caption and, further down, a line to sign
  // on. The counter n numbers their boxes from 1 ("Firma1", "Tuto1"), so the order here sets the
  // names.
  const std::pair<double, const char*> signatures[] = {
      {3.8, "V\xBA B\xBA\r\nEl/La  Director/a o titula del centro"},
      {260.8, "EI/La Profesor/a corrector/a de las\r\npruebas en Lengua Castellana"},
      {521.6, "EI/La Profesor/a corrector/a de la\r\nprueba de matem\xE1ticas"},
      {782.4, "EI/La Profesor/a corrector/a de la\r\nprueba de Ciencia y Tecnolog\xED" "a"},
  };
  int n = 0;
  for (const auto& [left, caption] : signatures) {
    ++n;
    o.push_back(Regular(Centred(Box("Firma" + std::to_string(n), {left, 189.0, 257.0, 37.8}, caption, 13))));
    // All four lines use the same placeholder and so print the same text. That text is mostly
    // spaces, and without wrapping it stays on one line.
    report::TextBox line = Regular(Centred(Box("Tuto" + std::to_string(n), {left, 268.3, 257.0, 22.7}, "[tuto]", 13)));
    line.wordWrap = false;
    o.push_back(line);
  }
  return summary;
}

// The counters the handler gives by name, with the sums it adds.
struct Count {
  // Pointers to members let the table be constant and independent of any one Frxacta6Values; the
  // lookup applies them to the object it is given.
  const char* name;
  unsigned Frxacta6Values::*first;
  unsigned Frxacta6Values::*second;  // null: the first alone
};

// Totals by sex are not stored but added on request, so TRE cannot disagree with HRE and MRE. TH,
// TM, THNP and TMNP, however, are counters of their own and not sums of the rows below them. Names
// must stay distinct even when case is ignored, because the first match wins.
constexpr Count kCounts[] = {
    {"HRE", &Frxacta6Values::HRE, nullptr},        {"MRE", &Frxacta6Values::MRE, nullptr},
    {"HACS", &Frxacta6Values::HACS, nullptr},      {"MACS", &Frxacta6Values::MACS, nullptr},
    {"HDLC", &Frxacta6Values::HDLC, nullptr},      {"MDLC", &Frxacta6Values::MDLC, nullptr},
    {"HPA", &Frxacta6Values::HPA, nullptr},        {"MPA", &Frxacta6Values::MPA, nullptr},
    {"HAA", &Frxacta6Values::HAA, nullptr},        {"MAA", &Frxacta6Values::MAA, nullptr},
    {"TH", &Frxacta6Values::TH, nullptr},          {"TM", &Frxacta6Values::TM, nullptr},
    {"HNPRE", &Frxacta6Values::HNPRE, nullptr},    {"MNPRE", &Frxacta6Values::MNPRE, nullptr},
    {"HNPACS", &Frxacta6Values::HNPACS, nullptr},  {"MNPACS", &Frxacta6Values::MNPACS, nullptr},
    {"HNPDLC", &Frxacta6Values::HNPDLC, nullptr},  {"MNPDLC", &Frxacta6Values::MNPDLC, nullptr},
    {"HNPPA", &Frxacta6Values::HNPPA, nullptr},    {"MNPPA", &Frxacta6Values::MNPPA, nullptr},
    {"HNPAA", &Frxacta6Values::HNPAA, nullptr},    {"MNPAA", &Frxacta6Values::MNPAA, nullptr},
    {"THNP", &Frxacta6Values::THNP, nullptr},      {"TMNP", &Frxacta6Values::TMNP, nullptr},
    {"TRE", &Frxacta6Values::HRE, &Frxacta6Values::MRE},         {"TACS", &Frxacta6Values::HACS, &Frxacta6Values::MACS},
    {"TDLC", &Frxacta6Values::HDLC, &Frxacta6Values::MDLC},      {"TPA", &Frxacta6Values::HPA, &Frxacta6Values::MPA},
    {"TAA", &Frxacta6Values::HAA, &Frxacta6Values::MAA},         {"TT", &Frxacta6Values::TH, &Frxacta6Values::TM},
    {"TNPRE", &Frxacta6Values::HNPRE, &Frxacta6Values::MNPRE},   {"TNPACS", &Frxacta6Values::HNPACS, &Frxacta6Values::MNPACS},
    {"TNPDLC", &Frxacta6Values::HNPDLC, &Frxacta6Values::MNPDLC}, {"TNPPA", &Frxacta6Values::HNPPA, &Frxacta6Values::MNPPA},
    {"TNPAA", &Frxacta6Values::HNPAA, &Frxacta6Values::MNPAA},   {"TTNP", &Frxacta6Values::THNP, &Frxacta6Values::TMNP},
};

// Kept apart from kCounts because a zero is treated differently: here it prints as "0", there as a
// blank cell.
constexpr std::pair<const char*, unsigned Frxacta6Values::*> kPassCounts[] = {
    {"caliCL", &Frxacta6Values::caliCL},
    {"caliCM", &Frxacta6Values::caliCM},
    {"caliCCT", &Frxacta6Values::caliCCT},
    {"caliFinal", &Frxacta6Values::caliFinal},
};

}  // namespace

// Tries the texts first, then the signature line, the head counts and the pass counts, and gives
// nullopt only when no table knows the name.
std::optional<std::string> frxacta6GetValue(const Frxacta6Values& values, std::string_view name) {
  const std::pair<const char*, const std::string*> texts[] = {
      {"grupo", &values.grupo}, {"deno", &values.deno}, {"loca", &values.loca},
      {"provi", &values.provi}, {"codi", &values.codi}, {"fecha", &values.fecha},
  };
  for (const auto& [text, value] : texts) {
    if (report::SameName(name, text)) return *value;
  }
  // A fixed text, not a stored value: the label followed by 43 spaces, which leave room for a name
  // or signature.
  if (report::SameName(name, "tuto")) return "Fdo:" + std::string(43, ' ');
  for (const Count& count : kCounts) {
    if (!report::SameName(name, count.name)) continue;
    // The sum is made in the wider type, so that adding two large unsigned counters does not wrap
    // around.
    unsigned long long total = values.*count.first;
    if (count.second) total += values.*count.second;
    // A zero leaves the cell blank, yet the result is still an engaged optional: the name is known
    // and its text is empty, which differs from the nullopt of an unknown name. With HRE = 2 and
    // MRE = 3, "TRE" gives "5"; with both at 0 it gives "".
    return total == 0 ? std::string() : std::to_string(total);
  }
  for (const auto& [text, count] : kPassCounts) {
    if (report::SameName(name, text)) return std::to_string(values.*count);
  }
  return std::nullopt;
}

report::Report Frxacta6(report::DataSet& groupRows, report::DataSet& escudo, report::ValueHandler values) {
  report::Report out;
  out.title = "Acta";
  // Landscape is needed for the width of the table: its last column starts at 876.9 and ends at
  // 1031.9.
  report::Page page{.name = "Page1", .orientation = report::Orientation::Landscape};
  page.bands.push_back(ReportTitle(escudo));
  page.bands.push_back(PageHeader());
  page.bands.push_back(MasterData());
  page.bands.push_back(ReportSummary());
  out.layout.pages.push_back(std::move(page));
  // Only the pupils' rows and the coat of arms come from data sets. The counts in the title band
  // reach the report through the handler, so they must be ready before that band prints.
  out.AddDataSet(kActa6Rows, groupRows);
  out.AddDataSet(kEscudoRows, escudo);
  out.values = std::move(values);
  return out;
}

}  // namespace evaluation::reports
