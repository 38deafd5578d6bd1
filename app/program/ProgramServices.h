// The main window's services in the running program: the database and the school record through
// the data module, and the toolbar's tasks as the program's own windows, each created into its
// global, shown modally and freed. "VER  DATOS" compacts the database after the register closes;
// a compaction that fails raises its error (the old file stays, the next activation connects
// again). The upload keeps one SSH connection between sends.
#pragma once

#include <memory>

#include "app/program/DataModule.h"
#include "app/program/PrincipalServices.h"

namespace shell {
class Envio;
}

namespace program {

class PrincipalFeedback;

class ProgramServices : public PrincipalServices {
 public:
  ProgramServices();
  ~ProgramServices() override;

  // The data module, once start-up has created it.
  void SetDataModule(std::unique_ptr<DataModule> dataModule);
  DataModule& Data();

  std::string DatabaseFile() override;
  bool DatabaseFileExists() override;
  void Connect() override;
  int Datoscentro() override;
  void CloseSchoolQuery() override;
  void CloseSchoolTable() override;
  void ResetDatabaseNames() override;
  shell::SchoolRecordStore& SchoolRecords() override;
  void Run(Task task) override;

  // The upload, made at its first use on the main window's feedback controls.
  shell::Envio& Upload();

 private:
  void Register();

  std::unique_ptr<DataModule> dataModule_;
  std::unique_ptr<PrincipalFeedback> feedback_;
  std::unique_ptr<shell::Envio> envio_;
};

}  // namespace program
