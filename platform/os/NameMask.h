// File-name masks as the Windows shell reads them: "*" any run of characters, "?" exactly one,
// letters compared without regard to case (ASCII), and a trailing ".*" also matching a name
// without an extension ("*.*" matches every name). Used to pick files by mask ("*.KMR").
#pragma once

#include <string_view>

namespace os {

bool MatchesMask(std::string_view name, std::string_view mask);

// True when the text holds a wildcard ("*" or "?").
bool HasWildcards(std::string_view text);

}  // namespace os
