// MakeUniqueName: a name for a temporary object (index, table, database) that no other object
// has: the prefix followed by a newly made random GUID in its 38-character text form,
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

std::string MakeUniqueName(std::string_view prefix);
