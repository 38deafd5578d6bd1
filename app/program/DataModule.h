// The data module (DMdatos) as the program's windows reach it: the one connection to the
// database file (BDID) and, over the shared tables, queries and in-memory tables, the stores each
// window works on. It lives from start-up to the end of the process; it is created right after
// the main window, and creating it opens the database file (a missing file is an error that ends
// the start). Every operation may raise the engine's or the framework's errors; no window
// catches them by type.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace shell {
class EnvioDatabase;
class PupilImportStore;
class PupilRegisterStore;
class SchoolRecordStore;
}  // namespace shell

namespace evaluation {
class ClassListStore;
class SchoolReportStore;
}  // namespace evaluation

namespace program {

class DataModule {
 public:
  virtual ~DataModule() = default;

  // The database file, as the file system names it.
  virtual std::string DatabaseFile() = 0;
  // BDID's Connected: true opens the database (nothing when open), false closes every dataset
  // and the file.
  virtual void SetConnected(bool connected) = 0;
  // Compacts the closed database in place: afterwards the file holds the same data, or an error
  // is raised and the old file is untouched.
  virtual void CompactDatabase() = 0;

  // The school-record query ("select codigo,deno from centro") closed, reopened and counted
  // (left open); closing it; closing the school-record table.
  virtual int Datoscentro() = 0;
  virtual void CloseSchoolQuery() = 0;
  virtual void CloseSchoolTable() = 0;
  // The class-list queries closed and given the database's name again, the answer tables too.
  virtual void ResetDatabaseNames() = 0;

  virtual shell::SchoolRecordStore& SchoolRecords() = 0;
  virtual shell::PupilRegisterStore& Register() = 0;
  virtual shell::PupilImportStore& Import() = 0;
  virtual shell::EnvioDatabase& Upload() = 0;
  virtual evaluation::ClassListStore& ClassLists() = 0;
  virtual evaluation::SchoolReportStore& SchoolReport() = 0;
};

// Creates the data module, opening the database file; raises when it cannot be opened.
using DataModuleMaker = std::function<std::unique_ptr<DataModule>()>;

}  // namespace program
