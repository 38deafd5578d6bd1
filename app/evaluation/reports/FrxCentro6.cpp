/*
 * Lays out a two-page report as bands of named boxes, shapes and lines, and adjusts them to the
 * data just before they print. The Add functions and band builders run once, when the report is
 * put together; the hooks stored in beforePrint run later, look objects up by name and set bars,
 * colours and line heights from the current row. The names composed while building must therefore
 * match those the hooks compose. Plain placeholders such as [deno] are answered by the value
 * handler, while marks and group letters come from the data sets registered at the end.
 */
#include "app/evaluation/reports/FrxCentro6.h"

#include <array>
#include <tuple>
#include <utility>

#include "app/evaluation/Mark.h"
#include "app/evaluation/reports/Escudo.h"
#include "app/evaluation/reports/MarkBars.h"
#include "app/shell/reports/Boxes.h"
#include "platform/report/Context.h"

namespace evaluation::reports {
namespace {

using namespace shell::reports;

constexpr int kGroupsOnPage1 = 8;

// The competence rows of a block, named after their fields.
constexpr std::array<const char*, 5> kCompetences{"CLGLOBAL", "CCLCOM", "CCLEXP", "CMAT", "CCT"};

// The first group's field is spelt with a capital, the others without: k = 1 gives "Global_1", k =
// 2 gives "global_2".
std::string GroupLetter(int k) { return k == 1 ? "Global_1" : "global_" + std::to_string(k); }
std::string GroupMark(int k) { return "nota_g" + std::to_string(k); }

// The five competence rows of a block, from top.
void AddCompetences(report::Band& band, const char* dataSet, double top) {
  // Each field name doubles as the row's id, which is how SetBars later finds the row's shape:
  // "CMAT" leads to "BarCMAT".
  std::array<std::string, 5> ids, marks;
  for (int i = 0; i < 5; ++i) {
    ids[i] = kCompetences[i];
    marks[i] = FieldRef(dataSet, kCompetences[i]);
  }
  AddCompetenceRows(band, "Escala", top, ids, marks);
}

// The school's name, code and town: a caption over each value.
void AddSchool(report::Band& band, double top) {
  // Each box starts where the one before it ends (15.1 + 370.4 = 385.5, then 385.5 + 68.0 =
  // 453.5), so changing a width means moving the boxes to its right. The literal for the code is
  // split after \xF3 because a hex escape takes in every hex digit that follows, and the "d" of
  // "digo" is one.
  const std::tuple<const char*, double, double, const char*> boxes[] = {
      {"Centro", 15.1, 370.4, "Centro\r\n[deno]"},
      {"Codigo", 385.5, 68.0, "C\xF3" "digo\r\n[codi]"},
      {"Localidad", 453.5, 249.4, "Localidad\r\n[loca]"},
  };
  for (const auto& [name, left, width, text] : boxes) {
    band.objects.push_back(Middle(Centred(Framed(Box(name, {left, top, width, 34}, text, 12)))));
  }
}

void AddTitles(report::Band& band, double titleLeft, double titleTop, double programmeTop) {
  band.objects.push_back(OneLine(Centred(Box("Informe", {titleLeft, titleTop, 268.3, 18.9}, "INFORME  FINAL  DEL  CENTRO", 16))));
  band.objects.push_back(OneLine(Centred(Box("Programa", {37.8, programmeTop, 642.5, 18.9}, kProgrammeLine, 15))));
}

// Serves both pages' hooks: the two data sets carry the competence marks under the same five field
// names, so only the data set's name differs.
void SetBars(report::Context& report, report::Band& band, const char* dataSet) {
  for (const char* id : kCompetences) SetBar(band.Get<report::Shape>(std::string("Bar") + id), report.Field(dataSet, id));
}

void MasterData1OnBeforePrint(report::Context& report, report::Band& band) {
  SetBars(report, band, kCentroRows);
  SetBar(band.Get<report::Shape>("BarGLOBALCENTRO"), report.Field(kCentroRows, "globalcentro"));
  for (int k = 1; k <= kGroupsOnPage1; ++k) {
    std::string id = "G" + std::to_string(k);
    report::TextBox& caption = band.Get<report::TextBox>("Name" + id);
    report::TextBox& mark = band.Get<report::TextBox>("Mark" + id);
    report::Shape& zone = band.Get<report::Shape>("Zone" + id);
    report::Shape& bar = band.Get<report::Shape>("Bar" + id);
    // The group's letter alone decides whether its row shows; a mark without a letter is not
    // printed.
    if (report.Field(kCentroRows, GroupLetter(k)).empty()) {
      Whiten(caption);
      Whiten(mark);
      Whiten(zone);
      SetBar(bar, kNoMark);
      continue;
    }
    // A visible row sets its colours as well, so the result does not depend on what an earlier run
    // of the hook left in these objects.
    Blacken(caption);
    Blacken(mark);
    Blacken(zone);
    SetBar(bar, report.Field(kCentroRows, GroupMark(k)));
    // Every visible group overwrites the height, so the last one decides: with groups 1 to 3 it
    // ends at 0.7 x 4 x kBarUnitsPerMark, the school's row plus three. Because k is a position and
    // not a count, an empty group in between still takes up its row.
    for (int bound : kGradeBounds) {
      band.Get<report::Line>("GlobalLine" + std::to_string(bound)).rect.height = 0.7 * (k + 1) * report::kBarUnitsPerMark;
    }
  }
}

void MasterData2OnBeforePrint(report::Context& report, report::Band& band) { SetBars(report, band, kCentroGrupoRows); }

report::Band ReportTitle(const report::DataSet& escudo) {
  report::Band title{.name = "ReportTitle1", .kind = report::BandKind::ReportTitle, .height = 95.2};
  title.objects.push_back(EscudoPicture({22.7, 18.9, 170.1, 76.3}));
  // Holds the data set by reference and asks it for a row only when the band prints, so the set
  // may still be empty or closed to change while the report is being built.
  title.beforePrint = [&escudo](report::Context&, report::Band& band) {
    // ReportTitle1OnBeforePrint
    ShowEscudo(band.Get<report::Picture>("Escudo"), escudo);
  };
  return title;
}

report::Band PageHeader1() {
  report::Band header{.name = "PageHeader1", .kind = report::BandKind::PageHeader, .height = 83.1};
  AddTitles(header, 223.0, 0, 18.9);
  AddSchool(header, 49.1);
  return header;
}

report::Band MasterData1() {
  report::Band data{.name = "MasterData1", .kind = report::BandKind::MasterData, .height = 555.6, .dataSet = kCentroRows};
  data.objects.push_back(ResultsCaption(15.1, 7.6, 687.9));
  data.objects.push_back(
      LevelLine("Nivel1", 15.1, 45.4, "Nivel alcanzado por el alumnado del Centro en las competencias evaluadas."));
  AddCompetences(data, kCentroRows, 94.5);

  data.objects.push_back(
      LevelLine("Nivel2", 15.1, 249.4, "Nivel alcanzado por el alumnado del Centro en la evaluaci\xF3n final quorvelizada"));
  constexpr double kGlobal = 309.9;
  // The heading is placed its own height above kGlobal, so that it ends exactly where the school's
  // row begins.
  AddScaleHeading(data, "Global", kGlobal - kHeadingHeight, 15, {321.3, 487.6, 529.1, 563.1, 638.7});
  AddMarkRow(data, "GLOBALCENTRO", kGlobal, OneLine(Box("", {37.8, 0, 234.3, 0}, "RESULTADOS DEL CENTRO", 15)),
             FieldRef(kCentroRows, "globalcentro"));
  // All eight rows are built whatever the data, since the number of groups is known only at
  // printing; the hook then blanks the spare ones. Row 0 is the school's, so group k lies k row
  // heights below it.
  for (int k = 1; k <= kGroupsOnPage1; ++k) {
    report::TextBox caption = OneLine(Box("", {37.8, 0, 234.3, 0}, "Resultados del Grupo " + FieldRef(kCentroRows, GroupLetter(k)), 13));
    AddMarkRow(data, "G" + std::to_string(k), kGlobal + k * kMarkRowHeight, caption, FieldRef(kCentroRows, GroupMark(k)),
               report::Frame{.left = true, .top = false, .right = true, .bottom = true});
  }
  // Designed for the school's row alone; the hook stretches them to the last group shown.
  AddScaleLines(data, "Global", kGlobal, 0.7 * report::kBarUnitsPerMark);
  data.beforePrint = MasterData1OnBeforePrint;
  return data;
}

// This page has no title band, so its header carries the coat of arms itself and everything below
// moves down by 94.5 compared with PageHeader1: the titles from 0 to 94.5, the school's boxes from
// 49.1 to 143.6.
report::Band PageHeader2(const report::DataSet& escudo) {
  report::Band header{.name = "PageHeader2", .kind = report::BandKind::PageHeader, .height = 207.9};
  header.objects.push_back(EscudoPicture({22.7, 18.9, 170.1, 76.3}));
  AddTitles(header, 226.8, 94.5, 113.4);
  AddSchool(header, 143.6);
  header.objects.push_back(ResultsCaption(15.1, 185.2, 687.9));
  header.beforePrint = [&escudo](report::Context&, report::Band& band) {
    // PageHeader2OnBeforePrint
    ShowEscudo(band.Get<report::Picture>("Escudo"), escudo);
  };
  return header;
}

report::Band MasterData2() {
  report::Band data{.name = "MasterData2", .kind = report::BandKind::MasterData, .height = 192.8,
                    .dataSet = kCentroGrupoRows};
  data.objects.push_back(LevelLine("NivelGrupo", 15.1, 7.6,
                                   "Nivel alcanzado por el alumnado del GRUPO  " + FieldRef(kCentroGrupoRows, "GRUPO") +
                                       "  en las competencias evaluadas."));
  AddCompetences(data, kCentroGrupoRows, 56.7);
  data.beforePrint = MasterData2OnBeforePrint;
  return data;
}

report::Band ReportSummary() {
  report::Band summary{.name = "ReportSummary1", .kind = report::BandKind::ReportSummary, .height = 177.6};
  summary.objects.push_back(Regular(Framed(Box("Observaciones", {30.2, 3.8, 661.4, 170.1}, "OBSERVACIONES:", 13))));
  return summary;
}

}  // namespace

// An unknown name gives nullopt, whereas a known one with no text gives an empty string, so the
// caller can tell the two apart.
std::optional<std::string> FrxCentro6GetValue(const FrxCentro6Values& values, std::string_view name) {
  if (report::SameName(name, "deno")) return values.deno;
  if (report::SameName(name, "LOCA")) return values.loca;
  if (report::SameName(name, "codi")) return values.codi;
  return std::nullopt;
}

report::Report FrxCentro6(report::DataSet& schoolRow, report::DataSet& groupRows, report::DataSet& escudo,
                          report::ValueHandler values) {
  report::Report out;
  out.title = "Informe de centro";
  report::Page first{.name = "Page1"};
  first.bands.push_back(ReportTitle(escudo));
  first.bands.push_back(PageHeader1());
  first.bands.push_back(MasterData1());
  out.layout.pages.push_back(std::move(first));
  report::Page second{.name = "Page2"};
  second.bands.push_back(PageHeader2(escudo));
  second.bands.push_back(MasterData2());
  second.bands.push_back(ReportSummary());
  out.layout.pages.push_back(std::move(second));
  // These names tie the rows to the layout: they must be the ones used as the bands' dataSet and
  // in the field references, or the boxes would refer to rows the report does not have.
  out.AddDataSet(kCentroRows, schoolRow);
  out.AddDataSet(kCentroGrupoRows, groupRows);
  out.AddDataSet(kEscudoRows, escudo);
  out.values = std::move(values);
  return out;
}

}  // namespace evaluation::reports
