#include "app/evaluation/reports/FrxCentro6.h"

#include <tuple>
#include <utility>

#include "app/evaluation/reports/Escudo.h"
#include "app/evaluation/reports/MarkBars.h"
#include "app/shell/reports/Boxes.h"
#include "platform/report/Context.h"

namespace evaluation::reports {
namespace {

using shell::reports::Box;
using shell::reports::Centred;
using shell::reports::Filled;
using shell::reports::Framed;
using shell::reports::Middle;
using shell::reports::OneLine;
using shell::reports::Regular;
using shell::reports::RightAligned;

constexpr const char* kProgramme = "Evaluaci\xF3n final quorvelizada de Educaci\xF3n Primaria. Curso escolar 2015/2016";
constexpr int kGroupsOnPage1 = 8;

// The competence rows of a block: row id (also the field) and caption.
struct Competence {
  const char* id;
  const char* caption;
  bool indented;
};
constexpr Competence kCompetences[] = {
    {"CLGLOBAL", "Competencia en comunicaci\xF3n ling\xFC\xED" "stica", false},
    {"CCLCOM", "Comprensi\xF3n oral y escrita", true},
    {"CCLEXP", "Expresi\xF3n escrita", true},
    {"CMAT", "Competencia matem\xE1tica", false},
    {"CCT", "Competencias en ciencia y tecnolog\xED" "a", false},
};

std::string Field(const char* dataSet, const std::string& name) { return std::string("[") + dataSet + ".\"" + name + "\"]"; }
std::string GroupLetter(int k) { return k == 1 ? "Global_1" : "global_" + std::to_string(k); }
std::string GroupMark(int k) { return "nota_g" + std::to_string(k); }

report::TextBox LevelLine(std::string name, double top, std::string text) {
  report::TextBox line = Middle(Filled(Framed(Box(std::move(name), {15.1, top, 684.1, 22.7}, std::move(text), 13)), 0xFFFFCC));
  line.font.italic = true;
  return line;
}

report::TextBox Resultados(double top) {
  return Middle(Centred(
      Filled(Framed(Box("Resultados", {15.1, top, 687.9, 22.7}, "RESULTADOS  DE  LA  EVALUACI\xD3N", 16)), 0xF0F0F0)));
}

// The five competence rows of a block under their scale, from top.
void AddCompetences(report::Band& band, const char* dataSet, double top) {
  AddScaleHeading(band, "Escala", top - kHeadingHeight, 15, {321.3, 487.6, 529.1, 563.1, 638.7});
  double row = top;
  for (const Competence& c : kCompetences) {
    report::TextBox caption = OneLine(Framed(
        c.indented ? RightAligned(Box("", {113.4, 0, 158.7, 0}, c.caption, 12)) : Box("", {15.1, 0, 257.0, 0}, c.caption, 12)));
    AddMarkRow(band, c.id, row, caption, Field(dataSet, c.id));
    row += kMarkRowHeight;
  }
  AddScaleLines(band, "Escala", top, 5 * kMarkRowHeight);
}

// The school's name, code and town: a caption over each value.
void AddSchool(report::Band& band, double top) {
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
  band.objects.push_back(OneLine(Centred(Box("Programa", {37.8, programmeTop, 642.5, 18.9}, kProgramme, 15))));
}

void SetBars(report::Context& report, report::Band& band, const char* dataSet) {
  for (const Competence& c : kCompetences) {
    SetBar(band.Get<report::Shape>(std::string("Bar") + c.id), report.Field(dataSet, c.id));
  }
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
    if (report.Field(kCentroRows, GroupLetter(k)).empty()) {
      Whiten(caption);
      Whiten(mark);
      Whiten(zone);
      SetBar(bar, "---");
      continue;
    }
    Blacken(caption);
    Blacken(mark);
    Blacken(zone);
    SetBar(bar, report.Field(kCentroRows, GroupMark(k)));
    for (int bound : kGradeBounds) {
      band.Get<report::Line>("GlobalLine" + std::to_string(bound)).rect.height = 0.7 * (k + 1) * report::kBarUnitsPerMark;
    }
  }
}

void MasterData2OnBeforePrint(report::Context& report, report::Band& band) { SetBars(report, band, kCentroGrupoRows); }

report::Band ReportTitle(const report::DataSet& escudo) {
  report::Band title{.name = "ReportTitle1", .kind = report::BandKind::ReportTitle, .height = 95.2};
  title.objects.push_back(EscudoPicture({22.7, 18.9, 170.1, 76.3}));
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
  data.objects.push_back(Resultados(7.6));
  data.objects.push_back(
      LevelLine("Nivel1", 45.4, "Nivel alcanzado por el alumnado del Centro en las competencias evaluadas."));
  AddCompetences(data, kCentroRows, 94.5);

  data.objects.push_back(
      LevelLine("Nivel2", 249.4, "Nivel alcanzado por el alumnado del Centro en la evaluaci\xF3n final quorvelizada"));
  constexpr double kGlobal = 309.9;
  AddScaleHeading(data, "Global", kGlobal - kHeadingHeight, 15, {321.3, 487.6, 529.1, 563.1, 638.7});
  AddMarkRow(data, "GLOBALCENTRO", kGlobal, OneLine(Box("", {37.8, 0, 234.3, 0}, "RESULTADOS DEL CENTRO", 15)),
             Field(kCentroRows, "globalcentro"));
  for (int k = 1; k <= kGroupsOnPage1; ++k) {
    report::TextBox caption = OneLine(Box("", {37.8, 0, 234.3, 0}, "Resultados del Grupo " + Field(kCentroRows, GroupLetter(k)), 13));
    AddMarkRow(data, "G" + std::to_string(k), kGlobal + k * kMarkRowHeight, caption, Field(kCentroRows, GroupMark(k)),
               report::Frame{.left = true, .top = false, .right = true, .bottom = true});
  }
  // Designed for the school's row alone; the hook stretches them to the last group shown.
  AddScaleLines(data, "Global", kGlobal, 0.7 * report::kBarUnitsPerMark);
  data.beforePrint = MasterData1OnBeforePrint;
  return data;
}

report::Band PageHeader2(const report::DataSet& escudo) {
  report::Band header{.name = "PageHeader2", .kind = report::BandKind::PageHeader, .height = 207.9};
  header.objects.push_back(EscudoPicture({22.7, 18.9, 170.1, 76.3}));
  AddTitles(header, 226.8, 94.5, 113.4);
  AddSchool(header, 143.6);
  header.objects.push_back(Resultados(185.2));
  header.beforePrint = [&escudo](report::Context&, report::Band& band) {
    // PageHeader2OnBeforePrint
    ShowEscudo(band.Get<report::Picture>("Escudo"), escudo);
  };
  return header;
}

report::Band MasterData2() {
  report::Band data{.name = "MasterData2", .kind = report::BandKind::MasterData, .height = 192.8,
                    .dataSet = kCentroGrupoRows};
  data.objects.push_back(LevelLine("NivelGrupo", 7.6,
                                   "Nivel alcanzado por el alumnado del GRUPO  " + Field(kCentroGrupoRows, "GRUPO") +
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
  out.AddDataSet(kCentroRows, schoolRow);
  out.AddDataSet(kCentroGrupoRows, groupRows);
  out.AddDataSet(kEscudoRows, escudo);
  out.values = std::move(values);
  return out;
}

}  // namespace evaluation::reports
