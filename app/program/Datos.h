// TDMdatos: the program's data module on the engine's components. BDID, its database component,
// is set up as the module stores it ("C:\quorvelia16\qvel16.KMR" under the configured password,
// database name "qvel16.kmr", single-user, not exclusive, 100 connections, session "Default")
// and connected while the module is created, so that a missing or unreadable file ends the
// start with the component's error ("BDID: Database file '...' does not exist").
//
// The tables and queries of the module come with the engine's table and query components; until
// then every store raises an error naming what is missing, and the program shows it.
#pragma once

#include <memory>

#include "app/program/DataModule.h"

class TKMRDatabase;

namespace program {

class TDMdatos : public DataModule {
 public:
  // Opens the database file; raises when it cannot.
  TDMdatos();
  ~TDMdatos() override;

  TKMRDatabase& BDID() { return *bdid_; }

  std::string DatabaseFile() override;
  void SetConnected(bool connected) override;
  void CompactDatabase() override;
  int Datoscentro() override;
  void CloseSchoolQuery() override;
  void CloseSchoolTable() override;
  void ResetDatabaseNames() override;

  shell::SchoolRecordStore& SchoolRecords() override;
  shell::PupilRegisterStore& Register() override;
  shell::PupilImportStore& Import() override;
  shell::EnvioDatabase& Upload() override;
  evaluation::ClassListStore& ClassLists() override;
  evaluation::SchoolReportStore& SchoolReport() override;

 private:
  std::unique_ptr<TKMRDatabase> bdid_;
};

}  // namespace program
