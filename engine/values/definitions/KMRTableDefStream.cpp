/*
 * Writes and reads short strings and refuses stored numbers that cannot be right. A string's
 * length byte is checked against the bytes left before memory is taken for its characters.
 */
#include "engine/values/definitions/KMRTableDefStream.h"

#include "engine/foundation/KMRExcept.h"

void RaiseStoredValueError(rtl::TStream& stream, int64_t value, int32_t code) {
  RaiseKMR(code, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
           {stream.Position(), stream.Size(), value, 0});
}

void CheckStoredCount(rtl::TStream& stream, int64_t count, int64_t minItemSize, int32_t code) {
  if (count < 0) RaiseStoredValueError(stream, count, code);
  const int64_t left = stream.Size() - stream.Position();
  // Dividing avoids the overflow that count * minItemSize could run into. With 12 bytes left and
  // items of at least 5, 12 / 5 = 2, so a count of 3 raises.
  if (minItemSize > 0 && count > left / minItemSize) RaiseStoredValueError(stream, count, code);
}

uint8_t ShortStringLength(const std::string& s, int32_t code) {
  // Must come before the cast, which would turn a length of 256 into 0.
  if (s.size() > kMaxShortStringLength)
    RaiseKMR(code, "Name '%s' is longer than %d characters", {s.substr(0, 40) + "...", kMaxShortStringLength});
  return static_cast<uint8_t>(s.size());
}

void WriteShortString(rtl::TStream& stream, const std::string& s, int32_t lengthCode, int32_t charsCode) {
  const uint8_t length = ShortStringLength(s, lengthCode);
  WriteDefValue(stream, length, lengthCode);
  WriteStreamChecked(s.data(), length, stream, charsCode);
}

std::string ReadChars(rtl::TStream& stream, int64_t length, int32_t code) {
  CheckStoredCount(stream, length, 1, code);
  std::string s(static_cast<size_t>(length), '\0');
  ReadStreamChecked(s.data(), static_cast<int32_t>(length), stream, code);
  return s;
}

std::string ReadShortString(rtl::TStream& stream, int32_t lengthCode, int32_t charsCode) {
  const uint8_t length = ReadDefValue<uint8_t>(stream, lengthCode);
  return ReadChars(stream, length, charsCode);
}
