// The school-report window, real, under the offscreen platform, over tables kept in memory: its
// look; the observation of each course (a course without its row gets one with its id, so that
// GRABAR never writes into the other course's row); and IMPRMIR, which fills the two in-memory
// tables with the averages of the pupils who count (a pupil without a recorded measure counts,
// "ACS" and "DLC" do not) and hands the report to the report sink.
#include "app/evaluation/Informecentro.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <map>

#include "app/evaluation/PointSums.h"
#include "app/evaluation/SchoolReportTables.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/report/Output.h"
#include "platform/ui/QtText.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/ScriptedMessages.h"
#include "platform/ui/data/DBMemo.h"
#include "tests/app/shell/support/FormShots.h"
#include "tests/app/shell/support/RunForm.h"
#include "tests/platform/ui/support/TestApplication.h"
#include "tests/platform/ui/support/Typing.h"

namespace evaluation {
namespace {

// A sixth-year pupil with his point row.
struct SixthYearPupil {
  std::string grupo;
  std::optional<std::string> medidas;
  PointRow points;
};

// The tables kept in memory; a mark statement is answered by the set its condition line names
// (the mathematics, science or language items presented), the pupils with "ACS" or "DLC" left
// out and, with "pgrupo", those of the group alone. Statements run on the real engine are tested
// with the data module.
class MemorySchoolReport : public SchoolReportStore {
 public:
  explicit MemorySchoolReport(const std::vector<std::pair<std::string, std::string>>& observationRows) {
    observations.FieldDefs().Add("id", db::ftString, 2);
    observations.FieldDefs().Add("observacen", db::ftMemo);
    observations.CreateDataSet();
    for (const auto& [id, text] : observationRows) {
      observations.Append();
      observations.FieldByName("id").SetAsString(id);
      observations.FieldByName("observacen").SetAsString(text);
      observations.Post();
    }
    dsoc.SetDataSet(&observations);
    escudo.FieldDefs().Add("brel", db::ftBlob);
    escudo.CreateDataSet();
    DefineCentroRows(centro);
    DefineCentroGroupRows(centroGrupo);
  }

  db::TDataSource& Observations() override { return dsoc; }
  db::TDataSet& Escudo() override { return escudo; }
  db::TClientDataSet& CentroRows() override { return centro; }
  db::TClientDataSet& CentroGroupRows() override { return centroGrupo; }
  reports::FrxCentro6Values School() override { return {"C.P. San Quorvel", "Villaverde", "12345678"}; }
  std::vector<PointRow> PointRows(const std::vector<std::string>& statement,
                                  const std::optional<std::string>& pgrupo) override {
    const std::string& condition = statement.at(1);
    std::vector<Competence> presented;
    if (condition.find("ma11<>") != std::string::npos) presented = {Competence::MA};
    if (condition.find("ct11<>") != std::string::npos) presented = {Competence::CT};
    if (condition.find("lc11<>") != std::string::npos) presented = {Competence::LCC, Competence::LCE};
    std::vector<PointRow> rows;
    for (const SixthYearPupil& pupil : pupils) {
      if (pupil.medidas == "ACS" || pupil.medidas == "DLC" || (pgrupo && pupil.grupo != *pgrupo)) continue;
      if (std::all_of(presented.begin(), presented.end(),
                      [&](Competence c) { return IsPresented(pupil.points, c); }))
        rows.push_back(pupil.points);
    }
    return rows;
  }
  // In-memory tables lose their rows when closed: opening and closing are only noted.
  void Open(db::TDataSet& ds) override { log.push_back("open " + Which(ds)); }
  void Close(db::TDataSet& ds) override { log.push_back("close " + Which(ds)); }
  std::vector<std::string> Groups() override { return groups; }

  // Every observation row: id -> text.
  std::map<std::string, std::string> ObservationRows() {
    std::map<std::string, std::string> rows;
    for (observations.First(); !observations.Eof(); observations.Next())
      rows[observations.FieldByName("id").AsString()] += observations.FieldByName("observacen").AsString() + "|";
    return rows;
  }

  std::string Which(db::TDataSet& ds) { return &ds == &observations ? "observacentro" : &ds == &escudo ? "escudo" : "?"; }

  db::TClientDataSet observations, escudo, centro, centroGrupo;
  db::TDataSource dsoc;
  std::vector<SixthYearPupil> pupils;
  std::vector<std::string> groups;
  std::vector<std::string> log;
};

// A pupil who presented mathematics only, with every item worth `point`.
SixthYearPupil MathsOnly(const std::string& grupo, std::optional<std::string> medidas, const char* point) {
  SixthYearPupil pupil{grupo, std::move(medidas), {}};
  for (const KeyItem& item : CompetenceItems(Competence::MA)) pupil.points.SetText(item, point);
  return pupil;
}

class InformecentroTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::test::TheApplication(); }
  void Run(MemorySchoolReport& store, const std::function<void(TFrmInformeCentro&)>& steps) {
    shell::test::RunForm<TFrmInformeCentro>(FrmInformeCentro, steps, store);
  }
  ui::InstalledScriptedMessages messages;
};

TEST_F(InformecentroTest, LooksAsDesigned) {
  MemorySchoolReport store({{"3", "Tercero"}, {"6", "Sexto"}});
  Run(store, [](TFrmInformeCentro& form) {
    EXPECT_EQ(ui::FromQString(form.windowTitle()), "INFORME DE CENTRO");
    EXPECT_EQ(form.size(), QSize(636, 444));
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xEF, 0xDD, 0xF2));
    EXPECT_EQ(form.RGcursos->geometry(), QRect(8, 8, 153, 89));
    ASSERT_EQ(form.RGcursos->Count(), 2);
    EXPECT_EQ(ui::FromQString(form.RGcursos->Item(0)->text()), "3\xBA de Primaria");
    EXPECT_EQ(ui::FromQString(form.RGcursos->Item(1)->text()), "6\xBA de Primaria");
    EXPECT_EQ(form.RGcursos->ItemIndex(), 1);
    EXPECT_EQ(form.RGcursos->Item(1)->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0x00));
    EXPECT_EQ(form.RGcursos->Item(0)->palette().color(QPalette::Window), QColor(0xD2, 0xF2, 0xD5));
    EXPECT_FALSE(form.lavisox->isVisible());
    EXPECT_EQ(ui::FromQString(form.lavisox->text()), "Procesando los datos");
    EXPECT_EQ(ui::FromQString(form.BtnInfocentro->text()), "IMPRMIR");
    EXPECT_EQ(form.BtnSalir->geometry(), QRect(514, 21, 81, 39));
    EXPECT_EQ(ui::FromQString(form.RzGroupBox3->title()), "OBSERVACIONES INFORME DE CENTRO");
    EXPECT_EQ(form.RzGroupBox3->geometry(), QRect(8, 109, 601, 297));
    EXPECT_EQ(form.RzDBMemo1->MaxLength(), 400);
    EXPECT_EQ(ui::FromQString(form.RzDBMemo1->toPlainText()), "Sexto");
    EXPECT_EQ(ui::FromQString(form.RzButton2->text()), "GRABAR");
    shell::test::SaveFormShot(form, "FrmInformeCentro");
  });
  EXPECT_EQ(store.log, (std::vector<std::string>{"close observacentro", "open observacentro", "close observacentro"}));
}

struct ObservationCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> rows;
  std::map<std::string, std::string> after;  // id -> texts of its rows, each ended by "|"
};

class Observations : public InformecentroTest, public ::testing::WithParamInterface<ObservationCase> {};

// Third year chosen, its text typed and saved; then back to the sixth year, typed and saved.
TEST_P(Observations, EachCourseSavesIntoItsOwnRow) {
  MemorySchoolReport store(GetParam().rows);
  Run(store, [](TFrmInformeCentro& form) {
    form.RGcursos->Item(0)->click();
    QApplication::processEvents();
    form.RzDBMemo1->setFocus();
    form.RzDBMemo1->selectAll();
    ui::test::Type(QStringLiteral("Nuevo tres"));
    form.RzButton2->click();
    form.RGcursos->Item(1)->click();
    QApplication::processEvents();
    form.RzDBMemo1->setFocus();
    form.RzDBMemo1->selectAll();
    ui::test::Type(QStringLiteral("Nuevo seis"));
    form.RzButton2->click();
  });
  EXPECT_EQ(store.ObservationRows(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Observations,
    ::testing::Values(ObservationCase{"BothRows", {{"3", "a"}, {"6", "b"}}, {{"3", "Nuevo tres|"}, {"6", "Nuevo seis|"}}},
                      ObservationCase{"SixthMissing", {{"3", "a"}}, {{"3", "Nuevo tres|"}, {"6", "Nuevo seis|"}}},
                      ObservationCase{"ThirdMissing", {{"6", "b"}}, {{"3", "Nuevo tres|"}, {"6", "Nuevo seis|"}}},
                      ObservationCase{"NoRow", {}, {{"3", "Nuevo tres|"}, {"6", "Nuevo seis|"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InformecentroTest, ImprimirFillsTheTablesWithThePupilsWhoCount) {
  MemorySchoolReport store({{"3", ""}, {"6", ""}});
  // Group A: 10 and 0 count; the measures ACS and DLC do not. Group B: a pupil imported without a
  // measure counts. Groups C to I have no pupil.
  store.pupils = {MathsOnly("A", "X", "1"),   MathsOnly("A", "RE", "0"), MathsOnly("A", "ACS", "1"),
                  MathsOnly("A", "DLC", "1"), MathsOnly("B", std::nullopt, "1")};
  store.groups = {"A", "B", "C", "D", "E", "F", "G", "H", "I"};
  std::vector<report::Document> shown;
  const report::ReportSink previous = report::SetReportSink([&](const report::Document& d) { shown.push_back(d); });
  Run(store, [](TFrmInformeCentro& form) {
    form.BtnInfocentro->click();
    EXPECT_FALSE(form.lavisox->isVisible());
  });
  report::SetReportSink(previous);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_GE(shown[0].pages.size(), 2u) << "the school's page, then the groups'";

  db::TClientDataSet& centro = store.centro;
  ASSERT_EQ(centro.RecordCount(), 1);
  centro.First();
  EXPECT_EQ(centro.FieldByName("id").AsString(), "22");
  EXPECT_EQ(centro.FieldByName("CMAT").AsString(), "6,7") << "(10 + 0 + 10) / 3";
  EXPECT_EQ(centro.FieldByName("CCT").AsString(), "---");
  EXPECT_EQ(centro.FieldByName("globalcentro").AsString(), "---");
  EXPECT_EQ(centro.FieldByName("Global_1").AsString(), "A");
  EXPECT_EQ(centro.FieldByName("global_2").AsString(), "B");
  EXPECT_EQ(centro.FieldByName("global_8").AsString(), "H");
  EXPECT_EQ(centro.FieldByName("nota_g1").AsString(), "---");

  db::TClientDataSet& groups = store.centroGrupo;
  EXPECT_EQ(groups.IndexName(), "yomo");
  ASSERT_EQ(groups.RecordCount(), 9);
  std::vector<std::string> rows;
  for (groups.First(); !groups.Eof(); groups.Next())
    rows.push_back(groups.FieldByName("orden").AsString() + groups.FieldByName("GRUPO").AsString() + " " +
                   groups.FieldByName("CMAT").AsString());
  EXPECT_EQ(rows, (std::vector<std::string>{"1A 5", "2B 10", "3C ---", "4D ---", "5E ---", "6F ---", "7G ---",
                                            "8H ---", "9I ---"}));
  EXPECT_EQ(store.log, (std::vector<std::string>{"close observacentro", "open observacentro", "close escudo",
                                                 "open escudo", "close escudo", "close observacentro"}));
}

}  // namespace
}  // namespace evaluation
