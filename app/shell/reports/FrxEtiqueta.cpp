/*
 * Builds the label report as two pages that share one label design and one data set and differ in
 * cell height and margins. The placeholders, the bands and AddDataSet all use the name
 * kEtiquetaRows, which ties them to the rows.
 */
#include "app/shell/reports/FrxEtiqueta.h"

#include <string>

#include "app/shell/reports/Boxes.h"

namespace shell::reports {
namespace {

using report::Mm;

std::string Field(const char* name) { return FieldRef(kEtiquetaRows, name); }

// One label cell: four lines, the first pushed to the right by leading blanks.
report::TextBox Label(double height) {
  std::string text = "                              Etiqueta n\xBA: " + Field("Prueba") + "\r\n" +
                     "    Centro: " + Field("codigo") + "\r\n" +
                     "    C.I.E.: " + Field("cie") + "\r\n" +
                     "    Curso:  " + Field("curso") + "\xBA Primaria   Grupo: " + Field("grupo") +
                     "   N\xFAmero: " + Field("norden");
  // With word wrap off, only the line breaks in the text start a new line, so a long value cannot
  // push the others down.
  report::TextBox label = OneLine(Middle(Box("Etiqueta", {0, 0, Mm(105), height}, std::move(text), report::Points(12))));
  label.font.name = "Times New Roman";
  // The bottom side is left out because the top side of the label below draws that line.
  label.frame = {.left = true, .top = true, .right = true, .bottom = false, .style = report::LineStyle::Dot,
                 .width = 0.5};
  return label;
}

// One height serves both the band and its label, so the labels stack without gaps.
report::Band Labels(const char* bandName, double cellHeight) {
  report::Band band{.name = bandName, .kind = report::BandKind::MasterData, .height = cellHeight,
                    .dataSet = kEtiquetaRows, .columns = 2, .columnWidth = Mm(105)};
  band.objects.push_back(Label(cellHeight));
  return band;
}

}  // namespace

report::Report FrxEtiqueta(report::DataSet& labelRows) {
  report::Report out;
  out.title = "Etiquetas";
  // Without side margins the two 105 mm columns fill the 210 mm of A4; of its 297 mm height 289
  // remain, enough for 8 rows of 36 mm, or 16 labels.
  report::Page first{.name = "Page1", .marginLeft = 0, .marginTop = Mm(4), .marginRight = 0, .marginBottom = Mm(4),
                     .mirrorMargins = true};
  first.bands.push_back(Labels("ETI", Mm(36)));
  out.layout.pages.push_back(std::move(first));
  report::Page second{.name = "Page2"};
  // The default margins leave 277 mm, so 7 rows of 35 mm fit, or 14 labels.
  second.bands.push_back(Labels("MasterData1", Mm(35)));
  out.layout.pages.push_back(std::move(second));
  out.AddDataSet(kEtiquetaRows, labelRows);
  return out;
}

}  // namespace shell::reports
