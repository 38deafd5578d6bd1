// Readers of ISO date and time literals ("YYYY-MM-DD", "HH:MM:SS" and the date, a blank and the
// time) as the engine accepts them in SQL text and in text-to-date conversions.
//
// Fields are runs of digits ended by a blank, "-" or ":" (or by any other single character, which
// is skipped), so "2024/01/15" reads like "2024-01-15" and one trailing character after the last
// field is accepted. Each field must have exactly its number of digits and the whole text must be
// used; otherwise the reader answers false. A well-formed literal of an impossible date or time
// (month 13, hour 24) raises the run-time's EConvertError from the date encoding instead.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/rtl/DateTime.h"

// Reads one field of exactly n digits starting at position p (1-based) and moves p past the
// character that ended it.
bool ReadISODigits(std::string_view text, int n, uint16_t& value, size_t& p);

bool TryParseISODate(std::string_view text, rtl::TDateTime& value);
bool TryParseISOTime(std::string_view text, rtl::TDateTime& value);
bool TryParseISODateTime(std::string_view text, rtl::TDateTime& value);
