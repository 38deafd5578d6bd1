// The program's start-up over a data module kept in memory, for the start-up tests: argument 1
// is the database file. Every message window is printed as "MESSAGE <kind> <text>" and answered
// OK; "SHOWN" is printed once the main window is on screen. With argument 2 "minimise" the main
// window is then minimised ("MINIMISED") and "RAISED" is printed once it is restored. Once the
// database file has gone, the main window is activated again (as when a form it opened closes);
// the end of standard input closes it.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "app/program/Principal.h"
#include "app/program/RunProgram.h"
#include "platform/data/DatabaseError.h"
#include "platform/os/File.h"
#include "platform/ui/MessagePresenter.h"
#include "tests/app/program/support/MemoryDataModule.h"

namespace {

class PrintedMessages : public ui::MessagePresenter {
 public:
  ui::MessageResult Present(const ui::MessageRequest& request) override {
    std::printf("MESSAGE %d %s\n", static_cast<int>(request.kind), request.text.c_str());
    std::fflush(stdout);
    return ui::MessageResult::Ok;
  }
};

// Set up once the application object exists: the printout of the shown window and the commands.
void Print(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

void WatchMainWindow(const std::string& databaseFile, bool minimise) {
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [databaseFile, minimise, shown = false, minimised = false]() mutable {
    if (!program::FrmPrincipal || !program::FrmPrincipal->isVisible()) return;
    if (!shown) {
      shown = true;
      Print("SHOWN");
      if (minimise) {
        program::FrmPrincipal->showMinimized();
        minimised = true;
        Print("MINIMISED");
      }
    } else if (minimised && !program::FrmPrincipal->isMinimized()) {
      minimised = false;
      Print("RAISED");
    } else if (!os::FileExists(databaseFile)) {
      program::FrmPrincipal->Activate();
    }
  });
  timer->start(20);
  auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(input, &QSocketNotifier::activated, [input] {
    char buffer[256];
    if (read(STDIN_FILENO, buffer, sizeof buffer) > 0 || !program::FrmPrincipal) return;
    input->setEnabled(false);
    program::FrmPrincipal->Close();
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string databaseFile = argv[1];
  const bool minimise = argc > 2 && std::string(argv[2]) == "minimise";
  PrintedMessages printed;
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
