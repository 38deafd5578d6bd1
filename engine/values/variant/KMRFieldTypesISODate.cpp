#include "engine/values/variant/KMRFieldTypesISODate.h"

#include <initializer_list>

bool ReadISODigits(std::string_view text, int n, uint16_t& value, size_t& p) {
  int digits = 0;
  uint32_t v = 0;
  while (p <= text.size()) {
    char c = text[p - 1];
    if (c == ' ' || c == '-' || c == ':') break;
    if (c < '0' || c > '9') break;
    if (digits < 5) v = v * 10 + static_cast<uint32_t>(c - '0');
    ++digits;
    ++p;
  }
  ++p;  // past the character that ended the field, or past the end
  if (digits != n) return false;
  value = static_cast<uint16_t>(v);
  return true;
}

namespace {

// Reads the fields of the given widths; true when all are good and the whole text was used.
bool ReadFields(std::string_view text, std::initializer_list<int> widths, uint16_t* values) {
  size_t p = 1;
  for (int w : widths)
    if (!ReadISODigits(text, w, *values++, p)) return false;
  return p > text.size();
}

}  // namespace

bool TryParseISODate(std::string_view text, rtl::TDateTime& value) {
  uint16_t f[3];
  if (!ReadFields(text, {4, 2, 2}, f)) return false;
  value = rtl::EncodeDate(f[0], f[1], f[2]);
  return true;
}

bool TryParseISOTime(std::string_view text, rtl::TDateTime& value) {
  uint16_t f[3];
  if (!ReadFields(text, {2, 2, 2}, f)) return false;
  value = rtl::EncodeTime(f[0], f[1], f[2], 0);
  return true;
}

bool TryParseISODateTime(std::string_view text, rtl::TDateTime& value) {
  uint16_t f[6];
  if (!ReadFields(text, {4, 2, 2, 2, 2, 2}, f)) return false;
  value = rtl::EncodeDateTime(f[0], f[1], f[2], f[3], f[4], f[5], 0);
  return true;
}
