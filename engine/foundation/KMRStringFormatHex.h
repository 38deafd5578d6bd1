// The hexadecimal text formats: two digits per byte, the high nibble first, no separators.
// TStringFormat_HEX (16, "Hexadecimal") writes the digits A to F in upper case,
// TStringFormat_HEXL (1016, "Hexadecimal lowercase") in lower case. Both read either case; a
// text of odd length or with a character that is not a hexadecimal digit is not valid.
#pragma once

#include "engine/foundation/KMRStringFormat.h"

class TStringFormat_HEX : public TStringFormat {
 public:
  int32_t Format() const override { return 16; }
  const char* Name() const override { return "Hexadecimal"; }
  std::string FromText(std::string_view text) const override;
  std::string ToText(std::string_view bytes) const override;
  bool IsValid(std::string_view text) const override;

 protected:
  // The sixteen digits written.
  virtual const char* Digits() const { return "0123456789ABCDEF"; }
};

class TStringFormat_HEXL : public TStringFormat_HEX {
 public:
  int32_t Format() const override { return 1016; }
  const char* Name() const override { return "Hexadecimal lowercase"; }

 protected:
  const char* Digits() const override { return "0123456789abcdef"; }
};
