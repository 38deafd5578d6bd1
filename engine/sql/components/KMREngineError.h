// EKMREngineError: the error a dataset raises when a record operation of its cursor fails. It
// carries the cursor's result code (-1 .. -13) and a text: the fixed text of the code, or for -8
// (a post that raised inside the engine) the cursor's own error text. The message is
// "Kenmora Engine Error # <code> <text>"; a code without a text leaves the message ending in the
// blank after the code.
#pragma once

#include <cstdint>
#include <string>

#include "platform/data/DatabaseError.h"

class EKMREngineError : public db::EDatabaseError {
 public:
  EKMREngineError(int32_t errorCode, const std::string& text);

  int32_t ErrorCode() const noexcept { return errorCode_; }
  const std::string& ErrorText() const noexcept { return errorText_; }

  // The fixed text of a result code; the given text for -8; empty for an unknown code.
  static std::string TextOf(int32_t errorCode, const std::string& cursorText);

 private:
  int32_t errorCode_;
  std::string errorText_;
};

[[noreturn]] void RaiseEngineError(int32_t errorCode, const std::string& text);
// Raises EKMREngineError unless the code is 0 (the dataset calls it after every record operation
// with the cursor's LastResult and LastErrorText).
void CheckEngineResult(int32_t errorCode, const std::string& text);
