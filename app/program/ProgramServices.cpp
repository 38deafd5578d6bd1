/*
 * Carries out the main window's requests by passing database work to the data module and opening a
 * modal form for most tasks. SetDataModule must come first, because the other operations go
 * through Data, which raises until then. The upload differs from the forms: it is created once, at
 * first use, and kept.
 */
#include "app/program/ProgramServices.h"

#include "app/evaluation/Cali00.h"
#include "app/evaluation/Informecentro.h"
#include "app/program/Principal.h"
#include "app/program/PrincipalFeedback.h"
#include "app/shell/Alumnos.h"
#include "app/shell/CargaForm.h"
#include "app/shell/Envio.h"
#include "platform/os/File.h"
#include "platform/rtl/Exception.h"
#include "platform/ui/RunModal.h"

namespace program {

ProgramServices::ProgramServices() = default;

ProgramServices::~ProgramServices() = default;

void ProgramServices::SetDataModule(std::unique_ptr<DataModule> dataModule) { dataModule_ = std::move(dataModule); }

DataModule& ProgramServices::Data() {
  if (!dataModule_) throw rtl::Exception("The data module has not been created");
  return *dataModule_;
}

std::string ProgramServices::DatabaseFile() { return Data().DatabaseFile(); }
// The file name also comes from the data module, so even this check needs the module to exist.
bool ProgramServices::DatabaseFileExists() { return os::FileExists(Data().DatabaseFile()); }
void ProgramServices::Connect() { Data().SetConnected(true); }
int ProgramServices::Datoscentro() { return Data().Datoscentro(); }
void ProgramServices::CloseSchoolQuery() { Data().CloseSchoolQuery(); }
void ProgramServices::CloseSchoolTable() { Data().CloseSchoolTable(); }
void ProgramServices::ResetDatabaseNames() { Data().ResetDatabaseNames(); }
shell::SchoolRecordStore& ProgramServices::SchoolRecords() { return Data().SchoolRecords(); }

shell::Envio& ProgramServices::Upload() {
  if (!envio_) {
    if (FrmPrincipal == nullptr) throw rtl::Exception("The main window has not been created");
    // The upload receives a reference to the feedback, so the feedback is made first. The members
    // are declared in the same order, so the upload is also destroyed first.
    feedback_ = std::make_unique<PrincipalFeedback>(*FrmPrincipal);
    envio_ = std::make_unique<shell::Envio>(Data().Upload(), *feedback_);
  }
  return *envio_;
}

void ProgramServices::Register() {
  // The next steps rely on this call returning only when the form has closed: they disconnect the
  // database that the register works on, compact the file and connect again.
  ui::RunModal(shell::Frmalumnos, [](shell::TFrmalumnos&) {}, Data().Register());
  DataModule& data = Data();
  data.SetConnected(false);
  data.CompactDatabase();
  data.SetConnected(true);
}

void ProgramServices::Run(Task task) {
  using evaluation::ClassListMode;
  // The three class-list tasks share one form and differ only in the mode set here.
  auto classList = [this](ClassListMode mode) {
    ui::RunModal(evaluation::FrmCali00, [mode](evaluation::TFrmCali00& form) { form.SetMode(mode); },
                 Data().ClassLists());
  };
  switch (task) {
    case Task::Import:
      ui::RunModal(shell::FrmCarga, [](shell::TFrmCarga&) {}, Data().Import());
      break;
    case Task::Register:
      Register();
      break;
    case Task::Grade3:
      classList(ClassListMode::Grading3);
      break;
    case Task::Grade6:
      classList(ClassListMode::Grading6);
      break;
    case Task::Report6:
      classList(ClassListMode::Reports6);
      break;
    case Task::SchoolReport:
      ui::RunModal(evaluation::FrmInformeCentro, [](evaluation::TFrmInformeCentro&) {}, Data().SchoolReport());
      break;
    case Task::Upload:
      // Runs the upload's own click handler, with the window's label and bars as its display.
      Upload().TBenviarClick();
      break;
  }
}

}  // namespace program
