// Reading the SQL texts the forms hand to their stores in tests.
#pragma once

#include <string>

namespace testsupport {

// The text between the double quotes that follow `name` in `statement` (`curso="3"` gives "3"),
// "" when `name` is not followed by a quoted value.
inline std::string QuotedValue(const std::string& statement, const std::string& name) {
  const size_t at = statement.find(name + "\"");
  if (at == std::string::npos) return "";
  const size_t start = at + name.size() + 1;
  const size_t end = statement.find('"', start);
  return end == std::string::npos ? "" : statement.substr(start, end - start);
}

}  // namespace testsupport
