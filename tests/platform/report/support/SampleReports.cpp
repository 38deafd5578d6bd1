/*
 * Builds report definitions in code, plus the rows and picture bytes to feed them. Each builder
 * registers its data sets under the names that the bracketed expressions in its text boxes use,
 * fills bands with objects, copies the bands into a page and the page into the layout. Whatever
 * depends on the current row is left to beforePrint hooks, which find objects and fields by name
 * through the Context, so a renamed box, bar or field has to be changed in its hook too.
 */
#include "tests/platform/report/support/SampleReports.h"

#include <QBuffer>
#include <QImage>
#include <stdexcept>

#include "platform/report/Context.h"

namespace report::test {
namespace {

// Bold at size 13 unless told otherwise, so plain text has to be asked for, as the page footer of
// PupilReport does.
TextBox Text(std::string name, Rect rect, std::string text, double size = 13, bool bold = true) {
  TextBox box;
  box.name = std::move(name);
  box.rect = rect;
  box.text = std::move(text);
  box.font.size = size;
  box.font.bold = bold;
  return box;
}

TextBox Framed(std::string name, Rect rect, std::string text, double size = 13) {
  TextBox box = Text(std::move(name), rect, std::move(text), size);
  box.frame = Frame::All();
  return box;
}

// Turns the decimal comma into a point before parsing, so "7,5" becomes "7.5" and gives 7.5. Text
// without a leading number, such as "---", makes std::stod throw, so callers must sort that out
// first.
double Mark(const std::string& text) {
  std::string number = text;
  for (char& c : number) {
    if (c == ',') c = '.';
  }
  return std::stod(number);
}

}  // namespace

// The "cie" value is put together from the other arguments: curso "6", grupo "A" and norden "3"
// give "CIE6A3". It is distinct only as long as that combination is.
MemoryDataSet::Row ListRow(std::string curso, std::string grupo, std::string norden, std::string alumno,
                           std::string control) {
  return {{"curso", curso}, {"grupo", grupo}, {"norden", norden}, {"alumno", alumno},
          {"cie", "CIE" + curso + grupo + norden}, {"control", control}};
}

Report GroupList(MemoryDataSet& rows) {
  Report report;
  report.title = "Listado por grupos";
  report.AddDataSet("frxDBListado", rows);
  Page page;
  Band header{.name = "PageHeader1", .kind = BandKind::PageHeader, .height = Mm(15)};
  TextBox curso = Text("Curso", {0, 0, Mm(70), Mm(6)}, "Curso: [frxDBListado.\"curso\"]\xBA de PRIMARIA");
  header.objects.push_back(curso);
  header.objects.push_back(Text("Grupo", {Mm(77), 0, Mm(40), Mm(6)}, "GRUPO: [frxDBListado.\"grupo\"]"));
  // The heading cells start at 9 mm and are 6 mm high, which fills the 15 mm band exactly, so they
  // touch the first row below. Their left edges and widths repeat those of the data cells; change
  // both together or the columns no longer line up.
  header.objects.push_back(Framed("H1", {Mm(16), Mm(9), Mm(16), Mm(6)}, "N\xBA Orden", Points(9)));
  header.objects.push_back(Framed("H2", {Mm(32), Mm(9), Mm(94), Mm(6)}, "Alumnado"));
  header.objects.push_back(Framed("H3", {Mm(126), Mm(9), Mm(50), Mm(6)}, "C.I.E."));
  // push_back stores a copy, so objects added to the local band after this point would not reach
  // the page.
  page.bands.push_back(header);

  Band data{.name = "MasterData1", .kind = BandKind::MasterData, .height = Mm(6), .dataSet = "frxDBListado"};
  TextBox norden = Framed("norden", {Mm(16), 0, Mm(16), Mm(6)}, "[frxDBListado.\"norden\"]", Points(10));
  norden.hAlign = HAlign::Center;
  data.objects.push_back(norden);
  data.objects.push_back(Framed("alumno", {Mm(32), 0, Mm(94), Mm(6)}, "[frxDBListado.\"alumno\"]", Points(10)));
  data.objects.push_back(Framed("cie", {Mm(126), 0, Mm(50), Mm(6)}, "[frxDBListado.\"cie\"]", Points(10)));
  // The flag is assigned on every row, not just set when control is "1", so a true from one row
  // does not carry over to the next. The parameter "report" is the running Context and hides the
  // Report being built.
  data.beforePrint = [](Context& report, Band& band) {
    band.startNewPage = report.Field("frxDBListado", "control") == "1";
  };
  page.bands.push_back(data);
  report.layout.pages.push_back(page);
  return report;
}

Report PupilReport(MemoryDataSet& pupils, MemoryDataSet& escudo) {
  Report report;
  report.title = "Informe del alumnado";
  report.AddDataSet("frxDBinfor61", pupils);
  report.AddDataSet("frxDBescudo1", escudo);
  // Answers the names used in brackets by the boxes below, such as [CENTRO] and [fecha].
  // "mysexoTT" is not among them and yields nullopt here; the data band's hook sets it as a
  // variable instead.
  report.values = [](const std::string& name) -> std::optional<std::string> {
    if (SameName(name, "centro")) return "C.P. San Quorvel";
    if (SameName(name, "LOCALIDAD")) return "Villaverde";
    if (SameName(name, "fecha")) return "En  Villaverde,  a 5  de  mayo  de  2016";
    return std::nullopt;
  };
  Page page;
  Band header{.name = "PageHeader1", .kind = BandKind::PageHeader, .height = 105.8};
  header.objects.push_back(Picture{.name = "Escudo", .rect = {22.7, 18.9, 170.1, 76.3}, .dataSet = "frxDBescudo1",
                                   .autoSize = true});
  // The picture is declared without a field and with autoSize on; this hook names the field and
  // turns autoSize off, so the declaration alone does not show how it prints.
  header.beforePrint = [](Context&, Band& band) {
    Picture& escudo = band.Get<Picture>("Escudo");
    escudo.dataField = "brel";
    escudo.autoSize = false;
  };
  page.bands.push_back(header);

  // The child is tied to this band by name only, so "Child1" must match the name of the Child band
  // added further down.
  Band data{.name = "MasterData1", .kind = BandKind::MasterData, .height = 631.2, .dataSet = "frxDBinfor61",
            .child = "Child1"};
  TextBox title = Text("Titulo", {41.6, 7.6, 642.5, 22.7}, "INFORME  [mysexoTT]", 16);
  title.font.underline = true;
  title.hAlign = HAlign::Center;
  data.objects.push_back(title);
  data.objects.push_back(Framed("Centro", {15.1, 71.8, 52.9, 22.7}, "Centro:", 12));
  data.objects.push_back(Framed("CentroV", {68.0, 71.8, 313.7, 22.7}, "[CENTRO]", 12));
  data.objects.push_back(Framed("Localidad", {381.7, 71.8, 68.0, 22.7}, "Localidad:", 12));
  data.objects.push_back(Framed("LocalidadV", {449.8, 71.8, 257.0, 22.7}, "[LOCALIDAD]", 12));
  data.objects.push_back(Framed("AlumnoL", {15.1, 94.5, 60.5, 22.7}, ""));
  data.objects.push_back(Framed("Alumno", {75.6, 94.5, 381.7, 22.7}, "[frxDBinfor61.\"alumno\"]"));
  TextBox resultados = Framed("Resultados", {18.9, 136.1, 684.1, 22.7}, "RESULTADOS  DE  LA  EVALUACI\xD3N", 16);
  resultados.fill = 0xF0F0F0;
  resultados.hAlign = HAlign::Center;
  data.objects.push_back(resultados);
  // Same fields in the same order as in the hook below: "Bar1" belongs to "cl", "Bar2" to "cm" and
  // "Bar3" to "cali".
  const char* marks[] = {"cl", "cm", "cali"};
  for (int i = 0; i < 3; ++i) {
    // Rows follow each other without a gap: tops at 219.2, 245.66 and 272.12. Each bar sits 2.65
    // below its row's top and is 21.17 high, leaving about the same margin beneath. Its width of
    // 100 is provisional, as the hook sets it for each row.
    double top = 219.2 + i * 26.46;
    std::string field = marks[i];
    TextBox mark = Framed("Nota" + std::to_string(i + 1), {272.1, top, 37.8, 26.46}, "[frxDBinfor61.\"" + field + "\"]");
    mark.hAlign = HAlign::Center;
    data.objects.push_back(mark);
    data.objects.push_back(
        Shape{.name = "Bar" + std::to_string(i + 1), .rect = {313.7, top + 2.65, 100, 21.17}, .fill = 0x00A000});
  }
  // Zero width makes these vertical lines, 79.38 high to span the three mark rows. Measured from
  // the bars' left edge at 313.7 they stand at 189, 226.8, 264.6, 340.2 and 378, which is 5, 6, 7,
  // 9 and 10 times 37.8.
  for (double x : {502.7, 540.5, 578.3, 653.9, 691.7}) {
    data.objects.push_back(Line{.name = "Escala", .rect = {x, 219.2, 0, 3 * 26.46}});
  }
  TextBox observa = Framed("Observa", {30.2, 453.5, 661.4, 170.1}, "OBSERVACIONES:\r\n[frxDBinfor61.\"observa\"]");
  observa.font.bold = false;
  data.objects.push_back(observa);
  // Runs before the band prints, which is what lets the title's [mysexoTT] and the empty "AlumnoL"
  // label take their text from the current pupil.
  data.beforePrint = [](Context& report, Band& band) {
    const char* fields[] = {"cl", "cm", "cali"};
    for (int i = 0; i < 3; ++i) {
      std::string mark = report.Field("frxDBinfor61", fields[i]);
      // "---" has to be tested before Mark is called, because Mark would throw on it; such a bar
      // gets width 0. A mark of "7,5" gives 7.5 times kBarUnitsPerMark.
      band.Get<Shape>("Bar" + std::to_string(i + 1)).rect.width = mark == "---" ? 0 : Mark(mark) * kBarUnitsPerMark;
    }
    std::string sexo = report.Field("frxDBinfor61", "sexo");
    TextBox& label = report.Get<TextBox>("AlumnoL");
    if (sexo == "H") {
      label.text = "Alumno";
      report.SetVariable("mysexoTT", "DEL ALUMNO");
    } else if (sexo == "M") {
      label.text = "Alumna";
      report.SetVariable("mysexoTT", "DE LA ALUMNA");
    } else {
      report.SetVariable("mysexoTT", "DEL ALUMNO/A");
    }
  };
  page.bands.push_back(data);

  Band child{.name = "Child1", .kind = BandKind::Child, .height = 147.4};
  TextBox fecha = Text("Fecha", {113.4, 7.6, 491.3, 22.7}, "[fecha]", 15);
  fecha.hAlign = HAlign::Center;
  child.objects.push_back(fecha);
  child.objects.push_back(Text("Sello", {124.7, 75.6, 102.0, 22.7}, "(Sello del centro)", 9));
  page.bands.push_back(child);

  Band footer{.name = "PageFooter1", .kind = BandKind::PageFooter, .height = 71.8};
  // The literal is split after \xED because a hex escape takes in every hex digit that follows,
  // and the "c" of "culo" would count as one.
  TextBox legal = Text("Pie", {3.8, 0.8, 706.8, 64.3},
                       "En cumplimiento del art\xED" "culo 21 de la Ley org\xE1nica 2/2006, de 3 de mayo, de Educaci\xF3n, "
                       "todo el alumnado de sexto curso ha realizado una evaluaci\xF3n final quorvelizada. La finalidad "
                       "del presente documento es informar a las familias.",
                       12, false);
  legal.hAlign = HAlign::Justify;
  footer.objects.push_back(legal);
  page.bands.push_back(footer);
  report.layout.pages.push_back(page);
  return report;
}

// Has no hooks or value handler: the boxes hold fixed text or fields of the row. The "Nombre" cell
// starts at 37.8, where "Orden" ends (15.1 + 22.7).
Report RecordSheet(MemoryDataSet& rows) {
  Report report;
  report.title = "Acta";
  report.AddDataSet("frxDBinfor61", rows);
  Page page{.orientation = Orientation::Landscape};
  Band title{.name = "ReportTitle1", .kind = BandKind::ReportTitle, .height = 351.5};
  TextBox acta = Text("Acta", {226.8, 83.1, 589.6, 22.7}, "ACTA DE LA EVALUACI\xD3N FINAL QUORVELIZADA", 15);
  acta.hAlign = HAlign::Center;
  title.objects.push_back(acta);
  page.bands.push_back(title);
  Band header{.name = "PageHeader1", .kind = BandKind::PageHeader, .height = 71.8};
  TextBox headings = Framed("Cabecera", {15.1, 3.8, 1016.7, 18.9}, "CALIFICACIONES OBTENIDAS POR EL ALUMNADO", 13);
  headings.fill = 0xF0F0F0;
  header.objects.push_back(headings);
  page.bands.push_back(header);
  Band data{.name = "MasterData1", .kind = BandKind::MasterData, .height = 18.9, .dataSet = "frxDBinfor61"};
  data.objects.push_back(Framed("Orden", {15.1, 0, 22.7, 18.9}, "[frxDBinfor61.\"orden\"]"));
  data.objects.push_back(Framed("Nombre", {37.8, 0, 340.2, 18.9}, "[frxDBinfor61.\"alumno\"]"));
  page.bands.push_back(data);
  Band summary{.name = "ReportSummary1", .kind = BandKind::ReportSummary, .height = 306.1};
  summary.objects.push_back(Text("Sello", {427.1, 113.4, 60, 60}, "Sello\r\ndel\r\ncentro", 11));
  page.bands.push_back(summary);
  report.layout.pages.push_back(page);
  return report;
}

// Encodes in memory through a QBuffer, which must be open for writing before the save. With no
// file name to take an extension from, the format has to be passed explicitly. Throws
// std::runtime_error when Qt cannot write it.
std::string ImageBytes(int width, int height, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 30, 30));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format)) throw std::runtime_error(std::string("cannot write a picture as ") + format);
  // The length is passed because encoded pictures contain zero bytes, at which a plain C string
  // conversion would stop.
  return std::string(bytes.constData(), std::size_t(bytes.size()));
}

}  // namespace report::test
