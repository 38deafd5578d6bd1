// SQL LIKE matching of 8-bit and wide texts: "%" matches any run of characters, "_" any one
// character, every other pattern character one text character that compares equal to it under
// the locale collation (ignoring case when asked). With UseEscape, EscapeChar makes the next
// pattern character literal, even "%" or "_".
//
// The engine's rules, which differ from a shell glob in one place: a "%" stands for at least one
// character except in the middle of a match, so a pattern that ends in exactly one "%" matches any
// rest (the empty one too), while the empty text matches "%" but not "%%", and "abc" does not
// match "abc%%". Matching takes time linear in the text for each "%" of the pattern.
#pragma once

#include <string_view>

bool MatchLike(std::string_view text, std::string_view pattern, bool useEscape, char escapeChar,
               bool caseInsensitive);
bool MatchLikeWide(std::u16string_view text, std::u16string_view pattern, bool useEscape, char16_t escapeChar,
                   bool caseInsensitive);
