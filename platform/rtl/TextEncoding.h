// Text encoding: the engine's 8-bit text is Windows-1252 in std::string, its wide text UTF-16 in
// std::u16string. This unit holds the one pair of conversions between them and the UTF-8 bridges
// for the libraries that speak UTF-8 (Qt, file names, ICU's char APIs).
//
// Promises:
// - Every byte widens to exactly one UTF-16 unit. The five bytes Windows-1252 leaves undefined
//   (0x81, 0x8D, 0x8F, 0x90, 0x9D) widen to the control characters of the same number, so that an
//   8-bit text always survives a round trip through UTF-16.
// - Narrowing maps each character to its Windows-1252 byte; a character without one becomes "?"
//   (a surrogate pair, being one character, becomes one "?"; a lone surrogate one "?" as well).
// - Invalid UTF-8 decodes each bad byte to U+FFFD (then "?" when narrowed).
// Nothing here depends on the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

// Windows-1252 byte -> UTF-16 unit.
extern const char16_t kAnsiToWideTable[256];

inline char16_t AnsiCharToWide(char c) { return kAnsiToWideTable[static_cast<unsigned char>(c)]; }

// UTF-16 unit -> Windows-1252 byte; '?' when the character has no byte (surrogates included).
char WideCharToAnsi(char16_t c);

// The one pair of conversions between engine 8-bit text and engine wide text.
std::u16string AnsiToWide(std::string_view text);
std::string WideToAnsi(std::u16string_view text);

// Writes AnsiToWide(text) into out (which must hold text.size() units); no allocation.
void AnsiToWideBuffer(std::string_view text, char16_t* out);

// UTF-8 bridges.
std::u16string Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

}  // namespace rtl
