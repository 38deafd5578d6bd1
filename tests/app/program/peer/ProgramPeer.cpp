// The program's start-up over a data module kept in memory, for the start-up tests: argument 1
// is the database file. Every message window is printed as "MESSAGE <kind> <text>" and answered
// OK; "SHOWN" is printed once the main window is on screen. With argument 2 "minimise" the main
// window is then minimised ("MINIMISED") and "RAISED" is printed once it is restored. Once the
// database file has gone, the main window is activated again (as when a form it opened closes);
// the end of standard input closes it.
#include <QCoreApplication>
#include <QTimer>
#include <string>

#include "app/program/Principal.h"
#include "app/program/RunProgram.h"
#include "platform/data/DatabaseError.h"
#include "platform/os/File.h"
#include "tests/app/program/support/MemoryDataModule.h"
#include "tests/app/program/support/PeerTalk.h"

namespace {

using program::test::PrintLine;

// Set up once the application object exists: the printout of the shown window and the commands.
void WatchMainWindow(const std::string& databaseFile, bool minimise) {
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [databaseFile, minimise, shown = false, minimised = false]() mutable {
    if (!program::FrmPrincipal || !program::FrmPrincipal->isVisible()) return;
    if (!shown) {
      shown = true;
      PrintLine("SHOWN");
      if (minimise) {
        program::FrmPrincipal->showMinimized();
        minimised = true;
        PrintLine("MINIMISED");
      }
    } else if (minimised && !program::FrmPrincipal->isMinimized()) {
      minimised = false;
      PrintLine("RAISED");
    } else if (!os::FileExists(databaseFile)) {
      program::FrmPrincipal->Activate();
    }
  });
  timer->start(20);
  program::test::CloseMainWindowAtEndOfInput();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string databaseFile = argv[1];
  const bool minimise = argc > 2 && std::string(argv[2]) == "minimise";
  program::test::PrintedMessages printed;
  ui::ScopedPresenter presenter(printed);
  return program::RunProgram(argc, argv, [&]() -> std::unique_ptr<program::DataModule> {
    WatchMainWindow(databaseFile, minimise);
    // As the database component opens the file while the data module loads.
    if (!os::FileExists(databaseFile))
      throw db::EDatabaseError("BDID: Database file '" + databaseFile + "' does not exist");
    auto module = std::make_unique<program::test::MemoryDataModule>(databaseFile);
    module->record = shell::SchoolRecord{"03001234", "CEIP", "Villa", "ALBERQUE", "C/ 1", "912345678", "a@b.es"};
    return module;
  });
}
