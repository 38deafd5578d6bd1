/*
 * Changes the case of single characters and whole texts with ICU's one-to-one mappings. Wide texts
 * are copied, then rewritten in place by MapBuffer, which joins surrogate pairs before mapping
 * them. 8-bit texts go through two 256-entry tables, filled once on first use by widening each
 * byte, mapping it and narrowing it back.
 */
#include "platform/rtl/CaseMapping.h"

#include <unicode/uchar.h>

#include "platform/rtl/TextEncoding.h"

namespace rtl {
namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

template <typename Map>
void MapBuffer(char16_t* buf, size_t length, Map map) {
  for (size_t i = 0; i < length; ++i) {
    if (IsHigh(buf[i]) && i + 1 < length && IsLow(buf[i + 1])) {
      // The pair D801 DC28 joins to U+10428; its upper case U+10400 splits back into D801 DC00.
      // Unpaired surrogates match neither branch and stay unchanged.
      UChar32 cp = 0x10000 + ((UChar32(buf[i]) - 0xD800) << 10) + (UChar32(buf[i + 1]) - 0xDC00);
      UChar32 m = map(cp);
      if (m >= 0x10000) {  // the simple mapping keeps a character in its plane
        m -= 0x10000;
        buf[i] = static_cast<char16_t>(0xD800 + (m >> 10));
        buf[i + 1] = static_cast<char16_t>(0xDC00 + (m & 0x3FF));
      }
      ++i;
    } else if (!IsHigh(buf[i]) && !IsLow(buf[i])) {
      UChar32 m = map(buf[i]);
      if (m < 0x10000) buf[i] = static_cast<char16_t>(m);
    }
  }
}

char MapAnsi(char c, UChar32 (*map)(UChar32)) {
  char16_t w = AnsiCharToWide(c);
  UChar32 m = map(w);
  if (m >= 0x10000 || m == w) return c;
  char n = WideCharToAnsi(static_cast<char16_t>(m));
  // A '?' that the mapping did not itself produce means the mapped character has no byte, so the
  // original is kept.
  return (n == '?' && m != u'?') ? c : n;
}

}  // namespace

char16_t WideCharUpper(char16_t c) {
  UChar32 m = u_toupper(c);
  return m < 0x10000 ? static_cast<char16_t>(m) : c;
}

char16_t WideCharLower(char16_t c) {
  UChar32 m = u_tolower(c);
  return m < 0x10000 ? static_cast<char16_t>(m) : c;
}

namespace {

struct AnsiTables {
  char upper[256];
  char lower[256];
  AnsiTables() {
    for (int i = 0; i < 256; ++i) {
      upper[i] = MapAnsi(static_cast<char>(i), u_toupper);
      lower[i] = MapAnsi(static_cast<char>(i), u_tolower);
    }
  }
};

const AnsiTables& Tables() {
  // Built on the first call; the language makes this initialisation safe when several threads
  // arrive together.
  static const AnsiTables tables;
  return tables;
}

}  // namespace

// The cast matters where char is signed: byte 0xE9 would otherwise index at -23.
char AnsiCharUpper(char c) { return Tables().upper[static_cast<unsigned char>(c)]; }
char AnsiCharLower(char c) { return Tables().lower[static_cast<unsigned char>(c)]; }

void WideUpperBuffer(char16_t* buffer, size_t length) { MapBuffer(buffer, length, u_toupper); }
void WideLowerBuffer(char16_t* buffer, size_t length) { MapBuffer(buffer, length, u_tolower); }

std::u16string WideUpper(std::u16string_view text) {
  std::u16string s(text);
  WideUpperBuffer(s.data(), s.size());
  return s;
}

std::u16string WideLower(std::u16string_view text) {
  std::u16string s(text);
  WideLowerBuffer(s.data(), s.size());
  return s;
}

std::string AnsiUpperCase(std::string_view text) {
  std::string s(text);
  const char* t = Tables().upper;
  for (char& c : s) c = t[static_cast<unsigned char>(c)];
  return s;
}

std::string AnsiLowerCase(std::string_view text) {
  std::string s(text);
  const char* t = Tables().lower;
  for (char& c : s) c = t[static_cast<unsigned char>(c)];
  return s;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
  // Mapping is byte for byte, so texts of different lengths can never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && AnsiCharUpper(a[i]) != AnsiCharUpper(b[i])) return false;
  return true;
}

}  // namespace rtl
