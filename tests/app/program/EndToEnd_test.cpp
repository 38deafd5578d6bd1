// A school's whole run of the program on a fresh drive, under a virtual X server (Debian's xvfb:
// the test starts itself again under xvfb-run, on the xcb platform), in process through the main
// window: the school record typed at the first start; pupils typed in the pupil-entry form and
// imported from a workbook (written by Python's xlwt); a sixth-year group's answer sheets typed
// key by key and saved; every printout (label sheets, group lists, pupil reports, the group's
// record sheet, the school report) through the report sink to PDF files, read back with the
// poppler tools; the results sent to an SFTP server on loopback. The server's archive is then
// unpacked with unzip under the archive password and its database opened by the engine: the same
// tables as the school's own file, and every row of every table equal. Pictures of each stage are
// kept under <build>/artifacts/app/ (e2e-*.png). QUORVEL_LONG_TESTS=1: three groups of pupils
// typed, imported and graded instead of one.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <random>

#include "app/evaluation/Cali00.h"
#include "app/evaluation/Calificar6.h"
#include "app/evaluation/Informecentro.h"
#include "app/program/Datos.h"
#include "app/program/Principal.h"
#include "app/program/ProgramServices.h"
#include "app/program/SchoolDatabase.h"
#include "app/shell/Alta.h"
#include "app/shell/Alumnos.h"
#include "app/shell/CargaForm.h"
#include "app/shell/Centro.h"
#include "app/shell/Envio.h"
#include "app/shell/ProgramConfig.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/report/Output.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/DropDownList.h"
#include "platform/ui/EditBox.h"
#include "platform/ui/ModalProbe.h"
#include "platform/ui/QtText.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/data/DBGrid.h"
#include "tests/app/evaluation/support/IndependentKeys.h"
#include "tests/app/program/support/FormTyping.h"
#include "tests/app/program/support/ProgramDriveTest.h"
#include "tests/app/program/support/SheetTyping.h"
#include "tests/app/program/support/StoredRows.h"
#include "tests/app/shell/support/FormShots.h"
#include "tests/app/shell/support/RegisterInput.h"
#include "tests/app/shell/support/ReportReview.h"
#include "tests/platform/net/support/SftpServer.h"
#include "tests/platform/os/support/SpawnedProcess.h"
#include "tests/platform/ui/support/KeyInput.h"
#include "tests/platform/ui/support/MessagePrint.h"
#include "tests/platform/ui/support/Typing.h"

namespace program {
namespace {

namespace fs = std::filesystem;

using test::TypeInto;

// Set in the copy of the test that runs under the virtual X server.
constexpr const char* kUnderXvfb = "QUORVEL_END_TO_END_UNDER_XVFB";

// The groups typed, imported and graded: "A", or "A" to "C" for a long run.
std::vector<std::string> Groups() {
  return std::getenv("QUORVEL_LONG_TESTS") ? std::vector<std::string>{"A", "B", "C"} : std::vector<std::string>{"A"};
}

// A pupil as typed or imported (in capitals, Windows-1252).
struct Pupil {
  std::string ape1, ape2, nomb, sexo, grupo, cie;
};

// Closes the form with SALIR when the steps inside its modal loop leave it open (a failed check),
// so that the run goes on to report instead of waiting for ever.
template <class Form>
struct SalirAtEnd {
  Form& form;
  ~SalirAtEnd() {
    if (form.isVisible()) form.BtnSalir->click();
  }
};

class EndToEndTest : public test::ProgramDriveTest {
 protected:
  void SetUp() override {
    ProgramDriveTest::SetUp();
    savedConfig_ = ProgramConfig();
  }
  void TearDown() override {
    ProgramConfig() = savedConfig_;
    ProgramDriveTest::TearDown();
  }

  // Starts this very test again under xvfb-run and answers its output; fails when it failed.
  void RunUnderXvfb() {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string output;
    const int code = ostest::RunProgram(
        {"/usr/bin/env", "QT_QPA_PLATFORM=xcb", std::string(kUnderXvfb) + "=1",
         // No session bus to reach: the platform's attempt to connect to one leaves an allocation
         // of libdbus behind.
         "DBUS_SESSION_BUS_ADDRESS=disabled:", "/usr/bin/xvfb-run", "-a",
         // The first display number tried, by process: runs started together do not race for one.
         "-n", std::to_string(100 + getpid() % 400), "-s",
         "-screen 0 1280x1024x24", self,
         "--gtest_filter=" + std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "." +
             ::testing::UnitTest::GetInstance()->current_test_info()->name()},
        output, 600000);
    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  }

  // A picture of the window (with the box over it, if any) as e2e-<stage>.png.
  static void Shot(QWidget& window, const std::string& stage, QWidget* box = nullptr) {
    EXPECT_GT(fs::file_size(shell::test::SaveFormShot(window, "e2e-" + stage, box)), 1000u) << stage;
  }

  // The printouts the report sink received, each exported and read back.
  std::vector<shell::test::ReviewedPdf> printed_;
  std::vector<std::string> names_;  // the name of the next printout, in order
  report::test::TempFolder pdfFolder_;
  TProgramConfig savedConfig_;
};

TEST_F(EndToEndTest, AFreshDriveFromTheSchoolRecordToTheUploadedArchive) {
  if (!std::getenv(kUnderXvfb)) {
    if (!fs::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb is not installed";
    RunUnderXvfb();
    return;
  }
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ASSERT_TRUE(CreateSchoolDatabase(file_));
  ProgramServices services;
  services.SetDataModule(std::make_unique<TDMdatos>());
  TFrmPrincipal window(services);
  FrmPrincipal = &window;

  // 1. The first start: the school record, typed.
  bool typed = false;
  ui::WhenModal([&](QWidget& opened) {
    auto& centro = dynamic_cast<shell::TFrmcentro&>(opened);
    SalirAtEnd<shell::TFrmcentro> closerCentro{centro};
    test::TypeSchoolRecord(centro, {"03001234", "CEIP LAS ERAS", "VILLANUEVA", "ALBERQUE", "C/ MAYOR, 1", "912345678",
                                    "secretaria@laseras.es"});
    Shot(centro, "1-school-record");
    centro.Btnacceder->click();
    typed = true;
    centro.BtnSalir->click();
  });
  window.show();
  QApplication::processEvents();
  window.Activate();
  ASSERT_TRUE(typed) << "the school-record form did not open first";
  for (QToolButton* button : window.Buttons()) ASSERT_TRUE(button->isEnabled());
  Shot(window, "2-main-window");
  ASSERT_EQ(test::StoredRows(file_, "centro", {"codigo", "deno", "loca"}),
            (std::vector<std::string>{"03001234 CEIP LAS ERAS VILLANUEVA"}));

  // 2. Pupils typed into the pupil-entry form: two a group, sixth year.
  std::vector<Pupil> typedPupils;
  for (const std::string& g : Groups())
    for (int i = 0; i < 2; ++i)
      typedPupils.push_back({"G\xC1LVEZ", i ? "MU\xD1OZ" : "", "LUC\xCD" "A" + g + std::to_string(i), i ? "H" : "M",
                             g, "CIE6T" + g + "000000000" + std::to_string(i)});
  messages_.Clear();
  ui::WhenModal([&](QWidget& opened) {
    auto& register_ = dynamic_cast<shell::TFrmalumnos&>(opened);
    SalirAtEnd<shell::TFrmalumnos> closerRegister{register_};
    ui::WhenModal([&](QWidget& entry) {
      auto& alta = dynamic_cast<shell::TFrmAlta&>(entry);
      SalirAtEnd<shell::TFrmAlta> closerAlta{alta};
      test::Activate(alta);
      for (const Pupil& p : typedPupils) {
        TypeInto(alta.ape1, ui::ToQString(p.ape1));
        TypeInto(alta.ape2, ui::ToQString(p.ape2));
        TypeInto(alta.nomb, ui::ToQString(p.nomb));
        TypeInto(alta.grupo, ui::ToQString(p.grupo).toLower());
        shell::test::Choose(alta.RGcurso, 1);
        shell::test::Choose(alta.RGsexo, p.sexo == "H" ? 0 : 1);
        TypeInto(alta.cie, ui::ToQString(p.cie).toLower());
        if (&p == &typedPupils.front()) Shot(alta, "3-pupil-entry");
        alta.Btnacceder->click();
        ASSERT_EQ(ui::FromQString(alta.ape1->text()), "")
            << p.nomb << " not saved " << ::testing::PrintToString(messages_.Requests());
      }
      alta.BtnSalir->click();
    });
    register_.BtnAlta->click();
    Shot(register_, "4-register");
    register_.BtnSalir->click();
  });
  window.TBverdatos->click();
  QApplication::processEvents();
  ASSERT_EQ(test::StoredRows(file_, "alumnos", {"numero"}).size(), typedPupils.size())
      << ::testing::PrintToString(messages_.Requests());

  // 3. Pupils imported from a workbook: three a group, sixth year, and one third-year pupil.
  std::vector<Pupil> imported;
  std::string rows = R"([["APELLIDO1","APELLIDO2","NOMBRE","SEXO","CURSO","GRUPO","CIE","NORDEN"])";
  int norden = 3;
  for (const std::string& g : Groups())
    for (int i = 0; i < 3; ++i) {
      imported.push_back({"RUIZ", "SANZ", "ANA" + g + std::to_string(i), "M", g, "CIE6I" + g + "000000000" + std::to_string(i)});
      rows += R"(,["Ruiz","Sanz","Ana)" + g + std::to_string(i) + R"(","M","6",")" + g + R"(","CIE6I)" + g +
              std::to_string(i) + R"(",)" + std::to_string(norden++) + "]";
    }
  rows += R"(,["Paz","Gil","Pio","H","3","A","CIE3IA0000000000",1]])";
  const std::string book = dir_.File("ALUMNOS.xls");
  std::string output;
  ASSERT_EQ(ostest::RunProgram({"/usr/bin/python3", QUORVEL_SOURCE_DIR "/tests/app/shell/write_workbook.py", book, rows},
                               output),
            0)
      << output;
  messages_.Clear();
  ui::WhenModal([&](QWidget& opened) {
    auto& carga = dynamic_cast<shell::TFrmCarga&>(opened);
    SalirAtEnd<shell::TFrmCarga> closerCarga{carga};
    test::Activate(carga);
    Shot(carga, "5-import");
    ui::WhenModal([&](QWidget& dialog) {
      auto* files = qobject_cast<QFileDialog*>(&dialog);
      ASSERT_NE(files, nullptr) << "no file dialog";
      files->selectFile(QString::fromStdString(book));
      QMetaObject::invokeMethod(files, "accept");
    });
    carga.RzButton1->click();
    carga.BtnSalir->click();
  });
  window.TBalu->click();
  QApplication::processEvents();
  ASSERT_EQ(messages_.Requests().size(), 1u) << ::testing::PrintToString(messages_.Requests());
  EXPECT_EQ(messages_.Requests()[0].text, "Finalizado el proceso de importaci\xF3n.");
  ASSERT_EQ(test::StoredRows(file_, "alumnos", {"numero"}).size(), typedPupils.size() + imported.size() + 1);

  // 4. The sixth year's answer sheets of each group, typed key by key and saved.
  const auto& keys = evaltest::IndependentSixthYearKeys();
  std::mt19937 random(20161205);
  size_t sheets = 0;
  messages_.Clear();
  ui::WhenModal([&](QWidget& opened) {
    auto& list = dynamic_cast<evaluation::TFrmCali00&>(opened);
    SalirAtEnd<evaluation::TFrmCali00> closerList{list};
    test::Activate(list);
    for (const std::string& grupo : Groups()) {
      list.Cbgruposx->SetValue(grupo);
      list.CbgruposxCloseUp();
      QApplication::processEvents();
      if (grupo == "A") Shot(list, "6-class-list");
      const int count = list.Galu->RowCount();
      ASSERT_EQ(count, 5) << grupo;
      for (int row = 0; row < count; ++row) {
        ui::test::ClickAt(list.Galu->viewport(), list.Galu->CellRect(row, evaluation::TFrmCali00::kCie).center());
        QApplication::processEvents();
        bool saved = false;
        ui::WhenModal([&](QWidget& sheetWindow) {
          auto& sheet = dynamic_cast<evaluation::TFrmcalificar6&>(sheetWindow);
          SalirAtEnd<evaluation::TFrmcalificar6> closerSheet{sheet};
          test::Activate(sheet);
          std::vector<test::SheetEntry> entries = test::SeededEntries(keys, "ABCDabcd", random, 0);
          test::TypeSheet(sheet.Items(), keys, entries, random);
          if (sheets == 0) Shot(sheet, "7-answer-sheet");
          sheet.BtnGrabar6->click();
          saved = true;
          sheet.BtnSalir->click();
        });
        list.BtnCalificar->click();
        QApplication::processEvents();
        ASSERT_TRUE(saved) << grupo << " row " << row;
        ++sheets;
      }
    }
    list.BtnSalir->click();
  });
  window.TBCAL6->click();
  QApplication::processEvents();
  ASSERT_EQ(sheets, 5 * Groups().size());
  EXPECT_TRUE(messages_.Requests().empty()) << ::testing::PrintToString(messages_.Requests());
  EXPECT_EQ(test::StoredRows(file_, "Respuestas", {"numero"}).size(), sheets);
  EXPECT_EQ(test::StoredRows(file_, "Puntuacion", {"numero"}).size(), sheets);

  // 5. Every printout, through the report sink to a PDF file.
  const report::ReportSink previousSink = report::SetReportSink([&](const report::Document& document) {
    const std::string name = printed_.size() < names_.size() ? names_[printed_.size()] : "extra";
    printed_.push_back(shell::test::ExportForReview(document, pdfFolder_, "e2e-" + name));
  });
  names_ = {"labels", "group-lists", "pupil-reports", "record-sheet", "school-report"};
  ui::WhenModal([&](QWidget& opened) {
    auto& register_ = dynamic_cast<shell::TFrmalumnos&>(opened);
    SalirAtEnd<shell::TFrmalumnos> closerRegister{register_};
    register_.RzButton1->click();
    register_.RzButton3->click();
    register_.BtnSalir->click();
  });
  window.TBverdatos->click();
  QApplication::processEvents();
  ui::WhenModal([&](QWidget& opened) {
    auto& list = dynamic_cast<evaluation::TFrmCali00&>(opened);
    SalirAtEnd<evaluation::TFrmCali00> closerList{list};
    test::Activate(list);
    list.DTPFechaB->setDate(QDate(2016, 5, 20));
    db::TDataSet& pupils = *list.Galu->DataSource()->DataSet();
    for (pupils.First(); !pupils.Eof(); pupils.Next()) list.Galu->SetCurrentRowSelected(true);
    Shot(list, "8-class-list-reports");
    list.BtnInforme->click();
    list.Cbgruposx->SetValue("A");
    list.BtnActa->click();
    list.BtnSalir->click();
  });
  window.TBY6->click();
  QApplication::processEvents();
  ui::WhenModal([&](QWidget& opened) {
    auto& form = dynamic_cast<evaluation::TFrmInformeCentro&>(opened);
    SalirAtEnd<evaluation::TFrmInformeCentro> closerForm{form};
    test::Activate(form);
    Shot(form, "9-school-report");
    form.BtnInfocentro->click();
    form.BtnSalir->click();
  });
  window.TB9->click();
  QApplication::processEvents();
  report::SetReportSink(previousSink);
  ASSERT_EQ(printed_.size(), names_.size());
  const size_t sixth = 5 * Groups().size();
  const size_t all = sixth + 1;
  struct Expected {
    int pages;            // 0: any number
    const char* size;
    std::string text;     // a text every printout of the kind shows (UTF-8)
  };
  const Expected expected[] = {
      {0, shell::test::kA4Portrait, "Centro: 03001234"},
      {int(Groups().size()) + 1, shell::test::kA4Portrait, "\xC2\xBA de PRIMARIA"},
      {int(sixth), shell::test::kA4Portrait, "En VILLANUEVA, a 20 de mayo de 2016"},
      {2, shell::test::kA4Landscape, "Grupo: A"},  // 30 lines, the last ones on a second page
      {0, shell::test::kA4Portrait, "CEIP LAS ERAS"},
  };
  for (size_t i = 0; i < printed_.size(); ++i) {
    SCOPED_TRACE(names_[i]);
    if (expected[i].pages) {
      EXPECT_EQ(printed_[i].pages, expected[i].pages);
    }
    EXPECT_GT(printed_[i].pages, 0);
    EXPECT_EQ(printed_[i].pageSize, expected[i].size);
    EXPECT_NE(printed_[i].text.find(expected[i].text), std::string::npos) << printed_[i].text;
    EXPECT_EQ(printed_[i].pictures.size(), size_t(printed_[i].pages));
  }
  // Every pupil is on the labels.
  for (const std::string& cie : test::StoredRows(file_, "alumnos", {"cie"})) {
    EXPECT_NE(printed_[0].text.find("C.I.E.: " + cie), std::string::npos) << cie;
  }
  EXPECT_EQ(test::StoredRows(file_, "alumnos", {"cie"}).size(), all);

  // 6. The upload, to the SFTP server on loopback, at 09:05 on 20 May 2016.
  nettest::SftpServer server;
  ProgramConfig().SftpHost = "127.0.0.1";
  ProgramConfig().SftpPort = server.Port();
  fs::create_directories(server.Home() + "/QUORVELIA");
  const std::string programFolder = dir_.File("programa") + "/";
  fs::create_directories(programFolder);
  services.Upload().SetArchiveFolder(programFolder);
  services.Upload().SetClock([] { return rtl::EncodeDateTime(2016, 5, 20, 9, 5, 0, 0); });
  messages_.Clear();
  // The closing message shown as a real box, kept in a picture over the main window.
  const ui::MessageRequest done = shell::test::ShotMessage(window, "e2e-10-upload-done", [&] {
    window.TBenviar->click();
    QApplication::processEvents();
  });
  EXPECT_EQ(done.text, "Proceso de env\xEDo finalizado");
  EXPECT_EQ(done.caption, "Enviar datos");
  EXPECT_TRUE(messages_.Requests().empty()) << ::testing::PrintToString(messages_.Requests());
  const std::string remote = server.Home() + "/QUORVELIA/03001234201605200905.zip";
  ASSERT_TRUE(fs::exists(remote));
  EXPECT_FALSE(fs::exists(programFolder + "03001234.zip")) << "the archive is deleted after the send";

  // 7. The server's archive unpacked and opened by the engine: the school's tables, row for row.
  const std::string unpacked = dir_.File("unpacked");
  ASSERT_EQ(ostest::RunProgram({"/usr/bin/unzip", "-q", "-P", ProgramConfig().ArchivePassword, remote, "-d", unpacked},
                               output),
            0)
      << output;
  const std::string copy = unpacked + "/qvel16.KMR";
  ASSERT_TRUE(fs::exists(copy));
  const std::vector<std::string> tables = test::StoredTables(file_);
  ASSERT_FALSE(tables.empty());
  EXPECT_EQ(test::StoredTables(copy), tables);
  size_t compared = 0;
  for (const std::string& table : tables) {
    SCOPED_TRACE(table);
    const std::vector<std::string> local = test::StoredRowsWhole(file_, table);
    EXPECT_EQ(test::StoredRowsWhole(copy, table), local);
    compared += local.size();
  }
  EXPECT_GE(compared, all + 2 * sheets) << "pupils, answers and points at least";
}

}  // namespace
}  // namespace program
