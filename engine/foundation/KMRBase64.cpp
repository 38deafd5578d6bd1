/*
 * Converts bytes to Base64 text and back through one alphabet string, which the decoder inverts
 * once into a 256-entry lookup table. Encoding packs three bytes into a 24-bit group and emits it
 * as four 6-bit characters, padding the tail. Decoding rebuilds such groups, while a running byte
 * count, lowered by padding, decides how many bytes of a group are kept.
 */
#include "engine/foundation/KMRBase64.h"

#include <cstring>

namespace {

// The alphabet, followed by "=" at index 64.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
constexpr uint32_t kPadIndex = 64;
constexpr int8_t kNotInAlphabet = -1;

struct DecodeTable {
  int8_t index[256];
  DecodeTable() {
    for (auto& i : index) i = kNotInAlphabet;
    // The bound is inclusive so that "=" maps to 64, which the decoder can tell from the data
    // values 0 to 63.
    for (int i = 0; i <= int(kPadIndex); ++i) index[uint8_t(kAlphabet[i])] = int8_t(i);
  }
};

size_t LengthOf(const char* p, int32_t count) {
  return count >= 0 ? size_t(count) : std::strlen(p);
}

}  // namespace

std::string TStringFormat_MIME64::EncodeToText(const void* bytes, int32_t count) {
  if (bytes == nullptr || count == 0) return {};
  const auto* p = static_cast<const uint8_t*>(bytes);
  const size_t n = LengthOf(static_cast<const char*>(bytes), count);
  std::string text;
  text.reserve((n + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const uint32_t g = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
    text += kAlphabet[g >> 18];
    text += kAlphabet[(g >> 12) & 63];
    text += kAlphabet[(g >> 6) & 63];
    text += kAlphabet[g & 63];
  }
  if (n - i == 1) {
    const uint32_t g = uint32_t(p[i]) << 16;
    text += kAlphabet[g >> 18];
    text += kAlphabet[(g >> 12) & 63];
    text += "==";
  } else if (n - i == 2) {
    const uint32_t g = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8;
    text += kAlphabet[g >> 18];
    text += kAlphabet[(g >> 12) & 63];
    text += kAlphabet[(g >> 6) & 63];
    text += '=';
  }
  return text;
}

std::string TStringFormat_MIME64::DecodeFromText(const char* text, int32_t count) {
  static const DecodeTable table;
  if (text == nullptr || count == 0) return {};
  std::string work(text, LengthOf(text, count));
  while (work.size() % 4 != 0) work += '=';

  // n: the most bytes the text can give; each "=" lowers it by one.
  int64_t n = int64_t(work.size()) * 3 / 4;
  std::string bytes;
  bytes.reserve(size_t(n));
  size_t pos = 0;
  // Each pass takes 3 from n even when the text has run out, so the loop ends.
  while (n > 0) {
    uint32_t group = 0;
    int read = 0;
    while (read < 4 && pos < work.size()) {
      const int8_t index = table.index[uint8_t(work[pos++])];
      if (index == kNotInAlphabet) continue;
      ++read;
      group <<= 6;
      // For "TQ==", n starts at 3 and the two pads lower it to 1. The shift is done for pads too,
      // so the group becomes 0x4D0000 and only its top byte, "M", is kept.
      if (uint32_t(index) == kPadIndex)
        --n;
      else
        group += uint32_t(index);
    }
    const char out[3] = {char(group >> 16), char(group >> 8), char(group)};
    const int64_t keep = n < 3 ? n : 3;
    if (keep > 0) bytes.append(out, size_t(keep));
    n -= 3;
  }
  return bytes;
}
