// The answer sheets' store over the database's tables: the answer table and the point table of a
// year (RESPU2 and Puntu2 over Respuestas and Puntuacion, RESPU3 and Puntu3 over Respu3 and
// Puntu3) as datasets of the framework, and the database's transaction. Each operation opens the
// tables it needs anew and closes them at its end, whatever happens (SheetStore.h): a save runs
// inside one transaction, committed with a flush; on any error both rows' pending changes are
// cancelled, the transaction rolled back, both tables closed, and the error raised.
#pragma once

#include "app/evaluation/SheetStore.h"
#include "app/shell/DatabaseTransaction.h"

namespace db {
class TDataSet;
}

namespace evaluation {

class TableSheetStore : public SheetStore {
 public:
  // The objects outlive the store.
  TableSheetStore(shell::DatabaseTransaction& transaction, db::TDataSet& answers, db::TDataSet& points)
      : transaction_(transaction), answers_(answers), points_(points) {}

  std::optional<SheetEntries> LoadSheet(const AnswerKey& key, std::string_view numero) override;
  void SaveRows(const SheetRows& rows) override;

 private:
  shell::DatabaseTransaction& transaction_;
  db::TDataSet& answers_;
  db::TDataSet& points_;
};

}  // namespace evaluation
