// TDMdatos: the program's data module on the engine's components. BDID, its database component,
// is set up as the module stores it ("C:\quorvelia16\qvel16.KMR" under the configured password,
// database name "qvel16.kmr", single-user, not exclusive, 100 connections, session "Default")
// and connected while the module is created, so that a missing or unreadable file ends the
// start with the component's error ("BDID: Database file '...' does not exist"). Its tables
// (none open at creation) serve the school record, the pupil register and entry (a pupil's deletion
// runs its "delete from" statements on the scratch query Qayu in one BDID transaction), the pupil
// import, the upload, the class lists (the queries Q3 and Q6 of a course's pupils in order
// numbers), the answer sheets (each
// save in one BDID transaction) and the school report (its observations, and the school, groups
// and pupils with points read from the tables).
#pragma once

#include <memory>

#include "app/program/DataModule.h"

class TKMRDatabase;
class TKMRTable;

namespace db {
class TClientDataSet;
class TDataSource;
}  // namespace db

namespace evaluation {
class SheetStore;
}

namespace program {

class TDMdatos : public DataModule {
 public:
  // Opens the database file; raises when it cannot.
  TDMdatos();
  ~TDMdatos() override;

  TKMRDatabase& BDID() { return *bdid_; }
  // The tables, by the module's names.
  TKMRTable& Tcentro();
  TKMRTable& Talu();
  TKMRTable& RESPU2();
  // The components the module holds ready that nothing opens or uses.
  TKMRTable& Puntu();
  TKMRTable& respu();
  db::TDataSource& DSRESPU();
  db::TDataSource& DSPUNTU();
  db::TDataSource& Dsescudo();
  db::TClientDataSet& CDSinfor();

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

  // The answer sheets' stores: RESPU2 and Puntu2, RESPU3 and Puntu3.
  evaluation::SheetStore& SixthYearSheets();
  evaluation::SheetStore& ThirdYearSheets();

 private:
  struct Parts;
  std::unique_ptr<TKMRDatabase> bdid_;
  std::unique_ptr<Parts> parts_;
};

}  // namespace program
