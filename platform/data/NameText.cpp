#include "platform/data/NameText.h"

namespace db {

namespace {
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

std::vector<std::string> SplitNames(std::string_view names) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= names.size()) {
    size_t j = names.find(';', i);
    if (j == std::string_view::npos) j = names.size();
    std::string_view part = names.substr(i, j - i);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!part.empty()) out.emplace_back(part);
    i = j + 1;
  }
  return out;
}

}  // namespace db
