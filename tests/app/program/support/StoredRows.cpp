#include "tests/app/program/support/StoredRows.h"

#include "app/shell/ProgramConfig.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"

namespace program::test {

namespace {

// The file opened under the database name "storedrows".
void Open(TKMRDatabase& database, const std::string& file) {
  database.SetName("StoredRows");
  database.SetDatabaseName("storedrows");
  database.SetDatabaseFileName(file);
  database.SetPassword(ProgramConfig().DatabasePassword);
}

std::string Text(const db::TField& f) { return f.IsNull() ? std::string("~") : f.AsString(); }

}  // namespace

std::vector<std::string> StoredRows(const std::string& file, const std::string& table,
                                    const std::vector<std::string>& fields) {
  TKMRDatabase database;
  Open(database, file);
  TKMRTable rows;
  rows.SetDatabaseName("storedrows");
  rows.SetTableName(table);
  rows.Open();
  std::vector<std::string> texts;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    std::string row;
    for (const std::string& field : fields) {
      const db::TField& f = rows.FieldByName(field);
      row += (row.empty() ? "" : " ") + Text(f);
    }
    texts.push_back(row);
  }
  return texts;
}

std::vector<std::string> StoredTables(const std::string& file) {
  TKMRDatabase database;
  Open(database, file);
  database.SetConnected(true);
  std::vector<std::string> names;
  database.GetTableNamesStrict(names);
  return names;
}

std::vector<std::string> StoredRowsWhole(const std::string& file, const std::string& table) {
  TKMRDatabase database;
  Open(database, file);
  TKMRTable rows;
  rows.SetDatabaseName("storedrows");
  rows.SetTableName(table);
  rows.Open();
  std::vector<std::string> texts;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    std::string row;
    for (int i = 0; i < rows.FieldCount(); ++i) {
      const db::TField& f = rows.Fields()[i];
      row += (row.empty() ? "" : " ") + f.FieldName() + "=" + Text(f);
    }
    texts.push_back(row);
  }
  return texts;
}

}  // namespace program::test
