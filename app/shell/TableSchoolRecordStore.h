// The school record's store over the database's table `centro` (Tcentro) as a dataset of the
// framework. Load opens the table anew, reads its first row and closes it. Save opens it anew,
// edits the first row or inserts one, and posts; the table is left open for the main window to
// close, and a refused post is cancelled before its error is raised.
#pragma once

#include "app/shell/SchoolRecordStore.h"

namespace db {
class TDataSet;
}

namespace shell {

class TableSchoolRecordStore : public SchoolRecordStore {
 public:
  explicit TableSchoolRecordStore(db::TDataSet& table) : table_(table) {}

  std::optional<SchoolRecord> Load() override;
  void Save(const SchoolRecord& record) override;

 private:
  db::TDataSet& table_;
};

}  // namespace shell
