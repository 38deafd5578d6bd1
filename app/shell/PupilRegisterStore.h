// What the pupil register works on: table `alumnos` (through its data source, in the order of
// index `alux`), the scratch query for the group lists and the delete statements, the database's
// transaction, and the pupil-entry form. The program's implementation works on the data module;
// tests give in-memory tables.
#pragma once

#include <string>

#include "app/shell/DatabaseTransaction.h"
#include "app/shell/FormDataAccess.h"
#include "app/shell/ReportTables.h"

namespace db {
class TDataSource;
}  // namespace db

namespace shell {

// The database's transaction (DatabaseTransaction) holds a deletion's statements together.
class PupilRegisterStore : public FormDataAccess, public DatabaseTransaction {
 public:
  // The data source of table `alumnos` (DSalu over Talu).
  virtual db::TDataSource& Pupils() = 0;

  // The scratch query: runs a statement that returns no rows.
  virtual void Execute(const std::string& statement) = 0;

  // Opens the pupil-entry form modally and frees it.
  virtual void EnterPupils() = 0;

  // The tables the label sheets and group lists are printed from; none over tables kept in
  // memory, which print nothing.
  virtual ReportTables* Printouts() { return nullptr; }
};

}  // namespace shell
