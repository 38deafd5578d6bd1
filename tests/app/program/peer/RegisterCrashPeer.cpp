// The register's BORRAR and the compaction that follows the register, as "VER  DATOS" runs them,
// in a process killed (SIGKILL) at the k-th file event from the moment BORRAR is clicked: every
// write, flush, size change, journal event, unlink and step of the file's replacement counts.
// Arguments: the drive, k (0: never killed), the number of the pupil to delete, and optionally
// "labels": the register's label printout (IMPRIMIR ETIQUETAS, its report shown to nobody)
// instead of BORRAR, the events counted from its click. The register runs offscreen with its
// questions answered OK. Ends with code 0 when it ran to its end (BORRAR: "Datos borrados";
// labels: the report shown), 2 otherwise, 3 on bad arguments; a kill ends it with SIGKILL. Prints
// its messages and, at its end, "EVENTS <n>": the number of file events it saw.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QPushButton>
#include <cstdio>
#include <string>

#include "app/program/Datos.h"
#include "app/program/ProgramServices.h"
#include "app/shell/Alumnos.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/storage/file/KMRDatabaseFile.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/os/DurableReplace.h"
#include "platform/report/Output.h"
#include "platform/rtl/OleVariant.h"
#include "platform/ui/Application.h"
#include "platform/ui/ModalProbe.h"
#include "platform/ui/ScriptedMessages.h"
#include "platform/ui/data/DBGrid.h"

int main(int argc, char** argv) {
  if (argc < 4) return 3;
  setenv("QUORVEL_DRIVE_C", argv[1], 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int killAt = std::atoi(argv[2]);
  const std::string numero = argv[3];
  const bool labels = argc > 4 && std::string(argv[4]) == "labels";
  ui::Application application(argc, argv);
  ui::InstalledScriptedMessages messages;
  TKMRMainScope engine;

  int events = 0;
  auto count = [&] {
    if (++events == killAt) kill(getpid(), SIGKILL);
  };
  program::ProgramServices services;
  services.SetDataModule(std::make_unique<program::TDMdatos>());
  bool found = false;
  int shown = 0;
  report::SetReportSink([&](const report::Document&) { ++shown; });
  ui::WhenModal([&](QWidget& opened) {
    auto& register_ = dynamic_cast<shell::TFrmalumnos&>(opened);
    found = register_.Galu->DataSource()->DataSet()->Locate("numero", rtl::OleVariant::FromString(numero), 0);
    SetDatabaseFileObserver([&](TKMRFileEvent, int64_t, int64_t) { count(); });
    os::SetReplaceObserver([&](os::ReplaceEvent, const std::string&) { count(); });
    if (labels)
      register_.RzButton1->click();
    else if (found)
      register_.BtnBorrar->click();
    register_.BtnSalir->click();
  });
  services.Run(program::Task::Register);
  for (const ui::MessageRequest& request : messages.Requests()) std::printf("MESSAGE %s\n", request.text.c_str());
  std::printf("EVENTS %d\n", events);
  if (labels) return shown == 1 ? 0 : 2;
  const bool deleted = messages.Requests().size() == 2 && messages.Requests()[1].text == "Datos borrados";
  return found && deleted ? 0 : 2;
}
