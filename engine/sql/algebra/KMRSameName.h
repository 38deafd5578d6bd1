// SameName: whether two names (of columns, fields, tables) are the same ignoring case, as
// rtl::AnsiSameText tells. A name search compares its name with every candidate's, and most
// candidates differ from it in length: that is told inline. Names of one length are compared
// ASCII character by ASCII character; only from the first differing character beyond ASCII on
// is the full case mapping asked.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/rtl/CaseMapping.h"

// SameName for two names of the same length.
[[gnu::noinline]] inline bool SameNameOfOneLength(std::string_view a, std::string_view b) {
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    if ((x | y) >= 0x80) return rtl::AnsiSameText(a.substr(i), b.substr(i));
    // Two ASCII characters: the same letter in both cases differs only in bit 0x20.
    const auto upper = static_cast<unsigned char>(x & 0xDF);
    if ((x ^ y) != 0x20 || upper < 'A' || upper > 'Z') return false;
  }
  return true;
}

inline bool SameName(std::string_view a, std::string_view b) { return a.size() == b.size() && SameNameOfOneLength(a, b); }
