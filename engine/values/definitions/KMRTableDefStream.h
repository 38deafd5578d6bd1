// Reading and writing the stored forms of table definitions (field, index and constraint
// definitions in a table's metadata). Every transfer names the native error code of its item;
// integers are little-endian. A stored length, count or size that cannot be right (negative,
// or more than the bytes left in the stream could hold) raises the item's read code with the
// checked-stream read message before anything is allocated, so a damaged definition never reads
// past its stream or allocates without bound.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/foundation/KMRStreamChecked.h"
#include "platform/rtl/Stream.h"

static_assert(std::endian::native == std::endian::little, "stored definitions are little-endian");

// Names of definitions are short texts: at most this many 8-bit characters.
inline constexpr size_t kMaxShortStringLength = 255;

template <typename T>
  requires std::is_arithmetic_v<T>
void WriteDefValue(rtl::TStream& stream, T value, int32_t code) {
  WriteStreamChecked(&value, static_cast<int32_t>(sizeof(T)), stream, code);
}

template <typename T>
  requires std::is_arithmetic_v<T>
T ReadDefValue(rtl::TStream& stream, int32_t code) {
  T value{};
  ReadStreamChecked(&value, static_cast<int32_t>(sizeof(T)), stream, code);
  return value;
}

// Raises code with the read message: value is the stored number found unusable.
[[noreturn]] void RaiseStoredValueError(rtl::TStream& stream, int64_t value, int32_t code);
// Checks a stored count of items that take at least minItemSize bytes each.
void CheckStoredCount(rtl::TStream& stream, int64_t count, int64_t minItemSize, int32_t code);

// The length of a name to be stored; a name longer than 255 characters raises code.
uint8_t ShortStringLength(const std::string& s, int32_t code);
// A length byte, then the characters (writes under lengthCode and charsCode).
void WriteShortString(rtl::TStream& stream, const std::string& s, int32_t lengthCode, int32_t charsCode);
std::string ReadShortString(rtl::TStream& stream, int32_t lengthCode, int32_t charsCode);
// length characters (already read length) under code.
std::string ReadChars(rtl::TStream& stream, int64_t length, int32_t code);
