/*
 * Converts bytes to counted text lines and back, three bytes to four characters. The line and
 * group logic is written once in TStringFormat_UU and reaches the alphabet through the virtual
 * Table and ValueOf, so TStringFormat_XX replaces just those two. Within a format the two must
 * stay exact inverses, or text written by ToText would not read back.
 */
#include "engine/foundation/KMRStringFormatUU.h"

#include <vector>

namespace {

// A multiple of 3, so only the last line can end in a partly filled group.
constexpr size_t kLineBytes = 45;

// The lines of a text: split at LF, a CR before it dropped, empty lines left out.
std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Characters after the count character of a line of n bytes.
size_t CharsFor(size_t n) { return (n + 2) / 3 * 4; }

}  // namespace

const char* TStringFormat_UU::Table() const {
  return " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
}

int TStringFormat_UU::ValueOf(char c) const {
  // The backquote lies just past "_", outside the range tested below, so it needs its own case.
  if (c == '`') return 0;
  return c >= ' ' && c <= '_' ? c - ' ' : -1;
}

const char* TStringFormat_XX::Table() const {
  return "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
}

int TStringFormat_XX::ValueOf(char c) const {
  if (c == '+') return 0;
  if (c == '-') return 1;
  if (c >= '0' && c <= '9') return c - '0' + 2;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 12;
  if (c >= 'a' && c <= 'z') return c - 'a' + 38;
  return -1;
}

std::string TStringFormat_UU::ToText(std::string_view bytes) const {
  const char* table = Table();
  std::string text;
  text.reserve((bytes.size() / kLineBytes + 1) * (CharsFor(kLineBytes) + 3));
  for (size_t at = 0; at < bytes.size(); at += kLineBytes) {
    const size_t n = bytes.size() - at < kLineBytes ? bytes.size() - at : kLineBytes;
    if (at > 0) text += "\r\n";
    text += table[n];
    for (size_t i = 0; i < n; i += 3) {
      uint32_t group = 0;
      // Missing bytes of the last group count as zero. In UU "Cat" gives the values 16, 54, 5, 52
      // and the line "#0V%T".
      for (size_t k = 0; k < 3; ++k) group = group << 8 | (i + k < n ? uint8_t(bytes[at + i + k]) : 0u);
      for (int shift = 18; shift >= 0; shift -= 6) text += table[(group >> shift) & 63];
    }
  }
  return text;
}

bool TStringFormat_UU::IsValid(std::string_view text) const {
  for (const std::string_view line : LinesOf(text)) {
    const int n = ValueOf(line[0]);
    if (n < 0 || size_t(n) > kLineBytes || line.size() - 1 != CharsFor(size_t(n))) return false;
    for (const char c : line)
      if (ValueOf(c) < 0) return false;
  }
  return true;
}

// A character that is none counts as 0; a line shorter than its count gives zero bytes for the
// missing characters (IsValid refuses both).
std::string TStringFormat_UU::FromText(std::string_view text) const {
  std::string bytes;
  for (const std::string_view line : LinesOf(text)) {
    const int n = ValueOf(line[0]);
    if (n <= 0) continue;
    const std::string_view chars = line.substr(1);
    // The count decides when to stop, not the characters present, so the padding bytes of the last
    // group are dropped: with a count of 1 only the first of its three bytes is kept.
    for (size_t i = 0, kept = 0; kept < size_t(n); i += 4) {
      uint32_t group = 0;
      for (size_t k = 0; k < 4; ++k) {
        const int v = i + k < chars.size() ? ValueOf(chars[i + k]) : 0;
        group = group << 6 | uint32_t(v < 0 ? 0 : v);
      }
      for (int shift = 16; shift >= 0 && kept < size_t(n); shift -= 8, ++kept) bytes += char(group >> shift);
    }
  }
  return bytes;
}
