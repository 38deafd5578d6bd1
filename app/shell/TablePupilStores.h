// The pupil entry's and the pupil import's stores over the database's table `alumnos` (Talu) as a
// dataset of the framework. The largest pupil number is read from the table itself just before
// it is needed, never remembered. An insert that the table refuses is cancelled before the store
// answers, so the table is back in browse mode and the next insert starts afresh; within a
// transaction, the rest of the transaction stays.
#pragma once

#include <string>

#include "app/shell/PupilEntryStore.h"
#include "app/shell/PupilImportStore.h"

namespace db {
class TDataSet;
}

namespace shell {

// The largest `numero` of the table (as "select max(numero) from alumnos" gives it: the greatest
// text, Null rows left out); "" when no row has one. Opens the table when it is closed.
std::string LargestPupilNumber(db::TDataSet& pupils);

class TablePupilEntryStore : public PupilEntryStore {
 public:
  explicit TablePupilEntryStore(db::TDataSet& pupils) : pupils_(pupils) {}
  std::string LargestNumber() override { return LargestPupilNumber(pupils_); }
  void Insert(const NewPupil& pupil) override;

 private:
  db::TDataSet& pupils_;
};

// The import's transaction is the one given (the database's).
class TablePupilImportStore : public PupilImportStore {
 public:
  TablePupilImportStore(db::TDataSet& pupils, DatabaseTransaction& transaction)
      : pupils_(pupils), transaction_(transaction) {}
  std::string LargestNumber() override { return LargestPupilNumber(pupils_); }
  bool Exists(const std::string& ape1, const std::string& ape2, const std::string& nomb) override;
  InsertOutcome Insert(const ImportedPupil& row) override;
  void StartTransaction() override { transaction_.StartTransaction(); }
  void Commit() override { transaction_.Commit(); }
  void Rollback() override { transaction_.Rollback(); }

 private:
  db::TDataSet& pupils_;
  DatabaseTransaction& transaction_;
};

}  // namespace shell
