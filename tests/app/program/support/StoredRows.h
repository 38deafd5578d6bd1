// The school's database as another program sees it after the one under test: rows read through
// a database component of their own (the engine must be running: a TKMRMainScope), each row the
// texts of the fields asked for, joined by blanks, "~" for Null, in the table's own order.
#pragma once

#include <string>
#include <vector>

namespace program::test {

std::vector<std::string> StoredRows(const std::string& file, const std::string& table,
                                    const std::vector<std::string>& fields);

}  // namespace program::test
