// The main window, real, under the offscreen platform, over services kept in memory: its window,
// toolbar, notice, status panels and hidden upload controls; the activation steps in order; the
// school-record form opened first when no record exists; the enabling rule, which only enables;
// the buttons' tasks and their theme pictures; SALIR enabled when an activation fails; a vanished
// database file, which is named before the program ends with code 1; and the leftovers removed at
// start.
#include "app/program/Principal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <fstream>

#include "app/shell/Centro.h"
#include "app/shell/ProgramConfig.h"
#include "platform/os/Paths.h"
#include "platform/rtl/Exception.h"
#include "platform/ui/DropDownList.h"
#include "platform/ui/EditBox.h"
#include "platform/ui/ModalProbe.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ScriptedMessages.h"
#include "tests/app/shell/support/FormShots.h"
#include "tests/platform/ui/support/MessagePrint.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace program {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

// Plays both parts the window needs: its services and the store behind the school-record form, so
// a record saved in the form is the one `Datoscentro` counts next. The activation steps log
// themselves in `calls`, and a test compares that list whole, which checks the order as well as
// the presence of each step. `DatabaseFile`, `Load` and `Save` leave no entry.
class MemoryServices : public PrincipalServices, public shell::SchoolRecordStore {
 public:
  std::string DatabaseFile() override { return "/datos/quorvelia16/qvel16.KMR"; }
  bool DatabaseFileExists() override {
    calls.push_back("exists");
    return fileThere;
  }
  void Connect() override {
    // Logged before the refusal, so a step that fails still appears as the last entry: a refused
    // connection gives "exists", "connect".
    calls.push_back("connect");
    if (refuseConnection) throw rtl::Exception("BDID: Contrase\xF1" "a incorrecta");
  }
  int Datoscentro() override {
    calls.push_back("datoscentro");
    if (refuseCount) throw rtl::Exception("Table 'centro' is locked");
    // The count follows `record` at the moment of the call: 0 before the form saves, 1 afterwards,
    // with no separate counter to keep in step.
    return record ? 1 : 0;
  }
  void CloseSchoolQuery() override { calls.push_back("closequery"); }
  void CloseSchoolTable() override { calls.push_back("closetable"); }
  void ResetDatabaseNames() override { calls.push_back("names"); }
  shell::SchoolRecordStore& SchoolRecords() override { return *this; }
  void Run(Task task) override { tasks.push_back(task); }

  std::optional<shell::SchoolRecord> Load() override {
    // A refused load has no entry of its own in `calls`; it shows as a list that ends at the step
    // before it, "closequery".
    if (refuseLoad) throw rtl::Exception("Table 'centro' does not exist");
    return record;
  }
  void Save(const shell::SchoolRecord& r) override { record = r; }

  // By default each step succeeds but there is no school record, so a test that doesn't want the
  // form to open must set `record` before activating.
  bool fileThere = true;
  bool refuseConnection = false;
  bool refuseCount = false;
  bool refuseLoad = false;
  std::optional<shell::SchoolRecord> record;
  Calls calls;
  std::vector<Task> tasks;
};

shell::SchoolRecord AnyRecord() {
  return {"03001234", "CEIP Las Eras", "Villanueva", "CORVELA", "C/ Mayor, 1", "912345678", "a@b.es"};
}

// One flag per button in the order of `Buttons()`: index 0 is the school-record button and index 9
// is SALIR, which is how the constants below are to be read.
std::vector<bool> Enabled(const TFrmPrincipal& form) {
  std::vector<bool> enabled;
  for (QToolButton* button : form.Buttons()) enabled.push_back(button->isEnabled());
  return enabled;
}

const std::vector<bool> kNone(10, false);
const std::vector<bool> kAll(10, true);
const std::vector<bool> kCentroAndSalir = {true, false, false, false, false, false, false, false, false, true};
// The activation with a record present. The first "datoscentro" decides whether the form must
// open; the second, with "closetable", belongs to the enabling rule, and the same pair is logged
// alone when the form is opened from its button.
const Calls kActivation = {"exists", "connect", "datoscentro", "datoscentro", "closetable", "names"};

class PrincipalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs the application object before the first widget is built, so this comes ahead of the
    // form.
    ui::test::TheApplication();
    form = std::make_unique<TFrmPrincipal>(services);
    FrmPrincipal = form.get();
  }
  void TearDown() override { FrmPrincipal = nullptr; }
  // Shows the window and runs one activation, as the window system does when it becomes active.
  void ShowAndActivate() {
    form->show();
    QApplication::processEvents();
    form->Activate();
  }
  // Members are destroyed in reverse order, so the form goes first, while the services it was
  // built over and the scripted messages still exist.
  ui::InstalledScriptedMessages messages;
  MemoryServices services;
  std::unique_ptr<TFrmPrincipal> form;
};

TEST_F(PrincipalTest, WindowToolbarNoticeAndStatusPanels) {
  services.record = AnyRecord();
  EXPECT_EQ(Enabled(*form), kNone) << "buttons are disabled when the window is created";
  ShowAndActivate();
  EXPECT_EQ(form->size(), QSize(1023, 740));
  // The mask joins the close, minimize and maximize hints, so the check fails if even one of them
  // is set.
  EXPECT_FALSE(form->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint));
  // Integer centres round, and the width of 1023 is odd, so a difference of up to 2 pixels, both
  // axes added, counts as centred.
  const QPoint offCentre = form->frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
  EXPECT_LE(offCentre.manhattanLength(), 2) << "not centred on the desktop";
  EXPECT_EQ(form->palette().color(QPalette::Window), QColor(0xEF, 0xDD, 0xF2));
  EXPECT_EQ(form->font().pixelSize(), 12);
  EXPECT_TRUE(form->font().bold());
  // Listed in the order of `Buttons()`. The ordinal signs are single bytes (\xBA), the form in
  // which `FromQString` hands the text back.
  const char* captions[] = {"Centro",        "Alumnos",     "VER  DATOS",  "CALIFICAR  3\xBA", "CALIFICAR  6\xBA",
                            "Informes 3\xBA", "Informes 6\xBA", "Informe CEN", "Enviar",          "SALIR"};
  for (size_t i = 0; i < 10; ++i) {
    QToolButton* button = form->Buttons()[i];
    EXPECT_EQ(ui::FromQString(button->text()), captions[i]);
    EXPECT_EQ(button->size(), QSize(81, 53)) << captions[i];
    EXPECT_EQ(button->iconSize(), QSize(32, 32));
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(button->font().pixelSize(), 11);
    EXPECT_TRUE(button->font().bold());
    EXPECT_EQ(button->parentWidget(), form->ToolBar1);
  }
  EXPECT_EQ(ui::FromQString(form->TBcentro->toolTip()), "Datos del centro");
  EXPECT_EQ(ui::FromQString(form->TBalu->toolTip()), "Ver datos de los alumnos para su modificaci\xF3n");
  EXPECT_TRUE(form->TBverdatos->toolTip().isEmpty());
  EXPECT_EQ(ui::FromQString(form->RzLabel1->text()),
            "VERSI\xD3N PROVISIONAL. EL LUNES 16 DE MAYO DE 2016 EST\xC1RA LA VERSI\xD3N DEFINITIVA");
  std::vector<int> widths;
  for (QLabel* panel : form->StatusPanels) widths.push_back(panel->width());
  EXPECT_EQ(widths, (std::vector<int>{100, 150, 650, 40, 40}));
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(ui::FromQString(form->StatusPanels[i]->text()),
              i == 2 ? "CORREO ELECTR\xD3NICO PARA CONSULTAS SOBRE EL PROGRAMA: " + ProgramConfig().SupportAddress : "");
  // The window is on screen by now, so a false here means that the control itself is hidden, not
  // merely that its parent is.
  EXPECT_FALSE(form->Lavison->isVisible());
  EXPECT_FALSE(form->AbMeter->isVisible());
  EXPECT_FALSE(form->PB1->isVisible());
  EXPECT_EQ(ui::FromQString(form->Lavison->text()), "Se est\xE1 realizando la copia.");
  EXPECT_EQ(form->Lavison->font().pixelSize(), 21);
  EXPECT_EQ(Enabled(*form), kAll);
  EXPECT_EQ(services.calls, kActivation);
  EXPECT_TRUE(messages.Requests().empty());
  shell::test::SaveFormShot(*form, "principal");
}

// Each button shows its own picture of the icon theme, drawn at the toolbar's size.
TEST_F(PrincipalTest, ToolbarPicturesComeFromTheIconTheme) {
  services.record = AnyRecord();
  ShowAndActivate();
  // A set drops duplicates, so its size equals the number of buttons just when no two share a
  // name.
  std::set<QString> names;
  for (QToolButton* button : form->Buttons()) {
    const QString name = button->icon().name();
    SCOPED_TRACE(button->objectName().toStdString());
    EXPECT_FALSE(name.isEmpty()) << "not a theme icon";
    // An icon can carry a name that the theme lacks, so the name, its presence in the theme and a
    // drawable picture are checked separately.
    EXPECT_TRUE(QIcon::hasThemeIcon(name)) << name.toStdString();
    EXPECT_FALSE(button->icon().pixmap(32, 32).isNull());
    names.insert(name);
  }
  EXPECT_EQ(names.size(), form->Buttons().size()) << "two buttons share a picture";
}

TEST_F(PrincipalTest, NoSchoolRecordOpensItsFormFirst) {
  bool opened = false;
  // Set before the activation because the form is modal: `Activate` returns after it closes, so
  // what happens inside it has to be scripted beforehand.
  ui::WhenModal([&](QWidget& window) {
    auto& centro = dynamic_cast<shell::TFrmcentro&>(window);
    opened = shell::Frmcentro == &centro;
    EXPECT_EQ(Enabled(*form), kNone) << "the toolbar was usable before the school record";
    shell::test::SaveFormShot(*form, "principal-centro-first", &centro);
    centro.BtnSalir->click();  // leaves without saving
  });
  ShowAndActivate();
  EXPECT_TRUE(opened);
  EXPECT_EQ(shell::Frmcentro, nullptr);
  // The form was left without saving, so the second count is still 0 and just the first and last
  // buttons are enabled.
  EXPECT_EQ(Enabled(*form), kCentroAndSalir);
  EXPECT_EQ(services.calls, (Calls{"exists", "connect", "datoscentro", "closequery", "datoscentro", "closetable", "names"}));
  shell::test::SaveFormShot(*form, "principal-no-record");

  // Opened again from its button, saved this time: all ten at once.
  ui::WhenModal([&](QWidget& window) {
    auto& centro = dynamic_cast<shell::TFrmcentro&>(window);
    const shell::SchoolRecord r = AnyRecord();
    centro.codigo->SetText(r.codigo);
    centro.deno->SetText(r.deno);
    centro.loca->SetText(r.loca);
    centro.cbprov->SetValue(r.provi);
    centro.Direc->SetText(r.domi);
    centro.Telefono->SetText(r.telefono);
    centro.correo->SetText(r.correo);
    centro.Btnacceder->click();
    centro.BtnSalir->click();
  });
  // Emptied so that the comparison below covers the click alone, without the activation's entries.
  services.calls.clear();
  form->TBcentro->click();
  EXPECT_EQ(services.record, AnyRecord());
  EXPECT_EQ(Enabled(*form), kAll);
  EXPECT_EQ(services.calls, (Calls{"datoscentro", "closetable"}));

  // The rule only enables: a record gone later disables nothing.
  services.record.reset();
  // With the record gone the count is 0 again and the activation reopens the form; this closes it
  // unsaved.
  ui::WhenModal([&](QWidget& window) { dynamic_cast<shell::TFrmcentro&>(window).BtnSalir->click(); });
  form->Activate();
  EXPECT_EQ(Enabled(*form), kAll);
}

TEST_F(PrincipalTest, ButtonsRunTheirTasks) {
  services.record = AnyRecord();
  ShowAndActivate();
  // The school-record button is left out because it opens a modal form, and SALIR because it
  // closes the window. Eight buttons are clicked and seven tasks are expected.
  for (QToolButton* button : form->Buttons())
    if (button != form->TBcentro && button != form->TBsalir) button->click();
  EXPECT_EQ(services.tasks, (std::vector<Task>{Task::Import, Task::Register, Task::Grade3, Task::Grade6, Task::Report6,
                                               Task::SchoolReport, Task::Upload}))
      << "\"Informes 3\xBA\" has no action";
  EXPECT_TRUE(form->isVisible());
  form->TBsalir->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(messages.Requests().empty());
}

// Without a close box the program could only be killed: SALIR is enabled after the error, at
// whichever step before the toolbar's the activation failed.
TEST_F(PrincipalTest, FailedActivationLeavesSalirEnabled) {
  // Each case refuses one step. `error` is the exception's text with the full stop that the
  // message adds, and `calls` is the activation cut off at the refusal.
  struct Case {
    bool refuseConnection, refuseCount, refuseLoad;
    const char* error;
    Calls calls;
  } cases[] = {
      {true, false, false, "BDID: Contrase\xF1" "a incorrecta.", {"exists", "connect"}},
      {false, true, false, "Table 'centro' is locked.", {"exists", "connect", "datoscentro"}},
      {false, false, true, "Table 'centro' does not exist.", {"exists", "connect", "datoscentro", "closequery"}},
  };
  std::vector<bool> salirOnly(10, false);
  salirOnly[9] = true;
  for (const Case& c : cases) {
    // Assigned in place: the object stays the same, so the fixture's reference to it holds while
    // flags, record and log return to their defaults.
    services = MemoryServices();
    services.refuseConnection = c.refuseConnection;
    services.refuseCount = c.refuseCount;
    services.refuseLoad = c.refuseLoad;
    // Buttons are enabled but not disabled again, so a window kept from the previous case would
    // already have SALIR enabled and prove nothing.
    form = std::make_unique<TFrmPrincipal>(services);
    messages.Clear();
    ShowAndActivate();
    ASSERT_EQ(messages.Requests().size(), 1u) << c.error;
    EXPECT_EQ(messages.Requests()[0].kind, ui::MessageKind::DefaultError);
    EXPECT_EQ(messages.Requests()[0].text, c.error);
    EXPECT_EQ(Enabled(*form), salirOnly) << c.error;
    EXPECT_EQ(services.calls, c.calls) << c.error;
    EXPECT_EQ(shell::Frmcentro, nullptr);
  }
  // The next activation that goes through enables the toolbar as usual.
  services.refuseLoad = false;
  // The services still stand as the last case left them, with `refuseLoad` as the one refusal. The
  // record makes the count 1, so no form opens and no probe is needed.
  services.record = AnyRecord();
  form->Activate();
  EXPECT_EQ(Enabled(*form), kAll);
}

// The program as it starts: leftovers removed at creation and first showing; a database file
// that is not there is named and the program ends with code 1.
TEST_F(PrincipalTest, VanishedDatabaseIsNamedAndEndsTheProgram) {
  // The process number keeps test processes running at the same time out of each other's folder.
  const fs::path drive = fs::temp_directory_path() / ("principal_test_" + std::to_string(::getpid()));
  // A nested folder with a file in it, so that a removal which handles just the top level, or just
  // empty folders, is caught.
  fs::create_directories(drive / "Tempqorvin" / "sub");
  std::ofstream(drive / "Tempqorvin" / "sub" / "x.txt") << "x";
  std::ofstream(drive / "Tempqorvin" / "y.pdf") << "y";
  ::setenv("QUORVEL_DRIVE_C", drive.c_str(), 1);
  const fs::path leftover = fs::path(os::ProgramFolder()) / "interno.exe";
  std::ofstream(leftover) << "old";
  services.fileThere = false;
  // The fixture's window was built before the leftovers existed. Removal happens at creation, so a
  // new window is needed, and the file must be gone before anything is shown.
  form.reset();
  form = std::make_unique<TFrmPrincipal>(services);
  EXPECT_FALSE(fs::exists(leftover));
  // Goes through the application's own run, not `ShowAndActivate`, because the exit code is part
  // of what is checked.
  EXPECT_EQ(ui::test::TheApplication().Run(*form), 1);
  EXPECT_FALSE(fs::exists(drive / "Tempqorvin"));
  EXPECT_EQ(messages.Requests(),
            (std::vector<ui::MessageRequest>{{ui::MessageKind::Plain, ui::test::kTitle,
                                              "No se encuentra el archivo de datos /datos/quorvelia16/qvel16.KMR. El "
                                              "programa se cerrar\xE1.",
                                              ui::MessageIcon::None, ui::MessageButtons::Ok}}));
  // The activation stops at the missing file: no connection is attempted.
  EXPECT_EQ(services.calls, (Calls{"exists"}));
  ::unsetenv("QUORVEL_DRIVE_C");
  fs::remove_all(drive);
}

}  // namespace
}  // namespace program
