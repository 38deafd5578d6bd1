// The text formats that are registered by number and name but carry no character table: the
// hexadecimal formats TStringFormat_HEX (16, "Hexadecimal") and TStringFormat_HEXL (1016,
// "Hexadecimal lowercase"), and the line codings TStringFormat_UU (21845, "UU Coding") and
// TStringFormat_XX (22616, "XX Coding"). They can be found in the format list and named, but
// every coding, reading or check needs the table they do not have and raises "Not Implemented 2",
// "Not implemented 3", "Not implemented 5" or "Not implemented 6" in that order. Base64 is the
// only text format with its table (KMRBase64.h).
#pragma once

#include "engine/foundation/KMRStringFormat.h"

// A format whose character table is missing: each operation raises its own message.
class TStringFormatWithoutTable : public TStringFormat {
 public:
  std::string FromText(std::string_view text) const override;
  std::string ToText(std::string_view bytes) const override;
  bool IsValid(std::string_view text) const override;

 protected:
  // The message raised when the table is needed.
  virtual const char* MissingTableMessage() const = 0;
};

class TStringFormat_HEX : public TStringFormatWithoutTable {
 public:
  int32_t Format() const override { return 16; }
  const char* Name() const override { return "Hexadecimal"; }

 protected:
  const char* MissingTableMessage() const override { return "Not Implemented 2"; }
};

class TStringFormat_HEXL : public TStringFormat_HEX {
 public:
  int32_t Format() const override { return 1016; }
  const char* Name() const override { return "Hexadecimal lowercase"; }

 protected:
  const char* MissingTableMessage() const override { return "Not implemented 3"; }
};

class TStringFormat_UU : public TStringFormatWithoutTable {
 public:
  int32_t Format() const override { return 21845; }
  const char* Name() const override { return "UU Coding"; }

 protected:
  const char* MissingTableMessage() const override { return "Not implemented 5"; }
};

class TStringFormat_XX : public TStringFormat_UU {
 public:
  int32_t Format() const override { return 22616; }
  const char* Name() const override { return "XX Coding"; }

 protected:
  const char* MissingTableMessage() const override { return "Not implemented 6"; }
};
