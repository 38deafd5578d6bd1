// The process-wide list of text formats: the copy format (1), hexadecimal (16), lowercase
// hexadecimal (1016), MIME Base64 (4196, the default), UU (21845) and XX (22616). The list is
// made on first use and never changes.
//   "String Format "%d" not exists."       a number no format has
//   "Input is not an valid %s Format."    a text that is not in the format named
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/foundation/KMRStringFormat.h"

inline constexpr int32_t kDefaultStringFormat = 4196;

// The format of a number, or null.
const TStringFormat* FindStringFormat(int32_t format);
// The format of a number; raises EStringFormat when there is none.
const TStringFormat& StringFormatOf(int32_t format);

// The text of bytes in a format, and the bytes of a text in a format (checked first).
std::string ConvertToText(std::string_view bytes, int32_t format);
std::string ConvertFromText(std::string_view text, int32_t format);
