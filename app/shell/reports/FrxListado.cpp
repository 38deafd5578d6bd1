/*
 * Builds the group list from a page header and one data band, both reading the same rows by the
 * name kListadoRows. The rows must arrive sorted by group, with control "1" on each group's last
 * row, because the page breaks depend on that mark alone.
 */
#include "app/shell/reports/FrxListado.h"

#include <string>

#include "app/shell/reports/Boxes.h"
#include "platform/report/Context.h"

namespace shell::reports {
namespace {

using report::Mm;
using report::Points;

std::string Field(const char* name) { return FieldRef(kListadoRows, name); }

// Every group begins on a new page: the flag set on a group's last row starts the next row's page.
void MasterData1OnBeforePrint(report::Context& report, report::Band& band) {
  // Assigned on every row, so the flag is also cleared: with controls 0, 1, 0 the third row opens
  // a page and its own call resets the flag. If it were only set, each later row would get a page.
  band.startNewPage = report.Field(kListadoRows, "control") == "1";
}

// The headings end at 9 + 6 = 15 mm, the band's height, so their frames meet the first data row.
report::Band PageHeader() {
  report::Band header{.name = "PageHeader1", .kind = report::BandKind::PageHeader, .height = Mm(15)};
  auto& o = header.objects;
  o.push_back(OneLine(RightAligned(Box("CursoL", {0, 0, Mm(23), Mm(6)}, "Curso:", Points(10)))));
  o.push_back(OneLine(Box("Curso", {Mm(23), 0, Mm(50), Mm(6)}, Field("curso") + "\xBA de PRIMARIA", Points(10))));
  o.push_back(OneLine(Box("GrupoL", {Mm(77), 0, Mm(16), Mm(6)}, "GRUPO:", Points(10))));
  o.push_back(OneLine(Centred(Box("Grupo", {Mm(93), 0, Mm(8), Mm(6)}, Field("grupo"), Points(10)))));
  o.push_back(Middle(Centred(Framed(Box("NOrdenL", {Mm(16), Mm(9), Mm(16), Mm(6)}, "N\xBA Orden", Points(9))))));
  o.push_back(Middle(Centred(Framed(Box("AlumnadoL", {Mm(32), Mm(9), Mm(94), Mm(6)}, "Alumnado", Points(10))))));
  o.push_back(Middle(Centred(Framed(Box("CieL", {Mm(126), Mm(9), Mm(50), Mm(6)}, "C.I.E.", Points(10))))));
  return header;
}

// Left edges and widths repeat those of the headings (16 + 16 = 32, 32 + 94 = 126), so a column
// changed here must change in PageHeader too.
report::Band MasterData() {
  report::Band data{.name = "MasterData1", .kind = report::BandKind::MasterData, .height = Mm(6),
                    .dataSet = kListadoRows};
  auto& o = data.objects;
  o.push_back(Middle(Centred(Framed(Box("norden", {Mm(16), 0, Mm(16), Mm(6)}, Field("norden"), Points(10))))));
  report::TextBox alumno = Middle(Framed(Box("alumno", {Mm(32), 0, Mm(94), Mm(6)}, Field("alumno"), Points(10))));
  // The name is left aligned, and the gap keeps it off the frame.
  alumno.gapX = Mm(1);
  o.push_back(alumno);
  o.push_back(Middle(Framed(Box("cie", {Mm(126), 0, Mm(50), Mm(6)}, Field("cie"), Points(10)))));
  data.beforePrint = MasterData1OnBeforePrint;
  return data;
}

}  // namespace

report::Report FrxListado(report::DataSet& listRows) {
  report::Report out;
  out.title = "Listado por grupos";
  // The default A4 page leaves 277 mm, less 15 for the header: 43 rows of 6 mm fit, and a larger
  // group runs on to another page.
  report::Page page{.name = "Page1"};
  page.bands.push_back(PageHeader());
  page.bands.push_back(MasterData());
  out.layout.pages.push_back(std::move(page));
  out.AddDataSet(kListadoRows, listRows);
  return out;
}

}  // namespace shell::reports
