#include "tests/app/program/support/StoredRows.h"

#include "app/shell/ProgramConfig.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"

namespace program::test {

std::vector<std::string> StoredRows(const std::string& file, const std::string& table,
                                    const std::vector<std::string>& fields) {
  TKMRDatabase database;
  database.SetName("StoredRows");
  database.SetDatabaseName("storedrows");
  database.SetDatabaseFileName(file);
  database.SetPassword(ProgramConfig().DatabasePassword);
  TKMRTable rows;
  rows.SetDatabaseName("storedrows");
  rows.SetTableName(table);
  rows.Open();
  std::vector<std::string> texts;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    std::string row;
    for (const std::string& field : fields) {
      const db::TField& f = rows.FieldByName(field);
      row += (row.empty() ? "" : " ") + (f.IsNull() ? std::string("~") : f.AsString());
    }
    texts.push_back(row);
  }
  return texts;
}

}  // namespace program::test
