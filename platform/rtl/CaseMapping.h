// Case mapping of the program and the engine: upper and lower case of 8-bit (Windows-1252) and
// UTF-16 texts by the Unicode simple case mapping (Spanish has no special rules), character by
// character, so a text never changes its length. It never depends on the environment.
// An 8-bit character whose mapped form has no Windows-1252 byte stays as it is ("µ", "ß").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rtl {

char16_t WideCharUpper(char16_t c);
char16_t WideCharLower(char16_t c);
char AnsiCharUpper(char c);
char AnsiCharLower(char c);

// In place over a buffer of `length` units (a surrogate pair is mapped as one character).
void WideUpperBuffer(char16_t* buffer, size_t length);
void WideLowerBuffer(char16_t* buffer, size_t length);

std::u16string WideUpper(std::u16string_view text);
std::u16string WideLower(std::u16string_view text);
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

// Equal ignoring case: what comparing both texts upper-cased gives, without the copies.
bool AnsiSameText(std::string_view a, std::string_view b);

}  // namespace rtl
