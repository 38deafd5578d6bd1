// The school's database as another program sees it after the one under test: rows read through
// a database component of their own (the engine must be running: a TKMRMainScope), each row the
// texts of the fields asked for, joined by blanks, "~" for Null, in the table's own order.
#pragma once

#include <string>
#include <vector>

namespace program::test {

std::vector<std::string> StoredRows(const std::string& file, const std::string& table,
                                    const std::vector<std::string>& fields);

// The names of the file's tables, as the engine lists them.
std::vector<std::string> StoredTables(const std::string& file);

// Every row of the table with every field, as StoredRows gives them, each field's text preceded
// by its name and "=" (a BLOB or memo field's bytes as they are).
std::vector<std::string> StoredRowsWhole(const std::string& file, const std::string& table);

}  // namespace program::test
