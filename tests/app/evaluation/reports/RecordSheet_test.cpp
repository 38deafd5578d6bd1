/*
 * Prepares the record sheet of a group from rows in memory and checks lines, headings, counts and
 * signatures on the pages, then the text of the exported PDF. GroupRows supplies the repeated
 * lines and School the single values, which the report asks for by name through a handler. The
 * parameterised test varies the number of pupils to see how the lines break over the pages. A
 * second test looks into the cells of a twelve-pupil sheet, and the last one calls the value
 * function directly, without a report.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/evaluation/reports/Frxacta6.h"
#include "platform/report/Prepare.h"
#include "tests/app/shell/support/ReportReview.h"
#include "tests/platform/report/support/MemoryDataSet.h"
#include "tests/platform/report/support/SampleReports.h"

namespace evaluation::reports {
namespace {

using report::test::MemoryDataSet;
using ::testing::HasSubstr;

// The sheet's rows as the record sheet writes them: the pupils with their marks (every fourth
// without a point row), then filler lines numbered up to 30.
MemoryDataSet GroupRows(int pupils) {
  MemoryDataSet rows;
  // Indexed by i % 6, so pupil 1 has "RE", pupil 5 has "AA", and pupils 6 and 12 have no measure.
  const char* measures[] = {"", "RE", "ACS", "PA", "DLC", "AA"};
  for (int i = 1; i <= pupils; ++i) {
    bool points = i % 4 != 0;
    rows.Rows().push_back({{"orden", std::to_string(i)},
                           {"alumno", "APELLIDO" + std::to_string(i) + " SEGUNDO, NOMBRE"},
                           {"medidas", measures[i % 6]},
                           {"cl", points ? "6,7" : "---"},
                           {"cl_literal", points ? "BIEN" : "------"},
                           {"cm", points ? "4,9" : "---"},
                           {"cm_literal", points ? "INSUFICIENTE" : "------"},
                           {"cct", points ? "9,5" : "---"},
                           {"cct_literal", points ? "SOBRESALIENTE" : "------"},
                           {"cali", points ? "7" : "---"},
                           {"cali_literal", points ? "NOTABLE" : "------"}});
  }
  // Twelve pupils get fillers 13 to 30; thirty or more get none. The fillers carry each field as
  // an empty text instead of leaving it out, so they have the same fields as a pupil's row.
  for (int i = pupils + 1; i <= 30; ++i) {
    rows.Rows().push_back({{"orden", std::to_string(i)}, {"alumno", ""}, {"medidas", ""}, {"cl", ""}, {"cl_literal", ""},
                           {"cm", ""}, {"cm_literal", ""}, {"cct", ""}, {"cct_literal", ""}, {"cali", ""},
                           {"cali_literal", ""}});
  }
  return rows;
}

// Sets only some of the counts and no totals: the report has to add them up, as TH 7 and TM 5 to
// 12. Counts not set here, such as caliCCT, keep the struct's defaults, which the tests expect to
// print as zero counts.
Frxacta6Values School() {
  Frxacta6Values v;
  v.grupo = "B";
  v.deno = "C.P. San Quorvel";
  v.loca = "Villaverde";
  v.provi = "Montalba";
  v.codi = "12345678";
  v.fecha = "En  Villaverde,  a 20  de  junio  de  2016";
  v.TH = 7;
  v.TM = 5;
  v.HRE = 2;
  v.MRE = 1;
  v.MACS = 1;
  v.THNP = 1;
  v.HNPRE = 1;
  v.caliFinal = 9;
  v.caliCL = 8;
  v.caliCM = 0;
  return v;
}

struct SheetCase {
  const char* name;
  int pupils;
  // Lines expected on each page in turn; the number of entries is also the number of pages
  // expected.
  std::vector<int> linesPerPage;
};

class RecordSheet : public ::testing::TestWithParam<SheetCase> {
 protected:
  MemoryDataSet escudo{{{"brel", report::test::ImageBytes(60, 30)}}};
  report::test::TempFolder folder;
};

TEST_P(RecordSheet, LinesPaddedToThirty) {
  const SheetCase& c = GetParam();
  MemoryDataSet rows = GroupRows(c.pupils);
  Frxacta6Values values = School();
  // The handler refers to values instead of copying it, so values must stay alive until Prepare
  // has returned.
  report::Document document = report::Prepare(
      Frxacta6(rows, escudo, [&values](const std::string& name) { return frxacta6GetValue(values, name); }));
  ASSERT_EQ(document.pages.size(), c.linesPerPage.size());
  int line = 0;
  for (std::size_t p = 0; p < document.pages.size(); ++p) {
    const report::PreparedPage& page = document.pages[p];
    SCOPED_TRACE(testing::Message() << "page " << p + 1);
    EXPECT_EQ(page.orientation, report::Orientation::Landscape);
    auto orden = page.FindAll<report::TextBox>("Orden");
    auto alumno = page.FindAll<report::TextBox>("Alumno");
    ASSERT_EQ(int(orden.size()), c.linesPerPage[p]);
    for (std::size_t i = 0; i < orden.size(); ++i) {
      ++line;
      EXPECT_EQ(orden[i]->text, std::to_string(line));
      EXPECT_EQ(alumno[i]->text.empty(), line > c.pupils);
    }
    // The column headings on every page, the title on the first, the summary on the last.
    EXPECT_EQ(page.FindAll<report::TextBox>("Calificaciones").size(), 1u);
    EXPECT_EQ(page.FindAll<report::TextBox>("Acta").size(), p == 0 ? 1u : 0u);
    EXPECT_EQ(page.FindAll<report::TextBox>("Fecha").size(), p + 1 == document.pages.size() ? 1u : 0u);
  }
  // Small groups are filled up to 30 lines and larger ones are not cut: 12 gives 30, 31 gives 31.
  EXPECT_EQ(line, std::max(c.pupils, 30));

  auto pdf = shell::test::ExportForReview(document, folder, std::string("record-sheet-") + c.name);
  EXPECT_EQ(pdf.pages, int(c.linesPerPage.size()));
  EXPECT_EQ(pdf.pageSize, shell::test::kA4Landscape);
  for (const char* expected :
       {"ACTA DE LA EVALUACIÓN FINAL QUORVELIZADA", "Sexto curso de Educación Primaria", "Grupo: B", "Año académico",
        "2015/2016", "C.P. San Quorvel", "12345678", "Villaverde", "Montalba", "ALUMNADO MATRICULADO",
        "ALUMNADO NO PRESENTADO", "A UNA O MÁS PRUEBAS", "ALUMNADO PRESENTADO CON CALIFICACIÓN POSITIVA",
        "CALIFICACIONES OBTENIDAS POR EL ALUMNADO EN LAS DIFERENTES COMPETENCIAS Y CALIFICACIÓN FINAL",
        "Relación alfabética del alumnado", "Apellidos y Nombre", "Las calificaciones se expresarán en los niveles",
        "AA (Adaptación de acceso)", "En Villaverde, a 20 de junio de 2016", "El/La Director/a o titula del centro",
        "EI/La Profesor/a corrector/a de las", "pruebas en Lengua Castellana", "prueba de Ciencia y Tecnología", "Fdo:"}) {
    EXPECT_THAT(pdf.text, HasSubstr(expected));
  }
}

// The counts of a case add up to its lines, as 15 + 34 + 1 = 50. A later page has no title and
// takes 34 lines, so the fiftieth goes to a third page together with the summary.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordSheet,
    ::testing::Values(
        // Twelve pupils: thirty lines, the last eighteen empty; fifteen lines fit under the title.
        SheetCase{"twelve", 12, {15, 15}},
        // A group letter without sixth-year pupils: thirty empty numbered lines.
        SheetCase{"empty_group", 0, {15, 15}},
        // Thirty-one pupils: thirty-one lines and no filler.
        SheetCase{"thirty_one", 31, {15, 16}},
        // More than two pages: the headings start every page, the summary follows the last line.
        SheetCase{"fifty", 50, {15, 34, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordSheetLayout, MarksMeasuresAndCountsInTheirCells) {
  MemoryDataSet rows = GroupRows(12);
  // Left without rows: the sheet must also be prepared when there is no coat of arms.
  MemoryDataSet escudo;
  Frxacta6Values values = School();
  report::Document document = report::Prepare(
      Frxacta6(rows, escudo, [&values](const std::string& name) { return frxacta6GetValue(values, name); }));
  const report::PreparedPage& first = document.pages[0];
  // Gives a text such as "<0 boxes>" when the name is not found exactly once, so a missing or
  // doubled box shows up as a readable mismatch and the remaining checks still run.
  auto text = [&first](const char* name) {
    auto found = first.FindAll<report::TextBox>(name);
    return found.size() == 1 ? found[0]->text : "<" + std::to_string(found.size()) + " boxes>";
  };
  // Row 1: measure RE and marks; row 4: no point row; row 6: no measure.
  auto medida = first.FindAll<report::TextBox>("Medida");
  // The boxes of the repeated line come back in line order, so index 0 is row 1, index 3 is row 4
  // and index 12 is the first filler row.
  auto cm = first.FindAll<report::TextBox>("CM");
  auto cmWord = first.FindAll<report::TextBox>("CM_literal");
  ASSERT_EQ(medida.size(), 15u);
  EXPECT_EQ(medida[0]->text, "RE");
  EXPECT_EQ(medida[5]->text, "");
  EXPECT_EQ(cm[0]->text, "4,9");
  EXPECT_EQ(cmWord[0]->text, "INSUFICIENTE");
  EXPECT_EQ(cm[3]->text, "---");
  EXPECT_EQ(cmWord[3]->text, "------");
  // Row 13 is a filler, so its mark is empty; the dashes are kept for a pupil without points.
  EXPECT_EQ(cm[12]->text, "");
  // Head counts: empty when 0; pass counts: "0" too.
  EXPECT_EQ(text("TH"), "7");
  // Totals come from the two counts beside them: TT is 7 + 5 = 12, and TRE below is 2 + 1 = 3.
  EXPECT_EQ(text("TT"), "12");
  EXPECT_EQ(text("TRE"), "3");
  EXPECT_EQ(text("HACS"), "");
  EXPECT_EQ(text("TACS"), "1");
  EXPECT_EQ(text("TTNP"), "1");
  EXPECT_EQ(text("MNPRE"), "");
  EXPECT_EQ(text("caliFinal"), "9");
  EXPECT_EQ(text("caliCM"), "0");
  EXPECT_EQ(text("caliCCT"), "0");
  EXPECT_EQ(text("Grupo"), "Grupo: B");
  // The page holds this text in a single-byte encoding, where F3 is the accented o. The literal is
  // split because 'd' is a hexadecimal digit and would otherwise be read as part of the escape.
  EXPECT_EQ(text("Codigo"), "C\xF3" "digo de centro\r\n12345678");
  // The head-count rows in their order, 18.9 apart from 234.3 below the title's top.
  const char* order[] = {"FilaTT", "FilaTRE", "FilaTACS", "FilaTPA", "FilaTDLC", "FilaTAA"};
  // The rows are evenly spaced: the sixth, FilaTAA, lies 5 * 18.9 = 94.5 below the first.
  for (int i = 0; i < 6; ++i) {
    auto caption = first.FindAll<report::TextBox>(order[i]);
    ASSERT_EQ(caption.size(), 1u);
    EXPECT_NEAR(caption[0]->rect.top, report::Mm(10) + 234.3 + i * 18.9, 1e-9);
  }
  // Signature lines: "Fdo:" and 43 blanks under each of the four captions.
  const report::PreparedPage& last = document.pages.back();
  // Looked for on the last page, because the signatures belong to the summary that follows the
  // final line.
  for (const char* name : {"Tuto1", "Tuto2", "Tuto3", "Tuto4"}) {
    auto tuto = last.FindAll<report::TextBox>(name);
    ASSERT_EQ(tuto.size(), 1u);
    EXPECT_EQ(tuto[0]->text, "Fdo:" + std::string(43, ' '));
  }
}

struct ValueCase {
  const char* name;
  std::string expected;
};

TEST(RecordSheetValues, CountsEmptyWhenZeroPassCountsAlwaysAndFullWidth) {
  Frxacta6Values v = School();
  // A group past 255 pupils: counts are not cut to 8 bits.
  v.TM = 256;
  // 300 + 212 = 512, whose low eight bits are all 0, as are those of 256. Cut to a byte, TAA and
  // TM would therefore print as empty and not merely as a wrong number.
  v.HAA = 300;
  v.MAA = 212;
  // The names are deliberately written in mixed case, such as "DENO" and "CALICL", since the
  // lookup must ignore case. A head count of 0 gives "", but a pass count of 0 gives "0".
  const ValueCase cases[] = {
      {"grupo", "B"},   {"DENO", "C.P. San Quorvel"}, {"Loca", "Villaverde"}, {"provi", "Montalba"},
      {"codi", "12345678"}, {"fecha", v.fecha},      {"tuto", "Fdo:                                           "},
      {"TH", "7"},      {"TM", "256"},                {"TT", "263"},          {"HRE", "2"},
      {"TRE", "3"},     {"HACS", ""},                 {"TACS", "1"},          {"TDLC", ""},
      {"TPA", ""},      {"HAA", "300"},               {"TAA", "512"},         {"THNP", "1"},
      {"TMNP", ""},     {"TTNP", "1"},                {"TNPRE", "1"},         {"tnpacs", ""},
      {"caliFinal", "9"}, {"CALICL", "8"},           {"caliCM", "0"},        {"caliCCT", "0"},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(frxacta6GetValue(v, c.name), c.expected) << c.name;
  // "Fdo:" and 43 blanks make 47 characters; the length is checked because a lost blank is hard to
  // see in the literal above.
  EXPECT_EQ(frxacta6GetValue(v, "tuto")->size(), 47u);
  // orden is a field of the rows and TX names nothing, so neither is a value here. Both give
  // nullopt, which differs from the empty text of a zero count.
  EXPECT_EQ(frxacta6GetValue(v, "orden"), std::nullopt);
  EXPECT_EQ(frxacta6GetValue(v, "TX"), std::nullopt);
}

}  // namespace
}  // namespace evaluation::reports
