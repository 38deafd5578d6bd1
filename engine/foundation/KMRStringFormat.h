// TStringFormat: a text encoding of bytes, identified by a number and a name. This base is the
// format that copies bytes unchanged (number 1, "copy Input to Output"); its descendants are
// Base64 (KMRBase64.h) and the hexadecimal, UU and XX formats, which are named but have no
// character table (KMRStringFormatWithoutTable.h). The formats are entered in a process-wide list
// (KMRStringFormatList.h) by which they are found by number.
//
// An object holds no state: its operations may run on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/Exception.h"

// An unknown format, or a text that is not in the format asked for.
class EStringFormat : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

class TStringFormat {
 public:
  TStringFormat() = default;
  TStringFormat(const TStringFormat&) = delete;
  TStringFormat& operator=(const TStringFormat&) = delete;
  virtual ~TStringFormat() = default;

  virtual int32_t Format() const { return 1; }
  virtual const char* Name() const { return "copy Input to Output"; }

  // The bytes a text stands for. Only for a text IsValid accepts; the result of any other text
  // is the format's own reading of it.
  virtual std::string FromText(std::string_view text) const { return std::string(text); }
  // The text of the bytes.
  virtual std::string ToText(std::string_view bytes) const { return std::string(bytes); }
  // Whether text is a text of this format.
  virtual bool IsValid(std::string_view text) const {
    (void)text;
    return true;
  }
};
