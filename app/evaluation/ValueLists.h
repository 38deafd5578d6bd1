// The entries of the graded items' drop-down lists, in the order the lists show them. Values are
// written with the program's decimal comma (rtl::ProgramFormatSettings()), never the process
// locale's: the sixth-year list is "0", "0,5", "1", "X"; the third-year lists run "0", "0,2" ...
// "1"; "0", "0,1" ... "2" (21 entries); and "0", "0,5" ... "2".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/evaluation/AnswerKeys.h"

namespace evaluation {

// The entries of a list; empty for ValueList::None.
const std::vector<std::string>& ValueListEntries(ValueList list);

// Whether `text` is exactly one of the list's entries.
bool IsValueListEntry(ValueList list, std::string_view text);

}  // namespace evaluation
