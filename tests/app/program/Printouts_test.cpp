// The printouts of the register and the class list on a fresh drive, over the real data module
// and the engine, offscreen: each button writes its rows into `Temporal`, hands the report to the
// report sink (exported as a PDF and read back with the poppler tools, every page kept as a PNG
// under <build>/artifacts/app/) and leaves `Temporal` empty afterwards, all but the record sheet,
// whose rows stay until the next printout. Also: the rows' `orden` is a running number (so that
// equal course and group keys never leave the order to the engine); a report row the table
// refuses shows "error" with the refusal's text and the loop goes on with the next rows; counts
// are full width (a group of 256 counts 256); a pupil whose sex is neither "H" nor "M" gets an
// empty name box; an empty coat of arms prints an empty box.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/Cali00.h"
#include "app/evaluation/ClassListStore.h"
#include "app/evaluation/GroupRecordSheet.h"
#include "app/evaluation/SheetStore.h"
#include "app/program/Datos.h"
#include "app/program/SchoolDatabase.h"
#include "app/shell/Alumnos.h"
#include "app/shell/ProgramConfig.h"
#include "app/shell/SchoolRecordStore.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRQuery.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/os/Paths.h"
#include "platform/report/Output.h"
#include "platform/ui/DropDownList.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/ScriptedMessages.h"
#include "platform/ui/data/DBGrid.h"
#include "tests/app/shell/support/ReportReview.h"
#include "tests/app/shell/support/RunForm.h"
#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace program {
namespace {

const shell::SchoolRecord kRecord{"03001234", "CEIP LAS ERAS", "VILLANUEVA", "ALBERQUE", "C/ MAYOR, 1", "912345678",
                                  "secretaria@laseras.es"};

struct Pupil {
  std::string numero, ape1, nomb, sexo, curso, grupo, medidas;
  int norden;
};

// Occurrences of a text in another (the PDF's text is UTF-8).
int Count(const std::string& text, const std::string& what) {
  int found = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
  return found;
}

class PrintoutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::TheApplication();
    setenv("QUORVEL_DRIVE_C", dir_.Path().c_str(), 1);
    const std::string file = os::MapPath("C:\\quorvelia16\\qvel16.KMR");
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    ASSERT_TRUE(CreateSchoolDatabase(file));
    module_ = std::make_unique<TDMdatos>();
    module_->SchoolRecords().Save(kRecord);
    module_->CloseSchoolTable();
    previousSink_ = report::SetReportSink([this](const report::Document& document) {
      shown_.push_back(document);
      rowsWhileShown_.push_back(TemporalRows());
    });
  }
  void TearDown() override {
    report::SetReportSink(previousSink_);
    module_.reset();
    unsetenv("QUORVEL_DRIVE_C");
  }

  void AddPupils(const std::vector<Pupil>& pupils) {
    TKMRTable& talu = module_->Talu();
    talu.Open();
    for (const Pupil& p : pupils) {
      talu.Append();
      for (auto [field, value] : {std::pair{"numero", &p.numero}, {"ape1", &p.ape1}, {"nomb", &p.nomb},
                                  {"sexo", &p.sexo}, {"curso", &p.curso}, {"grupo", &p.grupo}, {"medidas", &p.medidas}})
        talu.FieldByName(field).SetAsString(*value);
      talu.FieldByName("ape2").SetAsString("APE2");
      talu.FieldByName("cie").SetAsString("CIE" + p.numero);
      talu.FieldByName("norden").SetAsInteger(p.norden);
      talu.Post();
    }
    talu.Close();
  }

  // A point row (and its answer row) with every item of the competences given worth `point`.
  void AddPoints(const std::string& numero, std::initializer_list<evaluation::Competence> presented,
                 const char* point) {
    evaluation::SheetRows rows{numero, "CIE" + numero, {}, {}};
    for (evaluation::Competence competence : presented)
      for (const evaluation::KeyItem& item : evaluation::CompetenceItems(competence)) {
        rows.answers.push_back({item.field, "1"});
        rows.points.push_back({item.field, point});
      }
    module_->SixthYearSheets().SaveRows(rows);
  }

  // The rows of `Temporal`, "orden cie Prueba control" each ("~" for Null), in the report's order.
  std::vector<std::string> TemporalRows() {
    TKMRQuery query;
    query.SetDatabaseName("qvel16.kmr");
    query.SQL().Add("select orden,cie,Prueba,control from temporal order by curso,grupo,orden");
    query.Open();
    std::vector<std::string> rows;
    for (query.First(); !query.Eof(); query.Next()) {
      std::string row;
      for (const char* field : {"orden", "cie", "Prueba", "control"}) {
        const db::TField& f = query.FieldByName(field);
        row += (row.empty() ? "" : " ") + (f.IsNull() ? std::string("~") : f.AsString());
      }
      rows.push_back(row);
    }
    return rows;
  }

  void Execute(const std::string& statement) {
    TKMRQuery query;
    query.SetDatabaseName("qvel16.kmr");
    query.SQL().Add(statement);
    query.ExecSQL();
  }

  // The register with `steps` run on it.
  void InRegister(const std::function<void(shell::TFrmalumnos&)>& steps) {
    shell::test::RunForm<shell::TFrmalumnos>(shell::Frmalumnos, steps, module_->Register());
  }
  void InReports6(const std::function<void(evaluation::TFrmCali00&)>& steps) {
    shell::test::RunPreparedForm<evaluation::TFrmCali00>(
        evaluation::FrmCali00,
        [](evaluation::TFrmCali00& form) { form.SetMode(evaluation::ClassListMode::Reports6); }, steps,
        module_->ClassLists());
  }

  shell::test::ReviewedPdf Review(std::size_t shownIndex, const std::string& name) {
    return shell::test::ExportForReview(shown_.at(shownIndex), folder_, name);
  }

  ostest::TempDir dir_;
  TKMRMainScope engine_;
  std::unique_ptr<TDMdatos> module_;
  report::test::TempFolder folder_;
  report::ReportSink previousSink_;
  std::vector<report::Document> shown_;
  std::vector<std::vector<std::string>> rowsWhileShown_;
  ui::InstalledScriptedMessages messages_;
};

const std::vector<Pupil> kRegister = {
    {"200001", "ZAPATA", "ANA", "M", "3", "A", "X", 2},   {"200002", "ALONSO", "LUIS", "H", "3", "A", "X", 1},
    {"200003", "BRAVO", "EVA", "M", "3", "B", "X", 1},    {"200004", "CASAS", "PIO", "H", "6", "A", "RE", 1},
    {"200005", "DIAZ", "SOL", "M", "3", "", "X", 1},      // no group: never printed
};

struct LabelCase {
  const char* name;
  int courseItem;     // RGsel: 0 "Todos ", 1 third year, 2 sixth year
  const char* group;  // chosen in Cbgrupos, or none
  std::vector<std::string> cies;  // labelled pupils, in printing order
};

class LabelSheets : public PrintoutsTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(LabelSheets, FourLabelsPerPupilUnderBothDesignsAndTemporalEmptiedAfter) {
  const LabelCase& c = GetParam();
  AddPupils(kRegister);
  InRegister([&](shell::TFrmalumnos& form) {
    if (c.courseItem > 0) form.RGsel->Item(c.courseItem)->click();
    QApplication::processEvents();
    if (c.group) form.Cbgrupos->SetValue(c.group);
    form.RzButton1->click();
  });
  ASSERT_EQ(shown_.size(), 1u);
  // Rows: four per pupil, numbered by their running count, in the order they were written.
  std::vector<std::string> expected;
  int orden = 0;
  for (const std::string& cie : c.cies)
    for (int copy = 1; copy <= 4; ++copy)
      expected.push_back(std::to_string(++orden) + " " + cie + " " + std::to_string(copy) + " de 4 ~");
  EXPECT_EQ(rowsWhileShown_.at(0), expected);
  EXPECT_TRUE(TemporalRows().empty()) << "emptied after the printout";

  const shell::test::ReviewedPdf pdf = Review(0, std::string("register-labels-") + c.name);
  EXPECT_EQ(pdf.pageSize, shell::test::kA4Portrait);
  for (const std::string& cie : c.cies) EXPECT_EQ(Count(pdf.text, "C.I.E.: " + cie), 8) << cie;
  EXPECT_EQ(Count(pdf.text, "Centro: 03001234"), 8 * int(c.cies.size()));
  EXPECT_EQ(Count(pdf.text, "CIE200005"), 0) << "a pupil without a group";
  EXPECT_TRUE(messages_.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Selections, LabelSheets,
    ::testing::Values(LabelCase{"all", 0, nullptr, {"CIE200001", "CIE200002", "CIE200003", "CIE200004"}},
                      LabelCase{"course", 1, nullptr, {"CIE200001", "CIE200002", "CIE200003"}},
                      LabelCase{"group", 1, "A", {"CIE200001", "CIE200002"}},
                      LabelCase{"sixth", 2, nullptr, {"CIE200004"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintoutsTest, GroupListsOneGroupPerPageInOrderNumbers) {
  AddPupils(kRegister);
  InRegister([](shell::TFrmalumnos& form) { form.RzButton3->click(); });
  ASSERT_EQ(shown_.size(), 1u);
  // 3A by order numbers (ALONSO 1, ZAPATA 2), 3B, 6A; the last of each group has control "1".
  EXPECT_EQ(rowsWhileShown_.at(0), (std::vector<std::string>{"1 CIE200002 ~ 0", "2 CIE200001 ~ 1", "3 CIE200003 ~ 1",
                                                             "4 CIE200004 ~ 1"}));
  EXPECT_TRUE(TemporalRows().empty());
  const shell::test::ReviewedPdf pdf = Review(0, "register-group-lists");
  EXPECT_EQ(pdf.pages, 3);
  EXPECT_EQ(pdf.pageSize, shell::test::kA4Portrait);
  const std::size_t alonso = pdf.text.find("ALONSO APE2, LUIS");
  const std::size_t zapata = pdf.text.find("ZAPATA APE2, ANA");
  const std::size_t bravo = pdf.text.find("BRAVO APE2, EVA");
  const std::size_t casas = pdf.text.find("CASAS APE2, PIO");
  ASSERT_NE(casas, std::string::npos);
  EXPECT_LT(alonso, zapata);
  EXPECT_LT(zapata, bravo);
  EXPECT_LT(bravo, casas);
  EXPECT_EQ(Count(pdf.text, "\xC2\xBA de PRIMARIA"), 3);
  EXPECT_EQ(pdf.text.find("DIAZ"), std::string::npos);
}

TEST_F(PrintoutsTest, EmptyRegisterPrintsNothing) {
  InRegister([](shell::TFrmalumnos& form) {
    form.RzButton1->click();
    form.RzButton3->click();
  });
  EXPECT_TRUE(shown_.empty());
}

// A label the table refuses (here a unique index on `cie` refuses the second label of a pupil):
// "error" and the engine's text, the row left out, and the next pupil's labels still written.
TEST_F(PrintoutsTest, RefusedLabelRowIsShownAndTheLoopGoesOn) {
  AddPupils({kRegister[0], kRegister[1]});
  Execute("CREATE UNIQUE INDEX tcie ON Temporal (cie)");
  InRegister([](shell::TFrmalumnos& form) { form.RzButton1->click(); });
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(rowsWhileShown_.at(0), (std::vector<std::string>{"1 CIE200001 1 de 4 ~", "5 CIE200002 1 de 4 ~"}));
  ASSERT_EQ(messages_.Requests().size(), 6u);
  for (const ui::MessageRequest& request : messages_.Requests()) {
    EXPECT_EQ(request.text.substr(0, 7), "error\r\n");
    EXPECT_GT(request.text.size(), 7u) << "with the refusal's text";
  }
  EXPECT_TRUE(TemporalRows().empty());
}

// The sixth year: women, men and a pupil without a recorded sex; one without a point row; one with
// an observation.
const std::vector<Pupil> kSixth = {
    {"200011", "ALONSO", "ANA", "M", "6", "A", "X", 1},
    {"200012", "BRAVO", "LUIS", "H", "6", "A", "RE", 2},
    {"200013", "CASAS", "EVA", "", "6", "B", "X", 1},
};

TEST_F(PrintoutsTest, PupilReportsOnePagePerSelectedPupil) {
  AddPupils(kSixth);
  using evaluation::Competence;
  AddPoints("200011", {Competence::CT, Competence::MA, Competence::LCC, Competence::LCE}, "1");
  AddPoints("200013", {Competence::CT, Competence::LCC, Competence::LCE}, "0");
  Execute("insert into observa6 (numero, observa) values (\"200011\", \"Trabaja con constancia\")");
  Execute("insert into observa6 (numero, observa) values (\"200012\", \"Sin puntos\")");
  InReports6([](evaluation::TFrmCali00& form) {
    form.DTPFechaB->setDate(QDate(2016, 5, 5));
    db::TDataSet& list = *form.Galu->DataSource()->DataSet();
    for (list.First(); !list.Eof(); list.Next()) form.Galu->SetCurrentRowSelected(true);
    form.BtnInforme->click();
  });
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(rowsWhileShown_.at(0).size(), 3u);
  EXPECT_TRUE(TemporalRows().empty()) << "emptied after the printout";
  const report::Document& document = shown_[0];
  ASSERT_EQ(document.pages.size(), 3u);
  // Pages by `alumno`: ANA, EVA, LUIS; the name box by sex, empty for no recorded sex.
  const char* boxes[] = {"Alumna", "", "Alumno"};
  for (int p = 0; p < 3; ++p) {
    auto box = document.pages[p].FindAll<report::TextBox>("AlumnoL");
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0]->text, boxes[p]) << p;
  }
  const shell::test::ReviewedPdf pdf = Review(0, "class-list-pupil-reports");
  EXPECT_EQ(pdf.pages, 3);
  EXPECT_EQ(pdf.pageSize, shell::test::kA4Portrait);
  EXPECT_EQ(Count(pdf.text, "INFORME DE LA ALUMNA"), 1);
  EXPECT_EQ(Count(pdf.text, "INFORME DEL ALUMNO/A"), 1);
  EXPECT_EQ(Count(pdf.text, "INFORME DEL ALUMNO"), 2);
  EXPECT_EQ(Count(pdf.text, "En VILLANUEVA, a 5 de mayo de 2016"), 3);
  EXPECT_EQ(Count(pdf.text, "Trabaja con constancia"), 1);
  EXPECT_EQ(Count(pdf.text, "Sin puntos"), 0) << "no point row: no observation";
  EXPECT_EQ(Count(pdf.text, "CEIP LAS ERAS"), 3);
  EXPECT_TRUE(messages_.Requests().empty());
}

TEST_F(PrintoutsTest, PupilReportsWithoutSelectionWriteNothing) {
  AddPupils(kSixth);
  InReports6([](evaluation::TFrmCali00& form) { form.BtnInforme->click(); });
  EXPECT_TRUE(shown_.empty());
  ASSERT_EQ(messages_.Requests().size(), 1u);
  EXPECT_EQ(messages_.Requests()[0].text, "No hay alumnos seleccionados");
}

// The third year's list shows the report buttons too: each selected row answers "En preparación",
// nothing is printed and Temporal stays empty.
TEST_F(PrintoutsTest, ThirdYearPupilReportsAreInPreparation) {
  AddPupils(kRegister);
  shell::test::RunPreparedForm<evaluation::TFrmCali00>(
      evaluation::FrmCali00, [](evaluation::TFrmCali00& form) { form.SetMode(evaluation::ClassListMode::Grading3); },
      [](evaluation::TFrmCali00& form) {
        db::TDataSet& list = *form.Galu->DataSource()->DataSet();
        for (list.First(); !list.Eof(); list.Next()) form.Galu->SetCurrentRowSelected(true);
        form.BtnInforme->click();
      },
      module_->ClassLists());
  EXPECT_TRUE(shown_.empty());
  ASSERT_EQ(messages_.Requests().size(), 4u) << "the four third-year pupils";
  for (const ui::MessageRequest& request : messages_.Requests()) EXPECT_EQ(request.text, "En preparaci\xF3n");
  EXPECT_TRUE(TemporalRows().empty());
}

TEST_F(PrintoutsTest, RecordSheetOfAGroupPaddedToThirtyLinesAndKeptInTemporal) {
  AddPupils(kSixth);
  using evaluation::Competence;
  AddPoints("200011", {Competence::CT, Competence::MA, Competence::LCC, Competence::LCE}, "1");
  AddPoints("200012", {Competence::MA}, "1");
  Execute("delete from escudo");  // an empty coat of arms: an empty box, the sheet prints
  InReports6([](evaluation::TFrmCali00& form) {
    form.DTPFechaB->setDate(QDate(2016, 5, 5));
    form.Cbgruposx->SetValue("A");
    form.BtnActa->click();
  });
  ASSERT_EQ(shown_.size(), 1u);
  std::vector<std::string> expected{"1 CIE200011 ~ ~", "2 CIE200012 ~ ~"};
  for (int orden = 3; orden <= 30; ++orden) expected.push_back(std::to_string(orden) + " ~ ~ ~");
  EXPECT_EQ(rowsWhileShown_.at(0), expected);
  EXPECT_EQ(TemporalRows(), expected) << "the record sheet leaves its rows";

  const shell::test::ReviewedPdf pdf = Review(0, "class-list-record-sheet");
  EXPECT_EQ(pdf.pageSize, shell::test::kA4Landscape);
  EXPECT_NE(pdf.text.find("Grupo: A"), std::string::npos);
  EXPECT_NE(pdf.text.find("ALONSO APE2, ANA"), std::string::npos);
  EXPECT_NE(pdf.text.find("BRAVO APE2, LUIS RE"), std::string::npos);
  EXPECT_NE(pdf.text.find("SOBRESALIENTE 10"), std::string::npos);
  EXPECT_NE(pdf.text.find("------ ---"), std::string::npos) << "BRAVO's final mark";
  EXPECT_NE(pdf.text.find("En VILLANUEVA, a 5 de mayo de 2016"), std::string::npos);
  EXPECT_NE(pdf.text.find("Calificaci\xC3\xB3n final 1"), std::string::npos);
  EXPECT_EQ(pdf.text.find("CASAS"), std::string::npos) << "group B";
  EXPECT_TRUE(messages_.Requests().empty());

  // The next printout empties the table first.
  InReports6([](evaluation::TFrmCali00& form) {
    db::TDataSet& list = *form.Galu->DataSource()->DataSet();
    list.First();
    form.Galu->SetCurrentRowSelected(true);
    form.BtnInforme->click();
  });
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(rowsWhileShown_.at(1).size(), 1u);
}

// A fill that fails half-way (here the point table is gone, so the first pupil's marks cannot be
// read) is taken back whole: `Temporal` keeps the rows of the printout before, and the error goes
// to the caller with no transaction left open.
TEST_F(PrintoutsTest, AFailedFillLeavesTemporalAsItWas) {
  AddPupils(kSixth);
  AddPoints("200011", {evaluation::Competence::MA}, "1");
  shell::ReportTables& tables = *module_->ClassLists().Printouts();
  evaluation::PrintRecordSheet(tables, "A", rtl::EncodeDate(2016, 5, 5));
  const std::vector<std::string> before = TemporalRows();
  ASSERT_EQ(before.size(), 30u);
  Execute("drop table puntuacion");
  EXPECT_ANY_THROW(evaluation::PrintRecordSheet(tables, "A", rtl::EncodeDate(2016, 5, 5)));
  EXPECT_FALSE(module_->BDID().InTransaction());
  EXPECT_EQ(TemporalRows(), before);
  EXPECT_EQ(shown_.size(), 1u);
}

TEST_F(PrintoutsTest, RecordSheetWithoutGroupWritesNothing) {
  AddPupils(kSixth);
  InReports6([](evaluation::TFrmCali00& form) { form.BtnActa->click(); });
  EXPECT_TRUE(shown_.empty());
  ASSERT_EQ(messages_.Requests().size(), 1u);
  EXPECT_EQ(messages_.Requests()[0].text, "Falta el grupo");
}

// 256 pupils in a group: a count kept in 8 bits would print nothing; the sheet counts 256 and
// lists every pupil without filler lines.
TEST_F(PrintoutsTest, RecordSheetCountsAreFullWidth) {
  std::vector<Pupil> group;
  for (int n = 0; n < 256; ++n)
    group.push_back({std::to_string(210000 + n), "APE" + std::to_string(1000 + n), "NOM", "H", "6", "C", "X", 1});
  AddPupils(group);
  InReports6([](evaluation::TFrmCali00& form) {
    form.Cbgruposx->SetValue("C");
    form.BtnActa->click();
  });
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(rowsWhileShown_.at(0).size(), 256u);
  const shell::test::ReviewedPdf pdf = Review(0, "class-list-record-sheet-256");
  EXPECT_NE(pdf.text.find("N\xC2\xBA TOTAL 256 256"), std::string::npos);
}

}  // namespace
}  // namespace program
