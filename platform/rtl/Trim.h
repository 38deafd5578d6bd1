// Trimming of the program's texts as its forms do it: every character up to and including the
// blank (control characters too) is removed from both ends; other characters are kept as they are.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

std::string Trim(std::string_view text);

}  // namespace rtl
