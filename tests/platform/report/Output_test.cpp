/*
 * Takes sample reports through the whole chain: Prepare lays a Report out as a Document, and
 * ExportPdf, Print or PaintPage puts that on paper, while ShowReport starts from the Report
 * itself. PDF files are written to the fixture's folder and read back with the command line tools
 * in PdfTools, so the checks are on the page count, page size, fonts and text of a real file. The
 * preview is inspected from a callback while its window is open, and pictures are checked by the
 * colour of painted pixels.
 */
#include "platform/report/Output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include "platform/report/Prepare.h"
#include "platform/report/Render.h"
#include "platform/report/ReportError.h"
#include "platform/ui/ModalProbe.h"
#include "tests/platform/report/support/PdfTools.h"
#include "tests/platform/report/support/SampleReports.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace report {
namespace {

using test::ListRow;
using test::MemoryDataSet;
using ::testing::HasSubstr;

// The application object has to exist before Qt fonts and painters are used, hence SetUp.
// Googletest makes a new fixture for each test, so each has its own folder member.
class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::test::TheApplication(); }
  test::TempFolder folder;
};

using test::PdfPageCount;
using test::PdfPageSize;

// These are compared with the whole of what pdfinfo prints after "Page size:", paper name
// included. A4 is 210 x 297 mm, which at 72 points to the inch is 595.3 x 841.9, shown here as
// whole points.
constexpr const char* kPortrait = "595 x 842 pts (A4)";
constexpr const char* kLandscape = "842 x 595 pts (A4)";

TEST_F(OutputTest, PupilReportAsPdf) {
  MemoryDataSet pupils({
      {{"alumno", "ANA ALBA ROS"}, {"sexo", "M"}, {"cie", "1"}, {"cl", "6,5"}, {"cm", "10"}, {"cali", "7"},
       {"observa", "Muy bien"}},
      {{"alumno", "LUIS BUENO SOL"}, {"sexo", "H"}, {"cie", "2"}, {"cl", "---"}, {"cm", "---"}, {"cali", "---"},
       {"observa", ""}},
  });
  MemoryDataSet escudo({{{"brel", test::ImageBytes(40, 20)}}});
  auto file = folder.Path() / "informe.pdf";
  ExportPdf(Prepare(test::PupilReport(pupils, escudo)), file);
  EXPECT_EQ(PdfPageCount(file), 2);
  EXPECT_EQ(PdfPageSize(file), kPortrait);
  std::string text = test::PdfText(file);
  for (const char* expected : {"INFORME DE LA ALUMNA", "INFORME DEL ALUMNO", "ANA ALBA ROS", "LUIS BUENO SOL",
                               "RESULTADOS DE LA EVALUACIÓN", "C.P. San Quorvel", "Villaverde", "Alumna", "6,5",
                               "OBSERVACIONES:", "Muy bien", "(Sello del centro)", "En Villaverde, a 5 de mayo de 2016",
                               "Ley orgánica 2/2006", "evaluación final quorvelizada"}) {
    // Runs of blanks are reduced to one before the search, because pdftotext pads with blanks to
    // keep the layout and the report's own title has two blanks after "INFORME".
    EXPECT_THAT(test::OneBlank(text), HasSubstr(expected));
  }
  EXPECT_THAT(test::PdfFonts(file), HasSubstr("LiberationSans-Bold"));
  EXPECT_THAT(test::PdfInfo(file), HasSubstr("Informe del alumnado"));
}

TEST_F(OutputTest, GroupListHasAPagePerGroup) {
  MemoryDataSet rows({ListRow("3", "A", "1", "ALBA ROS, ANA", "0"), ListRow("3", "A", "2", "BUENO SOL, LUIS", "1"),
                      ListRow("3", "B", "1", "CANO PAZ, EVA", "1"), ListRow("6", "A", "1", "DIAZ LUZ, PEDRO", "1")});
  auto file = folder.Path() / "listado.pdf";
  ExportPdf(Prepare(test::GroupList(rows)), file);
  EXPECT_EQ(PdfPageCount(file), 3);
  std::string text = test::PdfText(file);
  // One page per group, each with its own heading, in order.
  std::size_t a = text.find("GRUPO: A"), b = text.find("GRUPO: B"), six = text.find("6º de PRIMARIA");
  // A text that is missing gives npos, the greatest size_t, which would pass as "later" in the
  // comparisons below. So the three headings must be found first.
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(six, std::string::npos);
  EXPECT_LT(a, text.find("BUENO SOL, LUIS"));
  // pdftotext ends each page with a form feed, so the first one marks the end of page 1: the
  // second pupil of group A stands before it and the heading of group B after it.
  EXPECT_LT(text.find("BUENO SOL, LUIS"), text.find('\f'));
  EXPECT_LT(text.find('\f'), b);
  EXPECT_LT(b, text.find("CANO PAZ, EVA"));
  EXPECT_LT(text.find("CANO PAZ, EVA"), six);
  EXPECT_THAT(text, HasSubstr("Nº Orden"));
}

TEST_F(OutputTest, LandscapeRecordSheet) {
  MemoryDataSet rows;
  // Forty rows fill the first page and run on to a second, where too little room is left for the
  // summary, which makes the third.
  for (int i = 1; i <= 40; ++i) rows.Rows().push_back({{"orden", std::to_string(i)}, {"alumno", "ALUMNO " + std::to_string(i)}});
  auto file = folder.Path() / "acta.pdf";
  ExportPdf(Prepare(test::RecordSheet(rows)), file);
  EXPECT_EQ(PdfPageCount(file), 3);
  EXPECT_EQ(PdfPageSize(file), kLandscape);
  std::string text = test::PdfText(file);
  EXPECT_THAT(text, HasSubstr("ACTA DE LA EVALUACIÓN FINAL QUORVELIZADA"));
  EXPECT_THAT(text, HasSubstr("ALUMNO 40"));
}

TEST_F(OutputTest, PagesOfBothOrientationsInOneFile) {
  MemoryDataSet rows{{{"orden", "1"}, {"alumno", "ANA"}}};
  Report report = test::RecordSheet(rows);
  // The design is copied, so turning it to portrait leaves the first one in landscape. Both
  // designs then print the same single row.
  Page portrait = report.layout.pages[0];
  portrait.orientation = Orientation::Portrait;
  report.layout.pages.push_back(portrait);
  auto file = folder.Path() / "mixto.pdf";
  ExportPdf(Prepare(report), file);
  // Landscape, the summary does not fit under title, header and row: two pages; portrait: one.
  EXPECT_EQ(PdfPageCount(file), 3);
  // Given a page range, pdfinfo prints a "Page n size:" line for each page instead of one size for
  // the file. It pads the page number with blanks, which OneBlank removes.
  std::string perPage = test::OneBlank(test::PdfInfo(file, "-f 1 -l 3"));
  EXPECT_THAT(perPage, HasSubstr(std::string("Page 1 size: ") + kLandscape));
  EXPECT_THAT(perPage, HasSubstr(std::string("Page 2 size: ") + kLandscape));
  EXPECT_THAT(perPage, HasSubstr(std::string("Page 3 size: ") + kPortrait));
}

TEST_F(OutputTest, TimesNewRomanIsLiberationSerif) {
  Report report;
  Page page;
  Band title{.name = "ReportTitle1", .kind = BandKind::ReportTitle, .height = 100};
  TextBox label;
  label.name = "Etiqueta";
  label.rect = {0, 0, 400, 40};
  // Report texts hold one byte a character: \xBA is the ordinal sign, and the text read back from
  // the PDF below has it in UTF-8. The escape ends at the colon because that is not a hexadecimal
  // digit.
  label.text = "Etiqueta n\xBA: 1 de 4";
  label.font = {.name = "Times New Roman", .size = Points(12), .bold = true};
  title.objects.push_back(label);
  page.bands.push_back(title);
  report.layout.pages.push_back(page);
  auto file = folder.Path() / "etiquetas.pdf";
  ExportPdf(Prepare(report), file);
  // The design asks for Times New Roman, and the file must name the Liberation face in its bold
  // cut. A substring is enough because pdffonts may put a subset tag before the font name.
  EXPECT_THAT(test::PdfFonts(file), HasSubstr("LiberationSerif-Bold"));
  EXPECT_THAT(test::PdfText(file), HasSubstr("Etiqueta nº: 1 de 4"));
}

TEST_F(OutputTest, PrintingOnAPrinter) {
  MemoryDataSet rows({ListRow("3", "A", "1", "ALBA ROS, ANA", "1"), ListRow("3", "B", "1", "CANO PAZ, EVA", "1")});
  auto file = folder.Path() / "impreso.pdf";
  QPrinter printer(QPrinter::HighResolution);
  // With PDF as its output format the QPrinter writes a file, so Print runs the same way without a
  // device and the result can be read back.
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(file.string()));
  Print(Prepare(test::GroupList(rows)), printer);
  EXPECT_EQ(PdfPageCount(file), 2);
  EXPECT_EQ(PdfPageSize(file), kPortrait);
  EXPECT_THAT(test::PdfText(file), HasSubstr("CANO PAZ, EVA"));
}

TEST_F(OutputTest, PreviewShowsThePreparedPagesModally) {
  MemoryDataSet rows({ListRow("3", "A", "1", "ALBA ROS, ANA", "1"), ListRow("3", "B", "1", "CANO PAZ, EVA", "1"),
                      ListRow("6", "A", "1", "DIAZ LUZ, PEDRO", "1")});
  Report report = test::GroupList(rows);
  // This value cannot be a page count, so the check after ShowReport fails if the callback does
  // not get as far as counting.
  int pages = -1;
  std::string caption;
  // ShowReport does not return while the preview is open, so the inspection has to be registered
  // before the call.
  ui::WhenModal([&](QWidget& window) {
    auto* preview = qobject_cast<QPrintPreviewDialog*>(&window);
    ASSERT_NE(preview, nullptr);
    caption = window.windowTitle().toStdString();
    auto* widget = window.findChild<QPrintPreviewWidget*>();
    ASSERT_NE(widget, nullptr);
    // Generates the preview pages at once, so that the count does not depend on whether the widget
    // has already been painted.
    widget->updatePreview();
    pages = widget->pageCount();
    // Closing the dialog is what lets ShowReport return to the test.
    preview->reject();
  });
  ShowReport(report);
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(caption, "Listado por grupos");
  EXPECT_EQ(ui::PendingModalActions(), 0);
}

// The coat of arms may be stored in any of these formats: each is read (automatic sizing gives
// the picture's own size) and painted.
TEST_F(OutputTest, PicturesOfEachStoredFormatArePainted) {
  for (const char* format : {"BMP", "PNG", "JPEG"}) {
    Report report;
    Page page;
    Band title{.name = "ReportTitle1", .kind = BandKind::ReportTitle, .height = 100};
    // The frame is 80 by 80 but the image is 40 by 20, so the sizes checked below can only come
    // from the image itself.
    title.objects.push_back(Picture{.name = "Escudo", .rect = {0, 0, 80, 80}, .image = test::ImageBytes(40, 20, format),
                                    .autoSize = true});
    page.bands.push_back(title);
    report.layout.pages.push_back(page);
    Document document = Prepare(report);
    ASSERT_EQ(document.pages.size(), 1u);
    const Picture* picture = document.pages[0].FindAll<Picture>("Escudo")[0];
    EXPECT_DOUBLE_EQ(picture->rect.width, 40) << format;
    EXPECT_DOUBLE_EQ(picture->rect.height, 20) << format;

    QImage sheet(800, 1200, QImage::Format_RGB32);  // 96 dots per inch: one unit a pixel
    // 96 dots per inch divided by 0.0254 m per inch is 3779.5, rounded to 3780.
    sheet.setDotsPerMeterX(3780);
    sheet.setDotsPerMeterY(3780);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    PaintPage(painter, document.pages[0]);
    painter.end();
    // The picture starts at the 10 mm margins, about 37.8 units in, and 20 across and 10 down from
    // there is its centre.
    QColor inside = sheet.pixelColor(int(Mm(10)) + 20, int(Mm(10)) + 10);
    // The tolerance of 12 is there for JPEG, which does not keep colours exactly.
    EXPECT_NEAR(inside.red(), 200, 12) << format;
    EXPECT_NEAR(inside.green(), 30, 12) << format;
    // 60 units across is outside the 40 wide picture but inside the 80 wide design frame, so a
    // picture stretched to the frame would colour this pixel.
    EXPECT_EQ(sheet.pixelColor(int(Mm(10)) + 60, int(Mm(10)) + 10), QColor(Qt::white)) << format;
  }
}

TEST_F(OutputTest, OutputErrors) {
  MemoryDataSet rows({ListRow("3", "A", "1", "ANA", "1")});
  Document document = Prepare(test::GroupList(rows));
  // The folder "no-existe" is not created, so opening the file must fail and the message must
  // carry the full path.
  auto file = folder.Path() / "no-existe" / "x.pdf";
  try {
    ExportPdf(document, file);
    ADD_FAILURE() << "no error";
  } catch (const EReportError& error) {
    EXPECT_THAT(error.Message(), HasSubstr("Cannot create file \"" + file.string() + "\""));
  }
  // A document without pages is an error, not an empty file.
  EXPECT_THROW(ExportPdf(Document{}, folder.Path() / "vacio.pdf"), EReportError);
}

}  // namespace
}  // namespace report
