/*
 * Checks the Document that Prepare makes of a Report, before any output: how rows are divided into
 * pages, where bands stand, and what hooks, variables and data fields put in the objects. Most
 * tests take a sample report fed by a MemoryDataSet, change the design or its hooks where needed,
 * call Prepare and then look up the printed copies by object name with FindAll. Positions are in
 * units of 96 to the inch, so Mm(10) is about 37.8, and they count from the edge of the sheet,
 * margins included.
 */
#include "platform/report/Prepare.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/report/Context.h"
#include "platform/report/ReportError.h"
#include "tests/platform/report/support/SampleReports.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace report {
namespace {

using test::ListRow;
using test::MemoryDataSet;

class PrepareTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::test::TheApplication(); }
};

// A box in a data band is printed once a row, so the result has one entry for each row on the
// page, in the order in which FindAll returns them.
std::vector<std::string> Texts(const PreparedPage& page, std::string_view name) {
  std::vector<std::string> texts;
  for (const TextBox* box : page.FindAll<TextBox>(name)) texts.push_back(box->text);
  return texts;
}

using Strings = std::vector<std::string>;

// The last argument of ListRow is the page break flag, "1" on the last row of each group: rows 2,
// 3 and 5 here.
MemoryDataSet ThreeGroups() {
  return MemoryDataSet({ListRow("3", "A", "1", "ALBA ROS, ANA", "0"), ListRow("3", "A", "2", "BUENO SOL, LUIS", "1"),
                        ListRow("3", "B", "1", "CANO PAZ, EVA", "1"), ListRow("6", "A", "1", "DIAZ LUZ, PEDRO", "0"),
                        ListRow("6", "A", "2", "ESTE MAR, SARA", "1")});
}

// The flag belongs to the row that ends a group but acts before the following one. Rows 2 and 3
// therefore start pages 2 and 3, and the flag on row 5 has no row after it and must not add an
// empty page.
TEST_F(PrepareTest, FlagSetOnAGroupsLastRowStartsThePageOfTheNext) {
  MemoryDataSet rows = ThreeGroups();
  Document document = Prepare(test::GroupList(rows));
  ASSERT_EQ(document.pages.size(), 3u);
  EXPECT_EQ(Texts(document.pages[0], "alumno"), (Strings{"ALBA ROS, ANA", "BUENO SOL, LUIS"}));
  EXPECT_EQ(Texts(document.pages[1], "alumno"), (Strings{"CANO PAZ, EVA"}));
  EXPECT_EQ(Texts(document.pages[2], "alumno"), (Strings{"DIAZ LUZ, PEDRO", "ESTE MAR, SARA"}));
  // Each page header shows the course and group of the rows printed under it.
  EXPECT_EQ(Texts(document.pages[0], "Curso"), (Strings{"Curso: 3\xBA de PRIMARIA"}));
  EXPECT_EQ(Texts(document.pages[1], "Grupo"), (Strings{"GRUPO: B"}));
  EXPECT_EQ(Texts(document.pages[2], "Curso"), (Strings{"Curso: 6\xBA de PRIMARIA"}));
  // Rows follow each other under the header, from the top margin.
  const auto cells = document.pages[0].FindAll<TextBox>("alumno");
  // The first row stands under the 10 mm margin and the 15 mm header, at 25 mm; the second is one
  // 6 mm row lower, at 31 mm.
  EXPECT_NEAR(cells[0]->rect.top, Mm(10) + Mm(15), 1e-9);
  EXPECT_NEAR(cells[1]->rect.top, Mm(10) + Mm(21), 1e-9);
  EXPECT_NEAR(cells[0]->rect.left, Mm(10) + Mm(32), 1e-9);
}

TEST_F(PrepareTest, FlagSetInTheDesignStartsAPageForEveryRowButTheFirst) {
  MemoryDataSet rows = ThreeGroups();
  Report report = test::GroupList(rows);
  // Find gives access to the band inside the report, so a reference is needed for the changes to
  // reach Prepare.
  Band& data = *report.layout.pages[0].Find("MasterData1");
  // The hook is taken off so that startNewPage keeps the value set here for each row, whatever the
  // flag in the data says.
  data.beforePrint = nullptr;
  data.startNewPage = true;
  // Five rows give five pages: a break before the first row as well would make six.
  EXPECT_EQ(Prepare(report).pages.size(), 5u);
}

TEST_F(PrepareTest, RowsThatDoNotFitGoOnTheNextPage) {
  MemoryDataSet rows;
  // All the flags are "0", so height alone decides where a page ends.
  for (int i = 1; i <= 100; ++i) rows.Rows().push_back(ListRow("3", "A", std::to_string(i), "X", "0"));
  Document document = Prepare(test::GroupList(rows));
  // 297 mm less two 10 mm margins and the 15 mm header leave room for 43 rows of 6 mm.
  ASSERT_EQ(document.pages.size(), 3u);
  // The room is 297 - 20 - 15 = 262 mm, and 262 / 6 = 43.7, so 43 whole rows fit; 100 - 2 x 43
  // leaves 14 for the last page.
  EXPECT_EQ(Texts(document.pages[0], "alumno").size(), 43u);
  EXPECT_EQ(Texts(document.pages[1], "alumno").size(), 43u);
  EXPECT_EQ(Texts(document.pages[2], "alumno").size(), 14u);
  EXPECT_EQ(Texts(document.pages[1], "norden").front(), "44");
  for (const PreparedPage& page : document.pages) {
    EXPECT_EQ(page.FindAll<TextBox>("H2").size(), 1u);  // the header on every page
    for (const TextBox* cell : page.FindAll<TextBox>("alumno")) {
      // 287 mm is the sheet less the bottom margin. The small allowance covers rounding in the
      // added row heights.
      EXPECT_LE(cell->rect.top + cell->rect.height, Mm(287) + 1e-6);
    }
  }
}

// The three rows cover the cases of the pupil report: marks with a decimal comma, "---" for no
// mark, both values of "sexo" and an empty one, and remarks present or empty.
MemoryDataSet Pupils() {
  return MemoryDataSet({
      {{"alumno", "ANA ALBA ROS"}, {"sexo", "M"}, {"cie", "1"}, {"cl", "6,5"}, {"cm", "10"}, {"cali", "7"},
       {"observa", "Muy bien"}},
      {{"alumno", "LUIS BUENO SOL"}, {"sexo", "H"}, {"cie", "2"}, {"cl", "4,9"}, {"cm", "---"}, {"cali", "---"},
       {"observa", ""}},
      {{"alumno", "EVA CANO PAZ"}, {"sexo", ""}, {"cie", "3"}, {"cl", "0"}, {"cm", "5"}, {"cali", "5"},
       {"observa", ""}},
  });
}

TEST_F(PrepareTest, PupilReportGivesAPagePerPupilWithBarsValuesAndVariables) {
  MemoryDataSet pupils = Pupils();
  MemoryDataSet escudo({{{"brel", test::ImageBytes(40, 20)}}});
  Document document = Prepare(test::PupilReport(pupils, escudo));
  ASSERT_EQ(document.pages.size(), 3u);
  // Marks are given as the numbers the bars must show: "6,5" is read as 6.5 and "---" counts as 0,
  // which leaves a bar of no width.
  const struct {
    double cl, cm, cali;
    const char* title;
    const char* label;
  } expected[] = {
      {6.5, 10, 7, "INFORME  DE LA ALUMNA", "Alumna"},
      {4.9, 0, 0, "INFORME  DEL ALUMNO", "Alumno"},
      // No recorded sex: the label keeps what the previous row left in it, as the script does.
      {0, 5, 5, "INFORME  DEL ALUMNO/A", "Alumno"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const PreparedPage& page = document.pages[i];
    const double marks[] = {expected[i].cl, expected[i].cm, expected[i].cali};
    for (int b = 0; b < 3; ++b) {
      auto bars = page.FindAll<Shape>("Bar" + std::to_string(b + 1));
      ASSERT_EQ(bars.size(), 1u);
      // A bar is 37.792854 units long for each point of the mark, so 6.5 gives about 245.65 and a
      // full 10 gives 377.92854.
      EXPECT_DOUBLE_EQ(bars[0]->rect.width, marks[b] * 37.792854) << "page " << i << " bar " << b;
    }
    EXPECT_EQ(Texts(page, "Titulo"), (Strings{expected[i].title}));
    EXPECT_EQ(Texts(page, "AlumnoL"), (Strings{expected[i].label}));
    EXPECT_EQ(Texts(page, "CentroV"), (Strings{"C.P. San Quorvel"}));
    EXPECT_EQ(Texts(page, "LocalidadV"), (Strings{"Villaverde"}));
    EXPECT_EQ(Texts(page, "Fecha"), (Strings{"En  Villaverde,  a 5  de  mayo  de  2016"}));
    EXPECT_EQ(page.FindAll<TextBox>("Pie").size(), 1u);
    auto escudos = page.FindAll<Picture>("Escudo");
    ASSERT_EQ(escudos.size(), 1u);
    // The picture comes from the second data set, and its stored bytes must reach the page
    // unchanged.
    EXPECT_EQ(escudos[0]->image, test::ImageBytes(40, 20));
    EXPECT_DOUBLE_EQ(escudos[0]->rect.width, 170.1);  // the hook switched automatic sizing off
  }
  EXPECT_EQ(Texts(document.pages[0], "Observa"), (Strings{"OBSERVACIONES:\r\nMuy bien"}));
  EXPECT_DOUBLE_EQ(document.pages[0].FindAll<Shape>("Bar2")[0]->rect.width, 377.92854);
  // The page footer stands at the bottom margin.
  const TextBox* foot = document.pages[0].FindAll<TextBox>("Pie")[0];
  // The footer band is 71.8 units high and ends at the bottom margin; the box is 0.8 below the top
  // of the band, which puts it at about 1013.7 units.
  EXPECT_NEAR(foot->rect.top, kA4Long - Mm(10) - 71.8 + 0.8, 1e-9);
}

TEST_F(PrepareTest, EveryPreparationStartsFromTheDesign) {
  MemoryDataSet pupils = Pupils();
  MemoryDataSet escudo({{{"brel", test::ImageBytes(40, 20)}}});
  Report report = test::PupilReport(pupils, escudo);
  Document first = Prepare(report);
  // The hooks change texts and bar widths while printing, but on a copy: after a run the design
  // still has its empty text and its bar of 100 units.
  EXPECT_EQ(std::get<TextBox>(report.layout.pages[0].Find("MasterData1")->objects[5]).text, "");
  EXPECT_DOUBLE_EQ(report.layout.pages[0].Find("MasterData1")->Get<Shape>("Bar1").rect.width, 100);
  Document second = Prepare(report);
  ASSERT_EQ(second.pages.size(), first.pages.size());
  // The label on page 3 is the one left over from row 2, so it is the text that most depends on
  // what went before within a run.
  EXPECT_EQ(Texts(second.pages[2], "AlumnoL"), Texts(first.pages[2], "AlumnoL"));
  // Without the hook switching it off, automatic sizing gives the picture its own size.
  report.layout.pages[0].Find("PageHeader1")->beforePrint = [](Context&, Band& band) {
    // This hook replaces the sample's own and sets just the data field. Automatic sizing stays on,
    // and the width becomes the image's 40 instead of the 170.1 of the design.
    band.Get<Picture>("Escudo").dataField = "brel";
  };
  Document third = Prepare(report);
  const Picture* escudo2 = third.pages[0].FindAll<Picture>("Escudo")[0];
  EXPECT_DOUBLE_EQ(escudo2->rect.width, 40);
  EXPECT_DOUBLE_EQ(escudo2->rect.height, 20);
}

TEST_F(PrepareTest, TitleOnTheFirstPageHeaderOnEveryPageSummaryAfterTheLastRow) {
  MemoryDataSet rows;
  for (int i = 1; i <= 40; ++i) rows.Rows().push_back({{"orden", std::to_string(i)}, {"alumno", "A"}});
  Document document = Prepare(test::RecordSheet(rows));
  // Landscape: 793.7 units high, 718.1 within the margins; less the title (351.5) and the header
  // (71.8) room for 15 rows of 18.9 on the first page, then 34 a page; the summary (306.1) does
  // not fit under the last 25 rows on page 2.
  ASSERT_EQ(document.pages.size(), 3u);
  for (const PreparedPage& page : document.pages) {
    EXPECT_EQ(page.orientation, Orientation::Landscape);
    // In landscape the long side of the sheet is the width.
    EXPECT_DOUBLE_EQ(page.width, kA4Long);
    EXPECT_EQ(page.FindAll<TextBox>("Cabecera").size(), 1u);
  }
  EXPECT_EQ(document.pages[0].FindAll<TextBox>("Acta").size(), 1u);
  EXPECT_EQ(document.pages[1].FindAll<TextBox>("Acta").size(), 0u);
  EXPECT_EQ(Texts(document.pages[0], "Orden").size(), 15u);
  // These 25 rows take 472.5 of the 646.3 units under the header. The 173.8 left would hold nine
  // more rows but not the summary of 306.1.
  EXPECT_EQ(Texts(document.pages[1], "Orden").size(), 25u);
  // The page opened for the summary repeats the header but prints no row again.
  EXPECT_EQ(Texts(document.pages[2], "Orden").size(), 0u);
  EXPECT_EQ(document.pages[2].FindAll<TextBox>("Sello").size(), 1u);
  // Header under the title on the first page, at the top margin on the others.
  EXPECT_NEAR(document.pages[0].FindAll<TextBox>("Cabecera")[0]->rect.top, Mm(10) + 351.5 + 3.8, 1e-9);
  EXPECT_NEAR(document.pages[1].FindAll<TextBox>("Cabecera")[0]->rect.top, Mm(10) + 3.8, 1e-9);
}

TEST_F(PrepareTest, LabelsInTwoColumnsUnderTwoPageDesigns) {
  MemoryDataSet rows;
  for (int i = 1; i <= 5; ++i) rows.Rows().push_back({{"Prueba", std::to_string(i) + " de 4"}});
  Report report;
  report.AddDataSet("frxDBetique1", rows);
  // The two designs differ in label height alone and name the same data set, so the rows have to
  // be read from the first again for the second design.
  for (double height : {36.0, 35.0}) {
    // With no side margins the two columns of 105 mm fill the 210 mm width of the sheet exactly.
    Page page{.marginLeft = 0, .marginTop = Mm(4), .marginRight = 0, .marginBottom = Mm(4), .mirrorMargins = true};
    Band labels{.name = "ETI", .kind = BandKind::MasterData, .height = Mm(height), .dataSet = "frxDBetique1",
                .columns = 2, .columnWidth = Mm(105)};
    TextBox cell;
    cell.name = "Etiqueta";
    cell.rect = {0, 0, Mm(105), Mm(height)};
    cell.text = "Etiqueta n\xBA: [frxDBetique1.\"Prueba\"]";
    cell.font = {.name = "Times New Roman", .size = Points(12), .bold = true};
    cell.frame = {.left = true, .top = true, .right = true, .style = LineStyle::Dot};
    labels.objects.push_back(cell);
    page.bands.push_back(labels);
    report.layout.pages.push_back(page);
  }
  Document document = Prepare(report);
  ASSERT_EQ(document.pages.size(), 2u);  // every row once under each design
  for (std::size_t p = 0; p < 2; ++p) {
    auto cells = document.pages[p].FindAll<TextBox>("Etiqueta");
    ASSERT_EQ(cells.size(), 5u);
    double height = p == 0 ? Mm(36) : Mm(35);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(cells[i]->text, "Etiqueta n\xBA: " + std::to_string(i + 1) + " de 4");
      // Labels run across before they go down. The fifth (i = 4) has 4 % 2 = 0 and 4 / 2 = 2, so
      // under the first design it stands in the left column at 4 + 2 x 36 = 76 mm.
      EXPECT_NEAR(cells[i]->rect.left, (i % 2) * Mm(105), 1e-9);
      EXPECT_NEAR(cells[i]->rect.top, Mm(4) + (i / 2) * height, 1e-9);
    }
  }
}

TEST_F(PrepareTest, BadTemplatesGiveClearErrors) {
  MemoryDataSet rows = ThreeGroups();
  // Each case damages a sound template in one place and gives the exact message expected; "what"
  // tells the cases apart when a check fails.
  const struct {
    const char* what;
    std::function<void(Report&)> spoil;
    const char* message;
  } cases[] = {
      {"data set", [](Report& r) { r.layout.pages[0].bands[1].dataSet = "frxNada"; },
       "Report data set \"frxNada\" not found"},
      {"child", [](Report& r) { r.layout.pages[0].bands[1].child = "Child9"; }, "Report band \"Child9\" not found"},
      {"child kind", [](Report& r) { r.layout.pages[0].bands[1].child = "PageHeader1"; },
       "Report band \"PageHeader1\" is not a child band"},
      {"object", [](Report& r) {
         // The lookup happens inside the hook, so the error arises while the band is being printed
         // and has to come out through Prepare.
         r.layout.pages[0].bands[1].beforePrint = [](Context& c, Band&) { c.Get<Shape>("Bar9"); };
       }, "Report object \"Bar9\" not found"},
      {"kind", [](Report& r) {
         // "alumno" exists but is a text box, so asking for it as a shape must give a different
         // message from a name that is not there.
         r.layout.pages[0].bands[1].beforePrint = [](Context& c, Band&) { c.Get<Shape>("alumno"); };
       }, "Report object \"alumno\" is not a shape"},
      {"field", [](Report& r) {
         std::get<TextBox>(r.layout.pages[0].bands[1].objects[1]).text = "[frxDBListado.\"nada\"]";
       }, "Field \"nada\" not found"},
  };
  for (const auto& c : cases) {
    // The report is built anew for each case, so that the damage of one does not reach the next.
    Report report = test::GroupList(rows);
    c.spoil(report);
    try {
      Prepare(report);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const rtl::Exception& error) {
      EXPECT_EQ(error.Message(), c.message) << c.what;
    }
  }
}

TEST_F(PrepareTest, UnknownNamesPrintEmptyAndNamesIgnoreCase) {
  MemoryDataSet rows({ListRow("3", "A", "1", "ANA", "1")});
  Report report = test::GroupList(rows);
  std::vector<std::string> asked;
  // Answers names that the report itself cannot, and records each request so that the test can see
  // which ones got this far.
  report.values = [&](const std::string& name) -> std::optional<std::string> {
    asked.push_back(name);
    if (name == "Conocido") return "valor";
    return std::nullopt;
  };
  // The band is called "MasterData1"; finding it in small letters is part of the check.
  Band& data = *report.layout.pages[0].Find("masterdata1");
  std::get<TextBox>(data.objects[1]).text = "[Conocido]/[desconocido]/[FRXDBLISTADO.\"ALUMNO\"]/[Var]";
  // The variable is written as VAR, read as var and printed as Var. It has no value at first and
  // reads as empty, so the one row gives "v"; a second run of the hook would give "vv".
  data.beforePrint = [](Context& c, Band&) { c.SetVariable("VAR", "v" + c.Variable("var")); };
  Document document = Prepare(report);
  // The four parts are the resolver's answer, nothing for the unknown name, the field found in
  // spite of its capitals, and the variable.
  EXPECT_EQ(Texts(document.pages[0], "ALUMNO"), (Strings{"valor//ANA/v"}));
  // The data field and the variable are missing here because both are settled without asking the
  // resolver, which gets names with their case as written.
  EXPECT_EQ(asked, (Strings{"Conocido", "desconocido"}));
}

}  // namespace
}  // namespace report
