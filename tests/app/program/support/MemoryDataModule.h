// A data module kept in memory for the program's tests and its peer process: the database file
// is a plain file in a folder the test gives (its existence is what the main window checks), the
// tables are the framework's in-memory client datasets, and every connection, compaction,
// statement and transaction is noted in a log instead of reaching an engine.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/program/DataModule.h"
#include "app/shell/SchoolRecordStore.h"

namespace program::test {

class MemoryDataModule : public DataModule {
 public:
  // The database file's path; the file itself is the test's to make or remove.
  explicit MemoryDataModule(std::string databaseFile);
  ~MemoryDataModule() override;

  std::string DatabaseFile() override { return databaseFile_; }
  void SetConnected(bool connected) override;
  void CompactDatabase() override;
  int Datoscentro() override;
  void CloseSchoolQuery() override { log.push_back("close Qcentro"); }
  void CloseSchoolTable() override { log.push_back("close Tcentro"); }
  void ResetDatabaseNames() override { log.push_back("names"); }

  shell::SchoolRecordStore& SchoolRecords() override;
  shell::PupilRegisterStore& Register() override;
  shell::PupilImportStore& Import() override;
  shell::EnvioDatabase& Upload() override;
  evaluation::ClassListStore& ClassLists() override;
  evaluation::SchoolReportStore& SchoolReport() override;

  // The school's record, when one was saved.
  std::optional<shell::SchoolRecord> record;
  // A compaction that fails with this message, when set.
  std::string compactionError;
  std::vector<std::string> log;

 private:
  struct Stores;
  std::string databaseFile_;
  std::unique_ptr<Stores> stores_;
};

}  // namespace program::test
