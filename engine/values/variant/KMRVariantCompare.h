// Comparison of two values or two raw value buffers by the engine's rules: NULLs first, then the
// common type of the two storage types (the comparison mode of the result-type matrix; a text met
// with a date is read as a date, a number met with a text is compared as text), then by that type:
// texts by the locale collation (Spanish, ICU; ignoring case when asked), integers, dates and times
// as signed or unsigned numbers, floats and CURRENCY as floats, DATETIME by day then milliseconds,
// LOGICAL false before true. The B-tree key order of the database file rests on it.
//
// Results are TKMRCompareResult codes (KMRVariant.h). Errors (EKMRException):
//   30044 "Cannot compare Incompatible DataTypes: '%s' and '%s'"   no common type
//   30047 "Unknown DataType: '%s'"       a common type without a comparison (BLOB, VARBYTES)
//   30140 "Value is Null"                a buffer missing although its NULL flag is clear
//   20056 "Buffer size exceeded"         a known size shorter than the type's fixed size
//   and the conversion errors of KMRVariantConvert.h.
#pragma once

#include <cstdint>

#include "engine/values/variant/KMRFieldTypes.h"
#include "engine/values/variant/KMRVariant.h"

// The platform's locale id of the user's default locale. The engine has one collation, whatever
// the id; the argument is kept for the callers that pass it along.
inline constexpr uint32_t kLocaleUserDefault = 0x400;

// limit: characters of each text that take part (-1: the whole text). size1 / size2: the byte
// counts of the buffers when known (-1: unknown; texts are then read up to their terminator).
// MEMO and WIDEMEMO hold no terminator, so their sizes must be given.
TKMRCompareResult CompareBuffers(const void* buf1, const void* buf2, TKMRBaseFieldType type1,
                                 TKMRBaseFieldType type2, bool null1, bool null2, int32_t limit,
                                 bool caseInsensitive, uint32_t locale = kLocaleUserDefault,
                                 int32_t size1 = -1, int32_t size2 = -1);

// -1, 0 or +1: 1 and 3 give -1, 2 and 4 give +1, 0 and 5 give 0. The B-tree key comparison.
int CompareBuffersSign(const void* buf1, const void* buf2, TKMRBaseFieldType type1, TKMRBaseFieldType type2,
                       bool null1, bool null2, int32_t limit, bool caseInsensitive,
                       uint32_t locale = kLocaleUserDefault, int32_t size1 = -1, int32_t size2 = -1);
