// Text access to engine values for the expression nodes, without copying where the value's bytes
// already are the text: an 8-bit text (CHAR, STRING) or an 8-bit memo is viewed in place, bounded
// by its size (a text ends at its terminator); any other value is converted with GetAsString into
// the holder. A NULL reads as the empty text.
#pragma once

#include <string>
#include <string_view>

#include "engine/values/variant/KMRVariant.h"

std::string_view AnsiTextOf(const TKMRVariant& value, std::string& holder);
