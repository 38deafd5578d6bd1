// SameName: whether two names (of columns, fields, tables) are the same ignoring case, as
// rtl::AnsiSameText tells, with names of different lengths told apart inline. A name search
// compares its name with every candidate's, and most candidates differ from it in length.
#pragma once

#include <string_view>

#include "platform/rtl/CaseMapping.h"

inline bool SameName(std::string_view a, std::string_view b) { return a.size() == b.size() && rtl::AnsiSameText(a, b); }
