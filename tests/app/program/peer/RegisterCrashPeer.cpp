// The register's work, as "VER  DATOS" and "Alumnos" run it, in a process killed (SIGKILL) at the
// k-th file event from the moment its button is clicked: every write, flush, size change, journal
// event, unlink and step of the file's replacement counts. Arguments: the drive, k (0: never
// killed), the subject and optionally the action:
//   borrar (default)  BORRAR of the pupil whose number is the subject, then the compaction that
//                     follows the register;
//   labels, groups    the register's label sheets (IMPRIMIR ETIQUETAS) or group lists (LISTADO
//                     POR GRUPOS), their report shown to nobody; the subject is not used;
//   import            the pupil import (IMPORTAR) of the workbook whose path is the subject.
// The windows run offscreen with their questions answered OK. Ends with code 0 when the work ran
// to its end (BORRAR: "Datos borrados"; a printout: its report shown; the import: its final
// message), 2 otherwise, 3 on bad arguments; a kill ends it with SIGKILL. Prints its messages
// and, at its end, "EVENTS <n>": the number of file events it saw.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QFileDialog>
#include <QPushButton>
#include <cstdio>
#include <string>

#include "app/program/Datos.h"
#include "app/program/ProgramServices.h"
#include "app/shell/Alumnos.h"
#include "app/shell/CargaForm.h"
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
  const std::string subject = argv[3];
  const std::string action = argc > 4 ? argv[4] : "borrar";
  if (action != "borrar" && action != "labels" && action != "groups" && action != "import") return 3;
  ui::Application application(argc, argv);
  ui::InstalledScriptedMessages messages;
  TKMRMainScope engine;

  int events = 0;
  auto count = [&] {
    if (++events == killAt) kill(getpid(), SIGKILL);
  };
  auto countFromNow = [&] {
    SetDatabaseFileObserver([&](TKMRFileEvent, int64_t, int64_t) { count(); });
    os::SetReplaceObserver([&](os::ReplaceEvent, const std::string&) { count(); });
  };
  program::ProgramServices services;
  services.SetDataModule(std::make_unique<program::TDMdatos>());
  bool found = false;
  int shown = 0;
  report::SetReportSink([&](const report::Document&) { ++shown; });
  if (action == "import") {
    ui::WhenModal([&](QWidget& opened) {
      auto& carga = dynamic_cast<shell::TFrmCarga&>(opened);
      ui::WhenModal([&](QWidget& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (files == nullptr) return;
        files->selectFile(QString::fromStdString(subject));
        QMetaObject::invokeMethod(files, "accept");
      });
      countFromNow();
      carga.RzButton1->click();
      carga.BtnSalir->click();
    });
    services.Run(program::Task::Import);
  } else {
    ui::WhenModal([&](QWidget& opened) {
      auto& register_ = dynamic_cast<shell::TFrmalumnos&>(opened);
      found = register_.Galu->DataSource()->DataSet()->Locate("numero", rtl::OleVariant::FromString(subject), 0);
      countFromNow();
      if (action == "labels")
        register_.RzButton1->click();
      else if (action == "groups")
        register_.RzButton3->click();
      else if (found)
        register_.BtnBorrar->click();
      register_.BtnSalir->click();
    });
    services.Run(program::Task::Register);
  }
  for (const ui::MessageRequest& request : messages.Requests()) std::printf("MESSAGE %s\n", request.text.c_str());
  std::printf("EVENTS %d\n", events);
  if (action == "labels" || action == "groups") return shown == 1 ? 0 : 2;
  if (action == "import")
    return !messages.Requests().empty() && messages.Requests().back().text == "Finalizado el proceso de importaci\xF3n."
               ? 0
               : 2;
  const bool deleted = messages.Requests().size() == 2 && messages.Requests()[1].text == "Datos borrados";
  return found && deleted ? 0 : 2;
}
