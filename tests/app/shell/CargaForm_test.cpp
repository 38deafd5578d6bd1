// The pupil import window, real, under the offscreen platform: its look, and IMPORTAR through
// the file dialog (a chosen workbook is imported into the store; a cancelled dialog says so and
// writes nothing).
#include "app/shell/CargaForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include "platform/ui/QtText.h"
#include "platform/ui/ScriptedMessages.h"
#include "tests/app/shell/support/FormShots.h"
#include "tests/app/shell/support/RunForm.h"
#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/os/support/SpawnedProcess.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace shell {
namespace {

// Accepts whatever the import posts and keeps the rows in order of arrival. It knows no pupil and
// its transaction calls do nothing, so a row stays listed whatever happens after its insert.
class RecordingStore : public PupilImportStore {
 public:
  // The empty text stands for a register without pupils. Numbering then starts from base 300000,
  // and a pupil gets base plus sheet row.
  std::string LargestNumber() override { return ""; }
  bool Exists(const std::string&, const std::string&, const std::string&) override { return false; }
  InsertOutcome Insert(const ImportedPupil& row) override {
    rows.push_back(row);
    // A default outcome means that the row was stored.
    return {};
  }
  void StartTransaction() override {}
  void Commit() override {}
  void Rollback() override {}
  std::vector<ImportedPupil> rows;
};

class CargaFormTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is built, and each test body opens a
  // window.
  void SetUp() override { ui::test::TheApplication(); }

  // Runs a Python script that writes one heading row and one pupil row, and returns the path. A
  // failing script is reported with its output, but the test goes on.
  std::string Workbook(const std::string& name) {
    const std::string file = dir_.File(name);
    std::string output;
    EXPECT_EQ(ostest::RunProgram({"/usr/bin/python3", QUORVEL_SOURCE_DIR "/tests/app/shell/write_workbook.py", file,
                                  R"([["APELLIDO1","APELLIDO2","NOMBRE","SEXO","CURSO","GRUPO","CIE","NORDEN"],)"
                                  R"(["Ruiz","Sanz","Ana","M","6","A","CIE0003",3]])"},
                                 output),
              0)
        << output;
    return file;
  }
  // Answers the next file dialog with the file, or cancels it.
  void AnswerDialog(std::optional<std::string> file) {
    // Must be called before the click that opens the dialog, because that click does not return
    // until the dialog is closed. The file is captured by value since the handler runs after this
    // method has ended.
    ui::WhenModal([this, file](QWidget& window) {
      auto* dialog = qobject_cast<QFileDialog*>(&window);
      ASSERT_NE(dialog, nullptr) << "no file dialog";
      // Filters and folder are noted before the answer, so a cancelled dialog reports them too.
      // Selecting a file by its full path can also move the dialog to that file's folder.
      seenFilters = dialog->nameFilters();
      seenFolder = dialog->directory().absolutePath();
      if (!file) {
        dialog->reject();
        return;
      }
      dialog->selectFile(QString::fromStdString(*file));
      // QFileDialog declares accept() protected, so it is invoked by name through the meta-object.
      QMetaObject::invokeMethod(dialog, "accept");
    });
  }

  ostest::TempDir dir_;
  RecordingStore store;
  ui::InstalledScriptedMessages messages;
  QStringList seenFilters;
  QString seenFolder;
};

TEST_F(CargaFormTest, LooksAsDesigned) {
  test::RunForm<TFrmCarga>(FrmCarga, [](TFrmCarga& form) {
    EXPECT_EQ(ui::FromQString(form.windowTitle()), "CARGAR DATOS DE ALUMNOS");
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xD5, 0xE2, 0xF0));
    // Program text holds one byte per character: \xC1 is the accented capital A.
    EXPECT_EQ(ui::FromQString(form.RzLabel1->text()),
              "IMPORTAR DATOS DEL ALUMNADO CON\nAYUDA DE UNA HOJA DE C\xC1LCULO EXCEL\n (Formato .XLS)");
    EXPECT_EQ(form.RzLabel1->font().pixelSize(), 19);
    EXPECT_EQ(ui::FromQString(form.RzButton1->text()), "IMPORTAR");
    EXPECT_EQ(ui::FromQString(form.BtnSalir->text()), "SALIR");
    EXPECT_TRUE(form.RzButton1->styleSheet().contains("#faefcb", Qt::CaseInsensitive));
    EXPECT_TRUE(form.BtnSalir->styleSheet().contains("#f3e696", Qt::CaseInsensitive));
    EXPECT_EQ(form.RzButton1->nextInFocusChain(), form.BtnSalir);
    test::SaveFormShot(form, "FrmCarga");
  }, store);
}

TEST_F(CargaFormTest, ImportarRunsTheImportOfTheChosenWorkbook) {
  // The extension in capitals is a workbook too.
  const std::string book = Workbook("ALUMNOS.XLS");
  test::RunForm<TFrmCarga>(FrmCarga, [&](TFrmCarga& form) {
    AnswerDialog(book);
    form.RzButton1->click();
  }, store);
  EXPECT_EQ(seenFilters, QStringList{ui::ToQString("Archivos de hoja de c\xE1lculo excel 2003 (*.xls)")});
  // No workbook chosen before in this run: the user's home, not the folder the program started in.
  EXPECT_EQ(seenFolder, QDir::homePath());
  ASSERT_EQ(store.rows.size(), 1u);
  // The pupil stands in sheet row 2, below the headings, so 300000 + 2 gives 300002.
  EXPECT_EQ(store.rows[0].numero, "300002");
  EXPECT_EQ(store.rows[0].ape1, "RUIZ");
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].text, "Finalizado el proceso de importaci\xF3n.");

  // The next import, also from a new window, opens where the last workbook was.
  test::RunForm<TFrmCarga>(FrmCarga, [&](TFrmCarga& form) {
    // Cancelling is enough here, because the folder is recorded before the dialog is answered.
    AnswerDialog(std::nullopt);
    form.RzButton1->click();
  }, store);
  // The remembered folder outlives the window that set it. The home folder check above therefore
  // holds only while no earlier test in the same process has chosen a workbook.
  EXPECT_EQ(seenFolder, QFileInfo(QString::fromStdString(book)).absolutePath());
}

TEST_F(CargaFormTest, ACancelledDialogWritesNothing) {
  test::RunForm<TFrmCarga>(FrmCarga, [&](TFrmCarga& form) {
    AnswerDialog(std::nullopt);
    form.RzButton1->click();
  }, store);
  EXPECT_TRUE(store.rows.empty());
  // Exactly one message: the text that closes a finished import must not follow the cancellation.
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].kind, ui::MessageKind::Plain);
  EXPECT_EQ(messages.Requests()[0].text, "Operaci\xF3n cancelada por el usuario");
}

}  // namespace
}  // namespace shell
