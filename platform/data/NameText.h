// Field, index and parameter names compare without regard to ASCII case (the process locale never
// decides); lists of names are separated by ";".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db {

bool SameName(std::string_view a, std::string_view b);
// "a;b; c" → {"a", "b", "c"} (each trimmed of blanks; empty parts dropped).
std::vector<std::string> SplitNames(std::string_view names);

}  // namespace db
