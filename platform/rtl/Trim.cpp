/*
 * Strips blanks from both ends and returns a copy.
 */
#include "platform/rtl/Trim.h"

namespace rtl {
namespace {

// Without the cast, bytes from 0x80 up could be negative and count as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string Trim(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

}  // namespace rtl
