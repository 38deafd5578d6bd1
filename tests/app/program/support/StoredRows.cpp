/*
 * Reads tables straight from a database file through a connection of its own, separate from the
 * program's data module. Each call opens the file under a local database name, copies what it
 * needs into strings and lets the components close on return.
 */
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
  // The password comes from the program's own configuration, so the file opens as the program
  // opens it.
  database.SetPassword(ProgramConfig().DatabasePassword);
}

// Null becomes "~", which tells it apart from an empty text.
std::string Text(const db::TField& f) { return f.IsNull() ? std::string("~") : f.AsString(); }

// The rows of the table, each the texts of the fields asked for (every field when none is
// asked for, each then named).
std::vector<std::string> Rows(const std::string& file, const std::string& table,
                              const std::vector<std::string>& fields) {
  // Declared before the table, so the table is destroyed first, while its database still exists.
  TKMRDatabase database;
  Open(database, file);
  TKMRTable rows;
  rows.SetDatabaseName("storedrows");
  rows.SetTableName(table);
  rows.Open();
  std::vector<std::string> texts;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    std::string row;
    // Joins with single spaces: fields 7 and Null give "7 ~".
    auto add = [&row](const std::string& text) { row += (row.empty() ? "" : " ") + text; };
    for (const std::string& field : fields) add(Text(rows.FieldByName(field)));
    // With no fields asked for, a row reads like "numero=7 observa=~", in the table's field order.
    if (fields.empty())
      for (int i = 0; i < rows.FieldCount(); ++i) add(rows.Fields()[i].FieldName() + "=" + Text(rows.Fields()[i]));
    texts.push_back(row);
  }
  return texts;
}

}  // namespace

std::vector<std::string> StoredRows(const std::string& file, const std::string& table,
                                    const std::vector<std::string>& fields) {
  return Rows(file, table, fields);
}

std::vector<std::string> StoredTables(const std::string& file) {
  TKMRDatabase database;
  Open(database, file);
  // Connected explicitly, since no table is opened here to do it.
  database.SetConnected(true);
  std::vector<std::string> names;
  database.GetTableNamesStrict(names);
  return names;
}

std::vector<std::string> StoredRowsWhole(const std::string& file, const std::string& table) {
  return Rows(file, table, {});
}

}  // namespace program::test
