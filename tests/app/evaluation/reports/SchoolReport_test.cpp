#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/evaluation/reports/FrxCentro6.h"
#include "platform/report/Prepare.h"
#include "tests/app/shell/support/ReportReview.h"
#include "tests/platform/report/support/MemoryDataSet.h"
#include "tests/platform/report/support/SampleReports.h"

namespace evaluation::reports {
namespace {

using report::kBarUnitsPerMark;
using report::test::MemoryDataSet;
using ::testing::HasSubstr;

const FrxCentro6Values kSchool{"C.P. San Quorvel", "Villaverde", "12345678"};

struct Group {
  std::string letter;
  std::string global;             // the group's global mark
  std::array<std::string, 5> marks;  // CLGLOBAL, CCLCOM, CCLEXP, CMAT, CCT
};

// The two in-memory tables as the school report fills them: the school's row with the first eight
// groups' letters and global marks, and a row per group in order.
struct Tables {
  MemoryDataSet school;
  MemoryDataSet groups;
};

Tables Fill(const std::array<std::string, 6>& schoolMarks, const std::vector<Group>& groups) {
  Tables t;
  MemoryDataSet::Row row{{"id", "22"},           {"CLGLOBAL", schoolMarks[0]}, {"CCLCOM", schoolMarks[1]},
                         {"CCLEXP", schoolMarks[2]}, {"CMAT", schoolMarks[3]},     {"CCT", schoolMarks[4]},
                         {"globalcentro", schoolMarks[5]}};
  for (int k = 1; k <= 8; ++k) {
    bool shown = k <= int(groups.size());
    row[k == 1 ? "Global_1" : "global_" + std::to_string(k)] = shown ? groups[k - 1].letter : "";
    row["nota_g" + std::to_string(k)] = shown ? groups[k - 1].global : "";
  }
  t.school.Rows().push_back(row);
  int orden = 0;
  for (const Group& g : groups) {
    t.groups.Rows().push_back({{"orden", std::to_string(++orden)}, {"GRUPO", g.letter}, {"CLGLOBAL", g.marks[0]},
                               {"CCLCOM", g.marks[1]}, {"CCLEXP", g.marks[2]}, {"CMAT", g.marks[3]}, {"CCT", g.marks[4]},
                               {"id", ""}, {"globalcentro", ""}});
  }
  return t;
}

double Width(const std::string& mark) {
  if (mark == "---") return 0;
  std::string number = mark;
  for (char& c : number) c = c == ',' ? '.' : c;
  return std::stod(number) * kBarUnitsPerMark;
}

const report::Shape& Bar(const report::PreparedPage& page, const std::string& id, std::size_t which = 0) {
  return *page.FindAll<report::Shape>("Bar" + id).at(which);
}

// Checks a bar against its mark: exact width; white frame lines and no width for "---".
void ExpectBar(const report::Shape& bar, const std::string& mark) {
  EXPECT_DOUBLE_EQ(bar.rect.width, Width(mark)) << mark;
  EXPECT_EQ(bar.outline, mark == "---" ? report::kWhite : report::kBlack) << mark;
}

std::vector<Group> Groups(int count) {
  std::vector<Group> groups;
  for (int k = 0; k < count; ++k) {
    std::string tenth = std::to_string(k);
    groups.push_back({std::string(1, char('A' + k)), "5," + tenth, {"6," + tenth, "7", "5,5", "4," + tenth, "8"}});
  }
  return groups;
}

struct SchoolCase {
  const char* name;
  std::array<std::string, 6> schoolMarks;
  std::vector<Group> groups;
  std::vector<int> groupBandsPerPage;  // page 1 has none
  int lastGroupShown;                  // on page 1
};

class SchoolReport : public ::testing::TestWithParam<SchoolCase> {
 protected:
  MemoryDataSet escudo{{{"brel", report::test::ImageBytes(60, 30)}}};
  report::test::TempFolder folder;
};

TEST_P(SchoolReport, SchoolAndGroupsAgainstTheScale) {
  const SchoolCase& c = GetParam();
  Tables t = Fill(c.schoolMarks, c.groups);
  report::Document document = report::Prepare(FrxCentro6(t.school, t.groups, escudo, [](const std::string& name) {
    return FrxCentro6GetValue(kSchool, name);
  }));
  ASSERT_EQ(document.pages.size(), c.groupBandsPerPage.size());
  const report::PreparedPage& first = document.pages[0];

  // Page 1: the school's block and its global mark.
  const char* ids[] = {"CLGLOBAL", "CCLCOM", "CCLEXP", "CMAT", "CCT", "GLOBALCENTRO"};
  for (int i = 0; i < 6; ++i) ExpectBar(Bar(first, ids[i]), c.schoolMarks[i]);
  // The group rows: those of the first eight groups shown, the others white on white.
  for (int k = 1; k <= 8; ++k) {
    SCOPED_TRACE(testing::Message() << "group row " << k);
    std::string id = "G" + std::to_string(k);
    const report::TextBox& caption = *first.FindAll<report::TextBox>("Name" + id).at(0);
    const report::TextBox& mark = *first.FindAll<report::TextBox>("Mark" + id).at(0);
    bool shown = k <= int(c.groups.size());
    report::Color ink = shown ? report::kBlack : report::kWhite;
    EXPECT_EQ(caption.font.color, ink);
    EXPECT_EQ(mark.font.color, ink);
    EXPECT_EQ(mark.frame.color, ink);
    EXPECT_TRUE(mark.frame.left && mark.frame.right && mark.frame.bottom && !mark.frame.top);
    EXPECT_EQ(first.FindAll<report::Shape>("Zone" + id).at(0)->outline, ink);
    if (shown) {
      EXPECT_EQ(caption.text, "Resultados del Grupo " + c.groups[k - 1].letter);
      EXPECT_EQ(mark.text, c.groups[k - 1].global);
      ExpectBar(Bar(first, id), c.groups[k - 1].global);
    } else {
      EXPECT_EQ(Bar(first, id).rect.width, 0);
      EXPECT_EQ(Bar(first, id).outline, report::kWhite);
    }
  }
  // The grade lines of the global block reach down to the last group shown.
  for (int bound : {5, 6, 7, 9}) {
    auto line = first.FindAll<report::Line>("GlobalLine" + std::to_string(bound));
    ASSERT_EQ(line.size(), 1u);
    EXPECT_DOUBLE_EQ(line[0]->rect.height, 0.7 * (c.lastGroupShown + 1) * kBarUnitsPerMark);
    EXPECT_DOUBLE_EQ(line[0]->rect.left, Bar(first, "GLOBALCENTRO").rect.left + bound * kBarUnitsPerMark);
  }

  // Page 2 on: one band per group, every group, in order.
  std::size_t group = 0;
  for (std::size_t p = 1; p < document.pages.size(); ++p) {
    const report::PreparedPage& page = document.pages[p];
    SCOPED_TRACE(testing::Message() << "page " << p + 1);
    auto levels = page.FindAll<report::TextBox>("NivelGrupo");
    ASSERT_EQ(int(levels.size()), c.groupBandsPerPage[p]);
    EXPECT_EQ(page.FindAll<report::TextBox>("Informe").size(), 1u);
    for (std::size_t b = 0; b < levels.size(); ++b, ++group) {
      const Group& g = c.groups[group];
      EXPECT_EQ(levels[b]->text, "Nivel alcanzado por el alumnado del GRUPO  " + g.letter + "  en las competencias evaluadas.");
      for (int i = 0; i < 5; ++i) ExpectBar(Bar(page, ids[i], b), g.marks[i]);
    }
  }
  EXPECT_EQ(group, c.groups.size());
  EXPECT_EQ(document.pages.back().FindAll<report::TextBox>("Observaciones").size(), 1u);

  auto pdf = shell::test::ExportForReview(document, folder, std::string("school-report-") + c.name);
  EXPECT_EQ(pdf.pages, int(c.groupBandsPerPage.size()));
  EXPECT_EQ(pdf.pageSize, shell::test::kA4Portrait);
  for (const char* expected :
       {"INFORME FINAL DEL CENTRO", "Evaluación final quorvelizada de Educación Primaria. Curso escolar 2015/2016",
        "C.P. San Quorvel", "12345678", "Villaverde", "RESULTADOS DE LA EVALUACIÓN",
        "Nivel alcanzado por el alumnado del Centro en las competencias evaluadas.",
        "Nivel alcanzado por el alumnado del Centro en la evaluación final quorvelizada", "RESULTADOS DEL CENTRO",
        "Competencias en ciencia y tecnología", "IN SU BI NT SB", "OBSERVACIONES:"}) {
    EXPECT_THAT(pdf.text, HasSubstr(expected));
  }
}

std::vector<Group> WithoutScience() {
  std::vector<Group> groups = Groups(3);
  // Nobody in group C presented science: its CCT and its global mark are "---".
  groups[2].marks[4] = "---";
  groups[2].global = "---";
  return groups;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchoolReport,
    ::testing::Values(
        // No sixth-year group: the school's block alone, no group band on page 2.
        SchoolCase{"no_groups", {"---", "---", "---", "---", "---", "---"}, {}, {0, 0}, 0},
        SchoolCase{"three_groups", {"6,5", "7,1", "5", "4,4", "10", "6,5"}, WithoutScience(), {0, 3}, 3},
        // Four group bands fit under page 2's header; the observations box goes on.
        SchoolCase{"eight_groups", {"6,5", "7,1", "5", "4,4", "10", "6,5"}, Groups(8), {0, 4, 4, 0}, 8},
        // Page 1 shows the first eight groups, page 2 all nine.
        SchoolCase{"nine_groups", {"6,5", "7,1", "5", "4,4", "10", "6,5"}, Groups(9), {0, 4, 4, 1}, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SchoolReportValues, NamesInAnyCase) {
  EXPECT_EQ(FrxCentro6GetValue(kSchool, "DENO"), kSchool.deno);
  EXPECT_EQ(FrxCentro6GetValue(kSchool, "loca"), kSchool.loca);
  EXPECT_EQ(FrxCentro6GetValue(kSchool, "Codi"), kSchool.codi);
  EXPECT_EQ(FrxCentro6GetValue(kSchool, "provi"), std::nullopt);
  EXPECT_EQ(FrxCentro6GetValue(kSchool, "fecha"), std::nullopt);
}

}  // namespace
}  // namespace evaluation::reports
