// Conversion of a value's bytes from one storage type to another, by the engine's fixed rules:
//
//   texts      parse to numbers (integers by the 32-bit parse, LARGEINT by the 64-bit one, floats
//              always with "." as the decimal separator, CURRENCY in the locale), to dates (ISO
//              literals first for 8-bit texts, then the locale's short formats), to LOGICAL (true
//              only for "1" and "TRUE" in any case); MEMO and WIDEMEMO read LARGEINT by the 32-bit
//              parse and dates by the locale's parse only; wide texts are narrowed to "?" for
//              characters without a Windows-1252 byte.
//   numbers    to text in the locale (floats 15 significant digits, "3,5"); integers to each other
//              by their low bits; floats to integers truncated toward zero.
//   DATE / TIME / DATETIME  the stored forms of KMRFieldTypesDateTime.h; the empty date
//              (NullDateDay) and midnight give the empty text.
//   LOGICAL    "True" / "False", 1 / 0;  CURRENCY  at most four decimals as text.
//   BLOB, BYTES, VARBYTES convert to and from nothing (only texts convert to BLOB), and nothing
//   converts to MEMO or WIDEMEMO.
//
// A pair without a rule raises EKMRException 30052 "Cannot cast from '%s' to '%s'"; a rule that
// fails (an unparsable text, an impossible date, a float that is not a number or lies outside the
// 64-bit range on its way to an integer) raises 30051 with the same text. Both name the storage
// types by their catalog names. Errors of the engine itself (memory) pass unchanged.
//
// The source size bounds every read: texts are read up to their terminator or the size, whichever
// comes first, memos exactly over the size, and a fixed-size source shorter than its type fails
// with 30051. A size of -1 means unknown: texts and memos are then read up to a zero terminator,
// which the caller must guarantee.
#pragma once

#include <cstdint>

#include "engine/foundation/KMRMemoryBlock.h"
#include "engine/values/variant/KMRFieldTypes.h"

// The converted value in its native form, in a new block of the engine memory manager; outSize
// is its byte count.
TKMRMemoryBlock ConvertBuffer(const void* source, int32_t sourceSize, TKMRBaseFieldType fromType,
                              TKMRBaseFieldType toType, int32_t& outSize);
TKMRMemoryBlock ConvertBuffer(const void* source, int32_t sourceSize, TKMRBaseFieldType fromType,
                              TKMRBaseFieldType toType);

// Raises 30051 or 30052 "Cannot cast from '%s' to '%s'" naming the two storage types.
[[noreturn]] void RaiseCannotCast(int32_t nativeError, TKMRBaseFieldType fromType, TKMRBaseFieldType toType);
