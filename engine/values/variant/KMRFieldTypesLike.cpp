#include "engine/values/variant/KMRFieldTypesLike.h"

#include <array>
#include <cstdint>

#include "platform/rtl/Collation.h"

namespace {

// The classes of the collation's equality among 256 characters: two of them compare equal exactly
// when their classes are the same (the collation's equality is an equivalence). Each character
// is compared with the first character of every class found so far.
template <typename Char>
std::array<uint8_t, 256> BuildClasses(bool caseInsensitive) {
  std::array<uint8_t, 256> classes{};
  std::array<Char, 256> firsts{};
  size_t count = 0;
  for (unsigned c = 0; c < 256; ++c) {
    const Char ch = static_cast<Char>(c);
    size_t k = 0;
    while (k < count &&
           !rtl::CollateEqual(std::basic_string_view<Char>(&ch, 1), std::basic_string_view<Char>(&firsts[k], 1),
                              caseInsensitive))
      ++k;
    if (k == count) firsts[count++] = ch;
    classes[c] = static_cast<uint8_t>(k);
  }
  return classes;
}

// The classes of the 8-bit (Windows-1252) characters, and of the wide characters below 256
// (Latin-1), each with and without case; built on first use.
template <typename Char>
const std::array<uint8_t, 256>& Classes(bool caseInsensitive) {
  static const std::array<uint8_t, 256> exact = BuildClasses<Char>(false);
  static const std::array<uint8_t, 256> folded = BuildClasses<Char>(true);
  return caseInsensitive ? folded : exact;
}

}  // namespace

bool MatchLike(std::string_view text, std::string_view pattern, bool useEscape, char escapeChar,
               bool caseInsensitive) {
  const std::array<uint8_t, 256>& classes = Classes<char>(caseInsensitive);
  auto equal = [&classes](char a, char b) {
    return classes[static_cast<unsigned char>(a)] == classes[static_cast<unsigned char>(b)];
  };
  return MatchLikeWith(text, pattern, useEscape, escapeChar, equal);
}

bool MatchLikeWide(std::u16string_view text, std::u16string_view pattern, bool useEscape, char16_t escapeChar,
                   bool caseInsensitive) {
  const std::array<uint8_t, 256>& classes = Classes<char16_t>(caseInsensitive);
  auto equal = [&classes, caseInsensitive](char16_t a, char16_t b) {
    if (a == b) return true;
    if (a < 256 && b < 256) return classes[a] == classes[b];
    return rtl::CollateEqual(std::u16string_view(&a, 1), std::u16string_view(&b, 1), caseInsensitive);
  };
  return MatchLikeWith(text, pattern, useEscape, escapeChar, equal);
}
