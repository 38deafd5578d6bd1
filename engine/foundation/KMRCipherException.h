// ECipherException: the failure of the cipher library itself (a cipher used before it was
// keyed). It carries the library's own error code; the page cipher turns it into a false result.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Exception.h"

// The one code the cipher library raises: a cipher used before Init or InitKey.
inline constexpr int32_t kCipherErrorNotInitialized = 3;

class ECipherException : public rtl::Exception {
 public:
  ECipherException(int32_t errorCode, std::string message)
      : rtl::Exception(std::move(message)), errorCode_(errorCode) {}

  int32_t ErrorCode() const noexcept { return errorCode_; }

 private:
  int32_t errorCode_;
};
