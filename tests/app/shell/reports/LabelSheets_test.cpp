/*
 * Checks two printed reports, the labels and the group lists, by preparing them over rows held in
 * memory and judging the result twice. The prepared document is searched for text boxes by name,
 * whose number per page, place, font and frame are compared with the design. The same document is
 * then exported to PDF and read back as text, which shows that the texts also reach the paper. The
 * parameterised suites vary the number of rows to test how pages break, and the two layout tests
 * measure a small case in millimetres.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/shell/reports/FrxEtiqueta.h"
#include "app/shell/reports/FrxListado.h"
#include "platform/report/Prepare.h"
#include "tests/app/shell/support/ReportReview.h"
#include "tests/platform/report/support/MemoryDataSet.h"

namespace shell::reports {
namespace {

using report::Mm;
using report::test::MemoryDataSet;
using ::testing::HasSubstr;
using ::testing::Not;

// The four label rows of one pupil, as the label printout writes them.
void AddLabels(MemoryDataSet& rows, const std::string& curso, const std::string& grupo, int norden) {
  for (int copy = 1; copy <= 4; ++copy) {
    // The four rows of a pupil differ only in "Prueba", from "1 de 4" to "4 de 4". The cie is put
    // together from course, group and number, so "3", "A" and 2 give "CIE3A2" and a label can be
    // traced back to its pupil.
    rows.Rows().push_back({{"norden", std::to_string(norden)}, {"codigo", "12345678"},
                           {"cie", "CIE" + curso + grupo + std::to_string(norden)}, {"curso", curso}, {"grupo", grupo},
                           {"Prueba", std::to_string(copy) + " de 4"}});
  }
}

// Counts the label boxes of each page in page order. A page without labels gives a 0 instead of
// being left out, which is what lets the case without pupils expect {0, 0}.
std::vector<int> LabelsPerPage(const report::Document& document) {
  std::vector<int> counts;
  for (const auto& page : document.pages) counts.push_back(int(page.FindAll<report::TextBox>("Etiqueta").size()));
  return counts;
}

struct LabelCase {
  // Also the ending of the test's name and of the PDF's name, so it must be unique in the suite
  // and hold only letters, digits and underscores.
  const char* name;
  int pupils;
  std::vector<int> labelsPerPage;  // first design's pages, then the second's
};

class LabelSheets : public ::testing::TestWithParam<LabelCase> {
 protected:
  report::test::TempFolder folder;
};

TEST_P(LabelSheets, EveryLabelOnceUnderEachDesign) {
  const LabelCase& c = GetParam();
  MemoryDataSet rows;
  for (int n = 1; n <= c.pupils; ++n) AddLabels(rows, "3", "A", n);
  report::Document document = report::Prepare(FrxEtiqueta(rows));
  EXPECT_EQ(LabelsPerPage(document), c.labelsPerPage);

  auto pdf = test::ExportForReview(document, folder, std::string("labels-") + c.name);
  EXPECT_EQ(pdf.pages, int(c.labelsPerPage.size()));
  EXPECT_EQ(pdf.pageSize, test::kA4Portrait);
  // Counts how often a text occurs in the PDF. The search goes on one character after the last
  // hit, so a text that is the beginning of a longer one is counted there too.
  auto count = [&pdf](const std::string& text) {
    int found = 0;
    for (std::size_t at = pdf.text.find(text); at != std::string::npos; at = pdf.text.find(text, at + 1)) ++found;
    return found;
  };
  // Each label once under each design.
  for (int copy = 1; copy <= 4; ++copy) {
    // Each pupil has one label with this copy number, printed once per design: two pupils give 4
    // hits for "1 de 4".
    EXPECT_EQ(count("Etiqueta nº: " + std::to_string(copy) + " de 4"), 2 * c.pupils) << copy;
  }
  for (int n = 1; n <= c.pupils; ++n) {  // fewer than ten: "Número: 1" is no prefix of another
    // Four copies under two designs make 8 for each pupil.
    EXPECT_EQ(count("Curso: 3º Primaria Grupo: A Número: " + std::to_string(n)), 8) << n;
    EXPECT_EQ(count("C.I.E.: CIE3A" + std::to_string(n)), 8) << n;
  }
  EXPECT_EQ(count("Centro: 12345678"), 8 * c.pupils);
}

// Five pupils give 20 labels. On A4, 297 mm high, the first design has (297 - 8) / 36 = 8 whole
// rows of two, so 16 labels and then 4; the second has (297 - 20) / 35 = 7 rows, so 14 and then 6.
// Without pupils each design still gives one page, with no label on it.
INSTANTIATE_TEST_SUITE_P(Cases, LabelSheets,
                         ::testing::Values(
                             // Two pupils: eight labels, one sheet of each design.
                             LabelCase{"two", 2, {8, 8}},
                             // Sixteen cells of 36 mm on a sheet with 4 mm margins; fourteen of 35 mm
                             // with 10 mm margins.
                             LabelCase{"five", 5, {16, 4, 14, 6}},
                             LabelCase{"none", 0, {0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LabelSheetLayout, CellsInTwoColumnsOfEachDesign) {
  MemoryDataSet rows;
  AddLabels(rows, "6", "B", 7);
  report::Document document = report::Prepare(FrxEtiqueta(rows));
  // Fatal checks here and on the cell count, because the pages and cells are reached by index
  // below.
  ASSERT_EQ(document.pages.size(), 2u);
  struct Design {
    double left, top, height;
  };
  // Left and top of the first cell and the height of a row; the first design starts at the paper's
  // left edge.
  const Design designs[] = {{0, Mm(4), Mm(36)}, {Mm(10), Mm(10), Mm(35)}};
  for (int d = 0; d < 2; ++d) {
    auto cells = document.pages[d].FindAll<report::TextBox>("Etiqueta");
    ASSERT_EQ(cells.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(testing::Message() << "design " << d + 1 << " label " << i + 1);
      // i % 2 is the column and i / 2 the row: the third label (i = 2) of the first design stands
      // at the left, 4 + 36 = 40 mm from the top.
      EXPECT_NEAR(cells[i]->rect.left, designs[d].left + (i % 2) * Mm(105), 1e-6);
      EXPECT_NEAR(cells[i]->rect.top, designs[d].top + (i / 2) * designs[d].height, 1e-6);
      EXPECT_NEAR(cells[i]->rect.width, Mm(105), 1e-6);
      EXPECT_NEAR(cells[i]->rect.height, designs[d].height, 1e-6);
      EXPECT_EQ(cells[i]->font.name, "Times New Roman");
      EXPECT_TRUE(cells[i]->font.bold);
      EXPECT_NEAR(cells[i]->font.size, report::Points(12), 1e-9);
      EXPECT_EQ(cells[i]->vAlign, report::VAlign::Center);
      const report::Frame& frame = cells[i]->frame;
      // The bottom edge must be absent, unlike in the group list, whose cells are framed on all
      // four sides.
      EXPECT_TRUE(frame.left && frame.right && frame.top && !frame.bottom);
      EXPECT_EQ(frame.style, report::LineStyle::Dot);
    }
    // The prepared text holds the accented characters as single bytes (\xBA, \xFA), while the PDF
    // text is compared with the characters themselves. A hex escape takes in every hex digit that
    // follows it, so a text with a letter from a to f right after one would have to be split into
    // two literals.
    EXPECT_THAT(document.pages[d].FindAll<report::TextBox>("Etiqueta")[2]->text,
                HasSubstr("Etiqueta n\xBA: 3 de 4\r\n    Centro: 12345678\r\n    C.I.E.: CIE6B7\r\n"
                          "    Curso:  6\xBA Primaria   Grupo: B   N\xFAmero: 7"));
  }
}

// Group-list rows as the group lists write them: control "1" on the last pupil of each group.
MemoryDataSet GroupRows(const std::vector<std::pair<std::string, int>>& groups) {
  // The first character of the group's key is the course and the rest the group: "3A" gives "3"
  // and "A". Keys therefore need a course of one digit. A group of size 0 adds no row, and so no
  // row with control "1" either.
  MemoryDataSet rows;
  for (const auto& [group, size] : groups) {
    for (int n = 1; n <= size; ++n) {
      rows.Rows().push_back({{"norden", std::to_string(n)}, {"alumno", "APE1 APE2, NOMBRE " + group + std::to_string(n)},
                             {"cie", "CIE" + group + std::to_string(n)}, {"curso", group.substr(0, 1)},
                             {"grupo", group.substr(1)}, {"control", n == size ? "1" : "0"}});
    }
  }
  return rows;
}

struct ListCase {
  const char* name;
  std::vector<std::pair<std::string, int>> groups;  // "3A" and its size, in printing order
  // One entry per expected page, as in headerPerPage; the two lists must be equally long, since
  // the test reads both with the same page index.
  std::vector<int> rowsPerPage;
  std::vector<std::string> headerPerPage;  // course and group the page header shows
};

class GroupLists : public ::testing::TestWithParam<ListCase> {
 protected:
  report::test::TempFolder folder;
};

TEST_P(GroupLists, EachGroupOnPagesOfItsOwn) {
  const ListCase& c = GetParam();
  MemoryDataSet rows = GroupRows(c.groups);
  report::Document document = report::Prepare(FrxListado(rows));
  // Fatal, because the page number is used as an index into the expected lists.
  ASSERT_EQ(document.pages.size(), c.rowsPerPage.size());
  for (std::size_t p = 0; p < document.pages.size(); ++p) {
    SCOPED_TRACE(testing::Message() << "page " << p + 1);
    EXPECT_EQ(int(document.pages[p].FindAll<report::TextBox>("alumno").size()), c.rowsPerPage[p]);
    auto curso = document.pages[p].FindAll<report::TextBox>("Curso");
    auto grupo = document.pages[p].FindAll<report::TextBox>("Grupo");
    ASSERT_EQ(curso.size(), 1u);
    ASSERT_EQ(grupo.size(), 1u);
    // The two header boxes are joined without a blank: for "3A" the course box ends in "PRIMARIA"
    // and the group box adds "A".
    EXPECT_EQ(curso[0]->text + grupo[0]->text, c.headerPerPage[p].substr(0, 1) + "\xBA de PRIMARIA" +
                                                   c.headerPerPage[p].substr(1));
    // Every row on the page belongs to the group in the header.
    for (const report::TextBox* alumno : document.pages[p].FindAll<report::TextBox>("alumno")) {
      // Each pupil's name carries the group's key before the number, so a "3B" row under the "3A"
      // heading would be found out.
      EXPECT_THAT(alumno->text, HasSubstr("NOMBRE " + c.headerPerPage[p]));
    }
  }

  auto pdf = test::ExportForReview(document, folder, std::string("lists-") + c.name);
  EXPECT_EQ(pdf.pages, int(c.rowsPerPage.size()));
  EXPECT_EQ(pdf.pageSize, test::kA4Portrait);
  // The column headings can be compared with single blanks between them because the export helper
  // reduces runs of blanks to one.
  EXPECT_THAT(pdf.text, HasSubstr("Nº Orden Alumnado C.I.E."));
  EXPECT_THAT(pdf.text, HasSubstr("Curso: " + c.headerPerPage[0].substr(0, 1) + "º de PRIMARIA GRUPO: " +
                                  c.headerPerPage[0].substr(1)));
}

// In the long group, 297 mm less 20 mm of margins and 15 mm of header leaves 262 mm, which holds
// 43 rows of 6 mm; the other 7 of the 50 go to the second page. The two rows of "6B" then start a
// third page although the second has room.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupLists,
    ::testing::Values(
        // Three groups in the order given, each on its own page; the last row's flag adds no page.
        ListCase{"three_groups", {{"3A", 2}, {"3B", 1}, {"6A", 3}}, {2, 1, 3}, {"3A", "3B", "6A"}},
        // A group of one: its single row ends the group.
        ListCase{"group_of_one", {{"6C", 1}}, {1}, {"6C"}},
        // A group longer than a page goes on to the next page under the same heading; 43 rows of
        // 6 mm fit under the 15 mm header on a page with 10 mm margins.
        ListCase{"long_group", {{"6A", 50}, {"6B", 2}}, {43, 7, 2}, {"6A", "6A", "6B"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GroupListLayout, FramedCellsUnderTheHeadings) {
  MemoryDataSet rows = GroupRows({{"3A", 2}});
  report::Document document = report::Prepare(FrxListado(rows));
  ASSERT_EQ(document.pages.size(), 1u);
  const auto& page = document.pages[0];
  auto norden = page.FindAll<report::TextBox>("norden");
  auto alumno = page.FindAll<report::TextBox>("alumno");
  auto cie = page.FindAll<report::TextBox>("cie");
  ASSERT_EQ(alumno.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    // Rows start below the top margin and the page header: the first at 25 mm, the second at 31
    // mm.
    double top = Mm(10) + Mm(15) + i * Mm(6);
    EXPECT_NEAR(norden[i]->rect.top, top, 1e-6);
    EXPECT_NEAR(norden[i]->rect.left, Mm(26), 1e-6);
    EXPECT_NEAR(alumno[i]->rect.left, Mm(42), 1e-6);
    // The name column starts at 42 mm and is 94 mm wide, so it ends at 136 mm, exactly where the
    // cie column begins.
    EXPECT_NEAR(alumno[i]->rect.width, Mm(94), 1e-6);
    EXPECT_NEAR(cie[i]->rect.left, Mm(136), 1e-6);
    EXPECT_NEAR(alumno[i]->gapX, Mm(1), 1e-9);
    EXPECT_EQ(norden[i]->hAlign, report::HAlign::Center);
    EXPECT_TRUE(alumno[i]->frame.left && alumno[i]->frame.top && alumno[i]->frame.right && alumno[i]->frame.bottom);
    EXPECT_EQ(alumno[i]->font.name, "Arial");
    EXPECT_NEAR(alumno[i]->font.size, report::Points(10), 1e-9);
  }
  EXPECT_EQ(norden[1]->text, "2");
  EXPECT_EQ(alumno[1]->text, "APE1 APE2, NOMBRE 3A2");
  EXPECT_EQ(cie[1]->text, "CIE3A2");
  auto heading = page.FindAll<report::TextBox>("NOrdenL");
  ASSERT_EQ(heading.size(), 1u);
  // The headings stand 9 mm down inside the 15 mm header, at 19 mm, so 6 mm above the first row.
  EXPECT_NEAR(heading[0]->rect.top, Mm(10) + Mm(9), 1e-6);
  EXPECT_NEAR(heading[0]->font.size, report::Points(9), 1e-9);
  EXPECT_THAT(heading[0]->text, Not(HasSubstr("[")));
}

}  // namespace
}  // namespace shell::reports
