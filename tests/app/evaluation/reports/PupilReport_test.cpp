/*
 * Prepares the pupil report from rows in memory and checks the finished pages, then exports them
 * and checks the text of the PDF. Each pupil row becomes one page: the row gives name, marks and
 * observation, the value handler gives the school's texts, and the Escudo table gives the coat of
 * arms. The main fixture sends all pupil cases through one preparation in a fixed order, because
 * several of them check that nothing carries over from the page before. Separate tests cover the
 * coat of arms, a mark that is no number and the names the handler knows.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/evaluation/reports/Frxinfor6.h"
#include "platform/report/Prepare.h"
#include "platform/rtl/Exception.h"
#include "tests/app/shell/support/ReportReview.h"
#include "tests/platform/report/support/MemoryDataSet.h"
#include "tests/platform/report/support/SampleReports.h"

namespace evaluation::reports {
namespace {

using report::kBarUnitsPerMark;
using report::test::MemoryDataSet;
using ::testing::HasSubstr;

const Frxinfor6Values kSchool{"C.P. San Quorvel", "Villaverde", "En  Villaverde,  a 5  de  mayo  de  2016"};

// Captures nothing: kSchool is a constant of the namespace, so the handler stays valid however
// long the report keeps it.
report::ValueHandler Handler() {
  return [](const std::string& name) { return Frxinfor6GetValue(kSchool, name); };
}

// The marks come in the order CL, CLC, CLE, CM, CCT, CALI. kBars, shownMarks and the mark boxes
// use the same order and are paired by index, so a change here must be made in all of them. The
// cie is built from the name, which lets the PDF test look for "CIE-ANA ALBA ROS".
MemoryDataSet::Row Pupil(std::string alumno, std::string sexo, std::array<std::string, 6> marks, std::string observa) {
  return {{"alumno", alumno}, {"sexo", sexo},     {"cie", "CIE-" + alumno}, {"cl", marks[0]},
          {"clc", marks[1]},  {"cle", marks[2]},  {"cm", marks[3]},         {"cct", marks[4]},
          {"cali", marks[5]}, {"observa", observa}};
}

// Three dashes take the place of a mark that does not exist; the report prints them as they are
// and shows no bar.
const std::array<std::string, 6> kNoPoints{"---", "---", "---", "---", "---", "---"};
constexpr const char* kBars[] = {"BarCL", "BarCLC", "BarCLE", "BarCM", "BarCCT", "BarCALI"};

// One pupil's page as the report prints it; each case is one page of the same preparation, so that
// a pupil's page shows nothing left over from the pupil before him.
struct PupilCase {
  // Names the page in failure messages.
  const char* name;
  MemoryDataSet::Row row;
  // Decides the expected bar as well as the text: "---" means no visible bar, a number means a bar
  // of that length.
  std::array<std::string, 6> shownMarks;
  const char* label;      // the box before the name
  const char* title;      // INFORME and the pupil's form
  const char* level;      // "Nivel alcanzado por ..."
  const char* tutor;      // "El/La  tutor/a ..."
  const char* observa;    // the observation box
};

// Case p is checked against page p, so this order is the page order. A case described as coming
// after another must stay behind it, or it no longer tests what carries over.
const PupilCase kPupils[] = {
    {"girl_with_every_mark",
     Pupil("ANA ALBA ROS", "M", {"6,7", "7,5", "5", "10", "4,2", "7"}, "Trabaja bien."),
     {"6,7", "7,5", "5", "10", "4,2", "7"},
     "Alumna", "INFORME  DE LA ALUMNA", "Nivel alcanzado por la alumna en las competencias evaluadas.",
     "El/La  tutor/a de la alumna", "OBSERVACIONES:\r\nTrabaja bien."},
    // No point row: six "---", no bars, and no observation even where one was recorded.
    {"boy_without_points", Pupil("LUIS BUENO SOL", "H", kNoPoints, ""), kNoPoints, "Alumno", "INFORME  DEL ALUMNO",
     "Nivel alcanzado por el alumno en las competencias evaluadas.", "El/La  tutor/a del alumno",
     "OBSERVACIONES:\r\n"},
    // Mathematics not presented: CM and CALI "---", their bars invisible, the others drawn.
    {"boy_without_maths", Pupil("PEDRO CANO PAZ", "H", {"5,5", "6", "4,9", "---", "9", "---"}, "Falta a menudo."),
     {"5,5", "6", "4,9", "---", "9", "---"}, "Alumno", "INFORME  DEL ALUMNO",
     "Nivel alcanzado por el alumno en las competencias evaluadas.", "El/La  tutor/a del alumno",
     "OBSERVACIONES:\r\nFalta a menudo."},
    // No recorded sex, after a boy: the box is empty, not "Alumno" left from the page before.
    {"pupil_without_sex", Pupil("EVA DIAZ LUZ", "", {"0", "0", "0", "0", "0", "0"}, ""),
     {"0", "0", "0", "0", "0", "0"}, "", "INFORME  DEL ALUMNO/A",
     "Nivel alcanzado por el/la alumno/a en las competencias evaluadas.", "El/La  tutor/a del alumno/a",
     "OBSERVACIONES:\r\n"},
    // A sex other than "H" or "M", after a pupil without one.
    {"pupil_with_other_sex", Pupil("SOL ROS GIL", "X", {"8,1", "8", "8,3", "9,9", "10", "9"}, ""),
     {"8,1", "8", "8,3", "9,9", "10", "9"}, "", "INFORME  DEL ALUMNO/A",
     "Nivel alcanzado por el/la alumno/a en las competencias evaluadas.", "El/La  tutor/a del alumno/a",
     "OBSERVACIONES:\r\n"},
    // A girl after pupils without bars: her bars have black frame lines again.
    {"girl_after_missing_marks", Pupil("ROSA GIL MAR", "M", {"1", "2", "3", "4", "5", "6"}, ""),
     {"1", "2", "3", "4", "5", "6"}, "Alumna", "INFORME  DE LA ALUMNA",
     "Nivel alcanzado por la alumna en las competencias evaluadas.", "El/La  tutor/a de la alumna",
     "OBSERVACIONES:\r\n"},
};

// Reads a mark written with a decimal comma: "6,7" becomes "6.7" and then 6.7. std::stod throws on
// "---", so the caller has to rule out the dashes first.
double Mark(const std::string& text) {
  std::string number = text;
  for (char& c : number) c = c == ',' ? '.' : c;
  return std::stod(number);
}

// Throws when the page has no such box or more than one, so a doubled box fails the test instead
// of the first one being read by chance. The result refers into the page, which must outlive it.
const report::TextBox& One(const report::PreparedPage& page, const char* name) {
  auto found = page.FindAll<report::TextBox>(name);
  if (found.size() != 1) throw std::runtime_error(std::string("not one ") + name);
  return *found[0];
}

// A new fixture is built for each test, so the rows are filled once per test and no test sees
// another's data.
class PupilReport : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const PupilCase& c : kPupils) pupils.Rows().push_back(c.row);
  }
  MemoryDataSet pupils;
  MemoryDataSet escudo{{{"brel", report::test::ImageBytes(60, 30)}}};
  report::test::TempFolder folder;
};

TEST_F(PupilReport, EveryPupilOnAPageOfHisOwn) {
  report::Document document = report::Prepare(Frxinfor6(pupils, escudo, Handler()));
  // Stops the test on a wrong count, because the loop indexes the pages by case and would read
  // past the end if there were fewer.
  ASSERT_EQ(document.pages.size(), std::size(kPupils));
  for (std::size_t p = 0; p < std::size(kPupils); ++p) {
    const PupilCase& c = kPupils[p];
    const report::PreparedPage& page = document.pages[p];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page.orientation, report::Orientation::Portrait);
    EXPECT_EQ(One(page, "AlumnoL").text, c.label);
    EXPECT_EQ(One(page, "Alumno").text, c.row.at("alumno"));
    EXPECT_EQ(One(page, "Titulo").text, c.title);
    EXPECT_EQ(One(page, "Nivel1").text, c.level);
    EXPECT_EQ(One(page, "Tutor").text, c.tutor);
    EXPECT_EQ(One(page, "Observa").text, c.observa);
    EXPECT_EQ(One(page, "Centro").text, kSchool.centro);
    EXPECT_EQ(One(page, "Localidad").text, kSchool.localidad);
    EXPECT_EQ(One(page, "Fecha").text, kSchool.fecha);
    EXPECT_EQ(page.FindAll<report::TextBox>("Pie").size(), 1u);
    EXPECT_EQ(page.FindAll<report::Picture>("Escudo").size(), 1u);
    const char* markBoxes[] = {"MarkCL", "MarkCLC", "MarkCLE", "MarkCM", "MarkCCT", "MarkCALI"};
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(kBars[i]);
      EXPECT_EQ(One(page, markBoxes[i]).text, c.shownMarks[i]);
      auto bar = page.FindAll<report::Shape>(kBars[i]);
      ASSERT_EQ(bar.size(), 1u);
      // A missing mark does not remove the bar: it is still found once on the page, but with no
      // width and a white outline, so that no thin black line is left where it would start.
      if (c.shownMarks[i] == "---") {
        EXPECT_EQ(bar[0]->rect.width, 0);
        EXPECT_EQ(bar[0]->outline, report::kWhite);
      } else {
        // The length is proportional to the mark: "7,5" gives 7.5 * kBarUnitsPerMark. A mark of
        // "0" comes through here too, so its bar has no width either but keeps the black outline,
        // unlike that of a missing mark.
        EXPECT_DOUBLE_EQ(bar[0]->rect.width, Mark(c.shownMarks[i]) * kBarUnitsPerMark);
        EXPECT_EQ(bar[0]->outline, report::kBlack);
        EXPECT_EQ(bar[0]->fill, 0x008000u);
      }
    }
  }
}

// The scale lines and the bars must share one origin and one unit, or a bar would end in the zone
// of another grade. The bars' left edge serves as the origin for each position checked here.
TEST_F(PupilReport, MarksEndInTheZonesOfTheirGrades) {
  report::Document document = report::Prepare(Frxinfor6(pupils, escudo, Handler()));
  const report::PreparedPage& page = document.pages[0];
  double left = document.pages[0].FindAll<report::Shape>("BarCL")[0]->rect.left;
  // The grade bounds' lines cross the five competence rows and, apart, the final mark's row.
  const std::pair<const char*, int> lines[] = {{"Line5", 5}, {"Line6", 6}, {"Line7", 7}, {"Line9", 9}};
  // The four bounds part the scale into five zones. With the first girl's marks, "4,2" ends before
  // Line5 and "7,5" ends between Line7 and Line9.
  for (const auto& [name, bound] : lines) {
    auto block1 = page.FindAll<report::Line>(std::string("Escala1") + name);
    auto block2 = page.FindAll<report::Line>(std::string("Escala2") + name);
    ASSERT_EQ(block1.size(), 1u);
    ASSERT_EQ(block2.size(), 1u);
    EXPECT_DOUBLE_EQ(block1[0]->rect.left, left + bound * kBarUnitsPerMark);
    // One row is 26.46 high, so the line over the five competence rows measures 5 * 26.46 = 132.3.
    EXPECT_NEAR(block1[0]->rect.height, 5 * 26.46, 1e-9);
    EXPECT_NEAR(block2[0]->rect.height, 26.46, 1e-9);
  }
  // A 10 ends at the right of its zone's frame.
  const report::Shape* zone = page.FindAll<report::Shape>("ZoneCM")[0];
  // The tolerance is wider than in the other checks: the frame's right edge has to come within 0.1
  // of the end of a ten's bar, not match it exactly.
  EXPECT_NEAR(zone->rect.left + zone->rect.width, left + 10 * kBarUnitsPerMark, 0.1);
  // The page: 10 mm margins, the header, then the pupil's band.
  EXPECT_NEAR(One(page, "Titulo").rect.top, report::Mm(10) + 105.8 + 7.6, 1e-9);
  EXPECT_NEAR(zone->rect.left, report::Mm(10) + 309.9, 1e-9);
}

// The expected texts have single blanks where the report's own strings have two: "En  Villaverde,
// a 5" on the page is looked for as "En Villaverde, a 5" in the text taken from the PDF.
TEST_F(PupilReport, PdfForTheFamilies) {
  auto pdf = shell::test::ExportForReview(report::Prepare(Frxinfor6(pupils, escudo, Handler())), folder, "pupil-report");
  EXPECT_EQ(pdf.pages, int(std::size(kPupils)));
  EXPECT_EQ(pdf.pageSize, shell::test::kA4Portrait);
  for (const char* expected :
       {"INFORME DE LA ALUMNA", "INFORME DEL ALUMNO", "INFORME DEL ALUMNO/A", "ANA ALBA ROS", "CIE-ANA ALBA ROS",
        "Centro: C.P. San Quorvel Localidad: Villaverde", "RESULTADOS DE LA EVALUACIÓN",
        "Evaluación final quorvelizada de Educación Primaria. Curso escolar 2015/2016",
        "Nivel alcanzado por la alumna en la evaluación final quorvelizada", "Competencia en comunicación lingüística",
        "Comprensión oral y escrita", "Expresión escrita", "Competencia matemática", "Competencias en ciencia y tecnología",
        "IN SU BI NT SB", "OBSERVACIONES:", "Trabaja bien.", "En Villaverde, a 5 de mayo de 2016",
        "El/La tutor/a de la alumna", "El/La tutor/a del alumno/a", "(Sello del centro)", "Fdo:",
        "Ley orgánica 2/2006", "competencias básicas evaluadas."}) {
    EXPECT_THAT(pdf.text, HasSubstr(expected));
  }
}

// The coat of arms: read from the Escudo row when there is one; an empty table or a picture that
// cannot be read leaves the box empty and the report prints.
struct EscudoCase {
  // Becomes part of the generated test's name, where GoogleTest allows only letters, digits and
  // underscores.
  const char* name;
  std::vector<MemoryDataSet::Row> rows;
  bool drawn;
};

class PupilReportEscudo : public ::testing::TestWithParam<EscudoCase> {
 protected:
  report::test::TempFolder folder;
};

TEST_P(PupilReportEscudo, ReportPrints) {
  // One pupil without marks is enough, so that only the Escudo rows differ between the cases.
  MemoryDataSet pupils{Pupil("ANA ALBA ROS", "M", kNoPoints, "")};
  MemoryDataSet escudo;
  escudo.Rows() = GetParam().rows;
  report::Document document = report::Prepare(Frxinfor6(pupils, escudo, Handler()));
  ASSERT_EQ(document.pages.size(), 1u);
  auto picture = document.pages[0].FindAll<report::Picture>("Escudo");
  ASSERT_EQ(picture.size(), 1u);
  EXPECT_EQ(!picture[0]->image.empty(), !GetParam().rows.empty());
  // Drawn into the designed box, never sized to the picture.
  EXPECT_NEAR(picture[0]->rect.width, 170.1, 1e-9);
  EXPECT_NEAR(picture[0]->rect.height, 76.3, 1e-9);
  // The export is part of the check: it has to finish with one page and its text even when the
  // table is empty or the bytes are not a picture.
  auto pdf = shell::test::ExportForReview(document, folder, std::string("pupil-escudo-") + GetParam().name);
  EXPECT_EQ(pdf.pages, 1);
  EXPECT_THAT(pdf.text, HasSubstr("INFORME DE LA ALUMNA"));
}

// The 300 by 40 picture is much flatter than the 170.1 by 76.3 box, so a box that took its size or
// proportions from the picture would fail the test.
INSTANTIATE_TEST_SUITE_P(Cases, PupilReportEscudo,
                         ::testing::Values(EscudoCase{"picture", {{{"brel", report::test::ImageBytes(300, 40, "BMP")}}}, true},
                                           EscudoCase{"no_row", {}, false},
                                           EscudoCase{"damaged", {{{"brel", "not a picture"}}}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Dashes are accepted in place of a number, but other words are not: "siete" in the second mark
// makes the whole preparation throw, although the other five marks can be read.
TEST(PupilReportMarks, AMarkThatIsNoNumberIsAnError) {
  MemoryDataSet pupils{Pupil("ANA ALBA ROS", "M", {"6,7", "siete", "5", "10", "4,2", "7"}, "")};
  MemoryDataSet escudo;
  EXPECT_THROW(report::Prepare(Frxinfor6(pupils, escudo, Handler())), rtl::Exception);
}

// Case does not matter in the names. An unknown name gives nullopt and not an empty text, so the
// two can be told apart; provi is a value of the record sheet but not of this report.
TEST(PupilReportValues, NamesInAnyCase) {
  EXPECT_EQ(Frxinfor6GetValue(kSchool, "CENTRO"), kSchool.centro);
  EXPECT_EQ(Frxinfor6GetValue(kSchool, "centro"), kSchool.centro);
  EXPECT_EQ(Frxinfor6GetValue(kSchool, "Localidad"), kSchool.localidad);
  EXPECT_EQ(Frxinfor6GetValue(kSchool, "FECHA"), kSchool.fecha);
  EXPECT_EQ(Frxinfor6GetValue(kSchool, "provi"), std::nullopt);
  EXPECT_EQ(Frxinfor6GetValue(kSchool, "mysexoTT"), std::nullopt);
}

}  // namespace
}  // namespace evaluation::reports
