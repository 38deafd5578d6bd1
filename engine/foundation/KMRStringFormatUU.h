// The UU and XX text formats, the classic encodings of mail and news without their "begin" and
// "end" lines. The bytes are cut into lines of at most 45; a line is one character for its byte
// count followed by four characters for each group of three bytes (the last group filled up
// with zero bytes), six bits each, the most significant first. Lines are separated by CR LF.
//   TStringFormat_UU (21845, "UU Coding"): the characters are the 64 from " " (0) to "_" (63);
//     "`" is read as 0 too.
//   TStringFormat_XX (22616, "XX Coding"): the characters are
//     "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz".
// No bytes give an empty text. A text is valid when each of its lines (LF or CR LF ended, empty
// lines skipped) has a count of at most 45 and exactly the characters that count needs, all of
// the format.
#pragma once

#include "engine/foundation/KMRStringFormat.h"

class TStringFormat_UU : public TStringFormat {
 public:
  int32_t Format() const override { return 21845; }
  const char* Name() const override { return "UU Coding"; }
  std::string FromText(std::string_view text) const override;
  std::string ToText(std::string_view bytes) const override;
  bool IsValid(std::string_view text) const override;

 protected:
  // The 64 characters, value 0 first.
  virtual const char* Table() const;
  // The value of a character, or -1 when it is not one of the format.
  virtual int ValueOf(char c) const;
};

class TStringFormat_XX : public TStringFormat_UU {
 public:
  int32_t Format() const override { return 22616; }
  const char* Name() const override { return "XX Coding"; }

 protected:
  const char* Table() const override;
  int ValueOf(char c) const override;
};
