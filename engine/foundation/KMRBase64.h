// TStringFormat_MIME64: the engine's Base64 text encoding (RFC 2045 alphabet, no line breaks).
// The SQL function MIMETOBIN decodes with it and the storage trace renders buffers with it.
// The decoder is lenient in the engine's own way:
//   - missing "=" at the end are supplied;
//   - characters outside the alphabet (line breaks, blanks) are skipped, but they still count in
//     the length from which the number of output bytes is computed, so they can add zero bytes
//     at the end, and a last group left short of four alphabet characters is not shifted for
//     the missing ones.
// As a text format (number 4196, "MIME Base 64") every text is valid for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/foundation/KMRStringFormat.h"

class TStringFormat_MIME64 : public TStringFormat {
 public:
  int32_t Format() const override { return 4196; }
  const char* Name() const override { return "MIME Base 64"; }
  std::string FromText(std::string_view text) const override { return DecodeFromText(text); }
  std::string ToText(std::string_view bytes) const override { return EncodeToText(bytes); }

  // Base64 text of count bytes; nullptr or a count of 0 gives "", a negative count means that
  // the input ends at its first zero byte.
  static std::string EncodeToText(const void* bytes, int32_t count);
  static std::string EncodeToText(std::string_view bytes) {
    return EncodeToText(bytes.data(), int32_t(bytes.size()));
  }

  // The bytes of a Base64 text; nullptr or a count of 0 gives none, a negative count means that
  // the text ends at its first zero byte.
  static std::string DecodeFromText(const char* text, int32_t count);
  static std::string DecodeFromText(std::string_view text) {
    return DecodeFromText(text.data(), int32_t(text.size()));
  }
};
