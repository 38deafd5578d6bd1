#include "engine/foundation/KMRStringFormatHex.h"

namespace {

// The value of a hexadecimal digit of either case, or -1.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string TStringFormat_HEX::ToText(std::string_view bytes) const {
  const char* digits = Digits();
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    text += digits[uint8_t(c) >> 4];
    text += digits[uint8_t(c) & 15];
  }
  return text;
}

bool TStringFormat_HEX::IsValid(std::string_view text) const {
  if (text.size() % 2 != 0) return false;
  for (const char c : text)
    if (DigitValue(c) < 0) return false;
  return true;
}

// A digit that is none counts as 0 and a last single digit is dropped (IsValid refuses both).
std::string TStringFormat_HEX::FromText(std::string_view text) const {
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = DigitValue(text[i]), low = DigitValue(text[i + 1]);
    bytes += char((high < 0 ? 0 : high) << 4 | (low < 0 ? 0 : low));
  }
  return bytes;
}
