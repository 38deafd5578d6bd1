// Upper case of the ASCII letters only, as the engine compares SQL words, parameter names and
// index column names: every other byte, Windows-1252 letters included, stays as it is.
#pragma once

#include <string>
#include <string_view>

constexpr char AsciiUpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string AsciiUpperCase(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = AsciiUpperChar(c);
  return s;
}

// Equal after upper-casing the ASCII letters of both.
constexpr bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpperChar(a[i]) != AsciiUpperChar(b[i])) return false;
  }
  return true;
}
