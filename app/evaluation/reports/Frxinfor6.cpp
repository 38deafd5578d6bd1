/*
 * Builds the pupil report as a template of four bands and answers the three values it asks for by
 * name. Frxinfor6 puts the bands on one page and registers the two data sets under the names the
 * boxes refer to. During preparation the hook of the pupil band runs first for each row, setting
 * the bar widths and the wording by sex, and the band's bracketed texts are filled in after it.
 * The signature band has no hook of its own: it reads a variable left by the pupil band, so it has
 * to stay that band's child.
 */
#include "app/evaluation/reports/Frxinfor6.h"

#include <utility>

#include "app/evaluation/reports/Escudo.h"
#include "app/evaluation/reports/MarkBars.h"
#include "app/shell/reports/Boxes.h"
#include "platform/report/Context.h"

namespace evaluation::reports {
namespace {

using namespace shell::reports;

// The literal is broken after \xED because the next letter, c, is a hex digit and would otherwise
// be read as part of the escape.
constexpr const char* kFooter =
    "En cumplimiento del art\xED" "culo 21 de la Ley org\xE1nica 2/2006, de 3 de mayo, de Educaci\xF3n, modificada por la "
    "ley Org\xE1nica 8/2013, de 9 de diciembre, para la mejora de la Calidad Educativa, todo el alumnado de sexto curso "
    "ha realizado una evaluaci\xF3n final quorvelizada. La finalidad del presente documento es informar a las familias "
    "sobre la situaci\xF3n personal de sus hijos/as en relaci\xF3n con el grado de adquisici\xF3n de las competencias "
    "b\xE1sicas evaluadas.";

// The marks in the order of the bars: row id and field.
struct MarkField {
  const char* id;
  const char* field;
};
// Each id must match one given to AddCompetenceRows or AddMarkRow, which name the shape "Bar" + id
// that the hook looks up.
constexpr MarkField kMarks[] = {{"CL", "cl"}, {"CLC", "clc"}, {"CLE", "cle"}, {"CM", "cm"}, {"CCT", "cct"}, {"CALI", "cali"}};

// Gives the reference that goes into a box's text and is filled in row by row, not the value; the
// hook reads values with report.Field instead.
std::string Field(const char* name) { return FieldRef(kInfor6Rows, name); }

report::TextBox Underlined(report::TextBox box) {
  box.font.underline = true;
  return box;
}

void PageHeader1OnBeforePrint(report::Band& band, const report::DataSet& escudo) {
  ShowEscudo(band.Get<report::Picture>("Escudo"), escudo);
}

void MasterData1OnBeforePrint(report::Context& report, report::Band& band) {
  for (const MarkField& mark : kMarks) {
    SetBar(band.Get<report::Shape>(std::string("Bar") + mark.id), report.Field(kInfor6Rows, mark.field));
  }
  // The band's objects serve the next pupil too, so each branch sets the label and the same four
  // variables; one left out would keep the previous pupil's wording. The comparison is exact: a
  // small "h" takes the neutral branch.
  std::string sexo = report.Field(kInfor6Rows, "sexo");
  report::TextBox& label = band.Get<report::TextBox>("AlumnoL");
  if (sexo == "H") {
    label.text = "Alumno";
    report.SetVariable("mysexo", "H");
    report.SetVariable("mysexoTT", "DEL ALUMNO");
    report.SetVariable("mysexoAA", "el alumno");
    report.SetVariable("mysexoBB", "del alumno");
  } else if (sexo == "M") {
    label.text = "Alumna";
    report.SetVariable("mysexo", "M");
    report.SetVariable("mysexoTT", "DE LA ALUMNA");
    report.SetVariable("mysexoAA", "la alumna");
    report.SetVariable("mysexoBB", "de la alumna");
  } else {
    // Neither: the box is left empty as designed, not showing the previous pupil's word.
    label.text.clear();
    report.SetVariable("mysexo", "");
    report.SetVariable("mysexoTT", "DEL ALUMNO/A");
    report.SetVariable("mysexoAA", "el/la alumno/a");
    report.SetVariable("mysexoBB", "del alumno/a");
  }
}

report::Band PageHeader(const report::DataSet& escudo) {
  report::Band header{.name = "PageHeader1", .kind = report::BandKind::PageHeader, .height = 105.8};
  header.objects.push_back(EscudoPicture({22.7, 18.9, 170.1, 76.3}));
  // The data set is captured by reference, so it must still exist whenever a page header is
  // printed.
  header.beforePrint = [&escudo](report::Context&, report::Band& band) { PageHeader1OnBeforePrint(band, escudo); };
  return header;
}

report::Band MasterData() {
  // "Child1" is the band made in Signature; the link is by name, so both have to change together.
  report::Band data{.name = "MasterData1", .kind = report::BandKind::MasterData, .height = 631.2,
                    .dataSet = kInfor6Rows, .child = "Child1"};
  auto& o = data.objects;
  o.push_back(Underlined(Centred(Box("Titulo", {41.6, 7.6, 642.5, 22.7}, "INFORME  [mysexoTT]", 16))));
  o.push_back(Underlined(Centred(Box("Programa", {18.9, 34.0, 684.1, 22.7}, kProgrammeLine, 15))));
  o.push_back(Middle(Framed(Box("CentroL", {15.1, 71.8, 52.9, 22.7}, "Centro:", 12))));
  o.push_back(Middle(Framed(Box("Centro", {68.0, 71.8, 313.7, 22.7}, "[CENTRO]", 12))));
  o.push_back(Middle(Framed(Box("LocalidadL", {381.7, 71.8, 68.0, 22.7}, "Localidad:", 12))));
  o.push_back(Middle(Framed(Box("Localidad", {449.8, 71.8, 257.0, 22.7}, "[LOCALIDAD]", 12))));
  // The text is empty here because the hook writes the word for each pupil.
  o.push_back(Middle(Framed(Box("AlumnoL", {15.1, 94.5, 60.5, 22.7}, "", 13))));
  o.push_back(Middle(Framed(Box("Alumno", {75.6, 94.5, 381.7, 22.7}, Field("alumno"), 13))));
  o.push_back(Middle(Framed(Box("CieL", {472.4, 94.5, 41.6, 22.7}, "C.I.E.", 13))));
  o.push_back(Middle(Framed(Box("Cie", {514.0, 94.5, 192.8, 22.7}, Field("cie"), 13))));
  o.push_back(ResultsCaption(18.9, 136.1, 684.1));
  o.push_back(LevelLine("Nivel1", 18.9, 170.1, "Nivel alcanzado por [mysexoAA] en las competencias evaluadas."));

  // The competences: five rows under the scale.
  AddCompetenceRows(data, "Escala1", 219.2, {"CL", "CLC", "CLE", "CM", "CCT"},
                    {Field("cl"), Field("clc"), Field("cle"), Field("cm"), Field("cct")});

  // The final mark: one row under the scale again.
  o.push_back(LevelLine("Nivel2", 18.9, 359.1, "Nivel alcanzado por [mysexoAA] en la evaluaci\xF3n final quorvelizada"));
  // The heading ends at 389.3 + 22.7 = 412.0, leaving 3.7 units above the row at 415.7, whereas
  // AddCompetenceRows sets its heading flush on its first row.
  AddScaleHeading(data, "Escala2", 389.3, 12, {321.3, 491.3, 529.1, 563.1, 642.5});
  AddMarkRow(data, "CALI", 415.7, std::nullopt, Field("cali"));
  AddScaleLines(data, "Escala2", 415.7, kMarkRowHeight);

  // The box ends at 453.5 + 170.1 = 623.6, inside the band's 631.2; moving it down by more than
  // 7.6 needs a higher band.
  o.push_back(Regular(Framed(Box("Observa", {30.2, 453.5, 661.4, 170.1}, "OBSERVACIONES:\r\n" + Field("observa"), 13))));
  data.beforePrint = MasterData1OnBeforePrint;
  return data;
}

report::Band Signature() {
  report::Band child{.name = "Child1", .kind = report::BandKind::Child, .height = 147.4};
  auto& o = child.objects;
  // [fecha] comes from the value handler, while [mysexoBB] below is the variable the hook set for
  // the pupil just printed.
  o.push_back(Centred(Box("Fecha", {113.4, 7.6, 491.3, 22.7}, "[fecha]", 15)));
  o.push_back(Centred(Box("Tutor", {113.4, 30.2, 491.3, 22.7}, "El/La  tutor/a [mysexoBB]", 15)));
  o.push_back(OneLine(Box("Sello", {124.7, 75.6, 102.0, 18.9}, "(Sello del centro)", 9)));
  // Ends exactly at the band's height: 124.7 + 22.7 = 147.4.
  o.push_back(Centred(Box("Fdo", {113.4, 124.7, 491.3, 22.7}, "Fdo:", 13)));
  return child;
}

report::Band PageFooter() {
  report::Band footer{.name = "PageFooter1", .kind = report::BandKind::PageFooter, .height = 71.8};
  report::TextBox text = Regular(Box("Pie", {3.8, 0.8, 706.8, 64.3}, kFooter, 12));
  text.hAlign = report::HAlign::Justify;
  footer.objects.push_back(text);
  return footer;
}

}  // namespace

// An empty optional means the name is not one of these three, which differs from a known value
// that is empty text.
std::optional<std::string> Frxinfor6GetValue(const Frxinfor6Values& values, std::string_view name) {
  if (report::SameName(name, "centro")) return values.centro;
  if (report::SameName(name, "LOCALIDAD")) return values.localidad;
  if (report::SameName(name, "fecha")) return values.fecha;
  return std::nullopt;
}

report::Report Frxinfor6(report::DataSet& pupilRows, report::DataSet& escudo, report::ValueHandler values) {
  report::Report out;
  out.title = "Informe del alumnado";
  report::Page page{.name = "Page1"};
  page.bands.push_back(PageHeader(escudo));
  page.bands.push_back(MasterData());
  page.bands.push_back(Signature());
  page.bands.push_back(PageFooter());
  out.layout.pages.push_back(std::move(page));
  // The name must be the one used by Field and by the pupil band's dataSet, since rows are found
  // by it.
  out.AddDataSet(kInfor6Rows, pupilRows);
  out.AddDataSet(kEscudoRows, escudo);
  out.values = std::move(values);
  return out;
}

}  // namespace evaluation::reports
