// MakeUniqueColumnNames: the names of an operator's output columns made unique, as the result
// table needs them: an empty name becomes "Expr" followed by a new GUID's text; then every hidden
// column, in order, and then every column from the second on, in order, is made unique against
// all columns before it, comparing upper-cased names. A clash appends "_1" the first time and the
// next number each later time to the candidate as it stands: NAME, NAME_1, NAME_12, NAME_123.
#pragma once

#include <string>
#include <vector>

void MakeUniqueColumnNames(std::vector<std::string>& names, const std::vector<bool>& hidden);
