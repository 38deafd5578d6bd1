// KMRStrUtils: upper and lower case of wide (UTF-16) texts for the SQL functions UPPER and LOWER
// on wide values. The mapping is the platform's (rtl CaseMapping: the Unicode simple case
// mapping, independent of the environment), one character at a time; the length never changes.
// The two process-wide mappings are fixed before any engine object exists and only read after.
#pragma once

#include <cstddef>
#include <string>

// A case mapping over a buffer of `length` UTF-16 units, converting in place.
using TKMRWideCaseMapping = void (*)(char16_t* buffer, size_t length);

TKMRWideCaseMapping KMRWideUpperMapping();
TKMRWideCaseMapping KMRWideLowerMapping();

// A new string of the same length; the mapping is not called for an empty string.
std::u16string WideUpperCase(const std::u16string& s);
std::u16string WideLowerCase(const std::u16string& s);
