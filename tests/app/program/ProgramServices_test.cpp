// The main window's toolbar wired to the program's own windows, over a data module kept in
// memory: each button opens its window, modally, configured as the toolbar says (the class list's
// three modes), and frees it; the register is followed by the compaction of the database (a
// failed compaction is shown and the connection is left to the next activation); the upload
// without a school code says so and sends nothing.
#include "app/program/ProgramServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <fstream>

#include "app/evaluation/Cali00.h"
#include "app/evaluation/Informecentro.h"
#include "app/program/Principal.h"
#include "app/shell/Alumnos.h"
#include "app/shell/CargaForm.h"
#include "platform/ui/ModalProbe.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ScriptedMessages.h"
#include "platform/ui/data/DBGrid.h"
#include "tests/app/program/support/MemoryDataModule.h"
#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace program {
namespace {

using Log = std::vector<std::string>;

// Each test starts with the main window shown and activated over a module whose calls land in a
// log, then clicks toolbar buttons and reads the log, the scripted messages and the windows'
// global pointers.
class ProgramServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::TheApplication();
    std::ofstream(dir_.File("qvel16.KMR")) << "x";
    auto module = std::make_unique<test::MemoryDataModule>(dir_.File("qvel16.KMR"));
    // The raw pointer is taken before the move hands ownership to services; it lets the tests
    // alter the record and read the log, and must not be used once services lets the module go.
    data = module.get();
    data->record = shell::SchoolRecord{"03001234", "CEIP Las Eras", "Villanueva", "ALBERQUE", "C/ Mayor, 1", "912345678",
                                       "a@b.es"};
    services.SetDataModule(std::move(module));
    window = std::make_unique<TFrmPrincipal>(services);
    FrmPrincipal = window.get();
    window->show();
    QApplication::processEvents();
    window->Activate();
    // Showing and activating the window may already have logged calls; clearing them leaves each
    // test only what its own clicks cause.
    data->log.clear();
  }
  // Runs before the fixture's members are destroyed, so the global never points at a dead window.
  void TearDown() override { FrmPrincipal = nullptr; }

  // Clicks the button; `inspect` sees the window it opens, which is then closed with SALIR.
  void Open(QToolButton* button, const std::function<void(QWidget&)>& inspect) {
    bool opened = false;
    // Registered before the click, because a modal window keeps click() from returning until it
    // closes. The flag catches a button that opens nothing, in which case inspect and its
    // expectations would never run.
    ui::WhenModal([&](QWidget& form) {
      opened = true;
      inspect(form);
      form.findChild<QPushButton*>(QStringLiteral("BtnSalir"))->click();
    });
    button->click();
    QApplication::processEvents();
    EXPECT_TRUE(opened) << "no window opened";
  }

  // Members are destroyed in reverse order: the window goes before the services it was built on,
  // and the folder with the module's file goes last.
  ostest::TempDir dir_;
  ui::InstalledScriptedMessages messages;
  ProgramServices services;
  test::MemoryDataModule* data = nullptr;
  std::unique_ptr<TFrmPrincipal> window;
};

TEST_F(ProgramServicesTest, TheClassListOpensInTheModeOfItsButton) {
  struct Case {
    QToolButton* button;
    const char* caption;
    const char* course;
    bool reports;
  };
  // The last two cases share caption and course and differ only in reports, so only the checks
  // under course 6 tell them apart.
  for (const Case& c : {Case{window->TBCAL3, "ALUMNADO DE 3\xBA DE PRIMARIA", "3", false},
                        Case{window->TBCAL6, "ALUMNADO DE 6\xBA DE PRIMARIA", "6", false},
                        Case{window->TBY6, "ALUMNADO DE 6\xBA DE PRIMARIA", "6", true}}) {
    SCOPED_TRACE(c.caption + std::string(c.reports ? " reports" : ""));
    Open(c.button, [&](QWidget& form) {
      auto* list = dynamic_cast<evaluation::TFrmCali00*>(&form);
      // A failed ASSERT returns from this lambda only; Open still clicks BtnSalir, so the modal
      // loop ends and the test does not hang.
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(evaluation::FrmCali00, list);
      EXPECT_EQ(ui::FromQString(list->windowTitle()), c.caption);
      EXPECT_EQ(ui::FromQString(list->Lcurso->text()), c.course);
      if (std::string(c.course) == "6") {
        EXPECT_EQ(list->BtnInforme->isVisible(), c.reports);
        EXPECT_EQ(list->BtnCalificar->isVisible(), !c.reports);
        EXPECT_EQ(list->Galu->RowCheckBoxes(), c.reports);
        // The list with row check boxes is 14 pixels wider, 470 against 456.
        EXPECT_EQ(list->Galu->width(), c.reports ? 470 : 456);
      }
    });
    EXPECT_EQ(evaluation::FrmCali00, nullptr);
  }
}

TEST_F(ProgramServicesTest, EachTaskOpensItsWindow) {
  Open(window->TBalu, [](QWidget& form) { EXPECT_EQ(&form, shell::FrmCarga); });
  EXPECT_EQ(shell::FrmCarga, nullptr);
  Open(window->TB9, [](QWidget& form) { EXPECT_EQ(&form, evaluation::FrmInformeCentro); });
  EXPECT_EQ(evaluation::FrmInformeCentro, nullptr);
  data->log.clear();
  Open(window->TBverdatos, [](QWidget& form) { EXPECT_EQ(&form, shell::Frmalumnos); });
  EXPECT_EQ(shell::Frmalumnos, nullptr);
  const Log compaction = {"disconnect", "compact", "connect"};
  // The three calls must stand next to each other in this order; other calls may come before or
  // after them.
  EXPECT_TRUE(std::search(data->log.begin(), data->log.end(), compaction.begin(), compaction.end()) != data->log.end())
      << ::testing::PrintToString(data->log);
}

TEST_F(ProgramServicesTest, AFailedCompactionIsShownAndTheProgramGoesOn) {
  data->compactionError = "Operation CompactDatabase failed: disk full - Native error: 30456";
  Open(window->TBverdatos, [](QWidget&) {});
  const Log log = data->log;
  const auto compact = std::find(log.begin(), log.end(), "compact");
  ASSERT_NE(compact, log.end());
  // The test against begin() comes first, since stepping back from the first entry would be
  // undefined.
  EXPECT_TRUE(compact != log.begin() && *(compact - 1) == "disconnect") << ::testing::PrintToString(log);
  // The search starts at the compaction, so an earlier connect does not count.
  EXPECT_EQ(std::find(compact, log.end(), "connect"), log.end()) << "reconnected after a failed compaction";
  ASSERT_FALSE(messages.Requests().empty());
  EXPECT_EQ(messages.Requests().back().kind, ui::MessageKind::DefaultError);
  // The message gains a final full stop: an error ending in "30456" is shown ending in "30456.".
  EXPECT_EQ(messages.Requests().back().text, data->compactionError + ".");
  // The next activation connects again.
  data->log.clear();
  window->Activate();
  EXPECT_NE(std::find(data->log.begin(), data->log.end(), "connect"), data->log.end());
  EXPECT_TRUE(window->TBsalir->isEnabled());
}

TEST_F(ProgramServicesTest, AnUploadWithoutSchoolCodeSendsNothing) {
  data->record->codigo = "";
  window->TBenviar->click();
  ASSERT_EQ(messages.Requests().size(), 1u);
  // The literal is split after \xF3 because the d of "digo" is a hex digit and would be read as
  // part of the escape.
  EXPECT_EQ(messages.Requests()[0].text, "El c\xF3" "digo del centro no es correcto");
  // The log has been empty since SetUp, so a disconnect here could only come from the click.
  EXPECT_EQ(std::find(data->log.begin(), data->log.end(), "disconnect"), data->log.end());
}

}  // namespace
}  // namespace program
