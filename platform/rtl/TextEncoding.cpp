/*
 * Converts between Windows-1252 bytes, UTF-16 and UTF-8. kHigh feeds kTable, the byte-to-unit map
 * behind the widening functions and AnsiToUtf8, while WideCharToAnsi searches kHigh for the
 * reverse. DecodeUtf8 and AppendUtf8 handle one code point at a time, and the string functions
 * loop over them. Malformed input yields a replacement character, never an error.
 */
#include "platform/rtl/TextEncoding.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rtl {
namespace {

// Indexed by byte minus 0x80. An entry equal to its own position marks an undefined byte, and
// WideCharToAnsi relies on that equality.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr std::array<char16_t, 256> MakeTable() {
  std::array<char16_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<char16_t>(i);
  // Must follow the identity fill, since it overwrites 0x80 to 0x9F.
  for (int i = 0; i < 32; ++i) t[0x80 + i] = kHigh[i];
  return t;
}

constexpr std::array<char16_t, 256> kTable = MakeTable();

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Does not check for surrogates or values above 0x10FFFF; callers must pass a valid code point.
// 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one code point at text[i], advancing i; U+FFFD for a malformed sequence (one byte).
char32_t DecodeUtf8(std::string_view text, size_t& i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int extra;
  char32_t cp;
  // The smallest value that needs this length; it exposes overlong forms, such as C0 80, which
  // decodes to 0, below 0x80.
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    extra = 1, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, cp = c & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  // i + extra is the index of the last byte needed. A cut-off E2 82 at the end gives two U+FFFD,
  // one per byte.
  if (i + extra >= text.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      // Skips the lead byte alone, so that in E2 41 42 the letters after it still decode as A and
      // B.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += extra + 1;
  return cp;
}

}  // namespace

// R(n) expands to the eight entries from n. kTable is constexpr, so this table is filled before
// any run-time initialiser can read it.
const char16_t kAnsiToWideTable[256] = {
#define R(n) kTable[n], kTable[n + 1], kTable[n + 2], kTable[n + 3], kTable[n + 4], kTable[n + 5], \
             kTable[n + 6], kTable[n + 7]
    R(0),   R(8),   R(16),  R(24),  R(32),  R(40),  R(48),  R(56),  R(64),  R(72),  R(80),
    R(88),  R(96),  R(104), R(112), R(120), R(128), R(136), R(144), R(152), R(160), R(168),
    R(176), R(184), R(192), R(200), R(208), R(216), R(224), R(232), R(240), R(248),
#undef R
};

char WideCharToAnsi(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  if (c >= 0x80 && c <= 0x9F) {
    // Only the five undefined positions keep their control character.
    return kTable[c] == c ? static_cast<char>(c) : '?';
  }
  // 0x20AC is found at index 0 and gives byte 0x80.
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

void AnsiToWideBuffer(std::string_view text, char16_t* out) {
  // Every byte but 0x80..0x9F is its own code point: widen all (sixteen at a time where the
  // processor allows), then mend the few bytes of that range when there are any.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  bool special = false;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // The top three bits are 100 exactly for 0x80 to 0x9F: 0x9F masks to 0x80, but 0xA0 to 0xA0.
  const __m128i highMask = _mm_set1_epi8(static_cast<char>(0xE0));
  const __m128i highValue = _mm_set1_epi8(static_cast<char>(0x80));
  __m128i found = zero;
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    // Interleaving with zero bytes widens: 0x41 becomes 41 00, the little-endian unit 0x0041.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
    found = _mm_or_si128(found, _mm_cmpeq_epi8(_mm_and_si128(v, highMask), highValue));
  }
  special = _mm_movemask_epi8(found) != 0;
#endif
  // Takes the last n % 16 bytes, or the whole text without SSE2.
  for (; i < n; ++i) {
    out[i] = bytes[i];
    special |= (bytes[i] & 0xE0) == 0x80;
  }
  if (special)
    for (i = 0; i < n; ++i)
      if ((bytes[i] & 0xE0) == 0x80) out[i] = kTable[bytes[i]];
}

std::u16string AnsiToWide(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  AnsiToWideBuffer(text, out.data());
  return out;
}

std::string WideToAnsi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // The bound check comes before text[i + 1] is read; a high surrogate at the end falls to
    // WideCharToAnsi.
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      out.push_back('?');
      ++i;
    } else {
      out.push_back(WideCharToAnsi(c));
    }
  }
  return out;
}

std::u16string Utf8ToWide(std::string_view text) {
  std::u16string out;
  // Enough for any input: four bytes give at most two units, and a bad byte gives one.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = DecodeUtf8(text, i);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose high ten bits 0x3D give 0xD83D and low ten bits 0x200 give
      // 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  // Only a starting size: one unit can take three bytes, so the string may still grow.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::string AnsiToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The table holds no surrogates, so each byte can be encoded without looking at its neighbour.
  for (char c : text) AppendUtf8(out, kTable[static_cast<unsigned char>(c)]);
  return out;
}

// A four-byte character becomes a surrogate pair on the way, which WideToAnsi folds into one '?'.
std::string Utf8ToAnsi(std::string_view text) { return WideToAnsi(Utf8ToWide(text)); }

}  // namespace rtl
