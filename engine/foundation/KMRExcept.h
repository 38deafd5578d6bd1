// EKMRException: the one exception through which every layer of the engine reports a failure.
// Besides its message it carries the native error code of the site that raised it. The message
// is built once, at construction, in one of two forms:
//   EKMRException(code, msg)                  msg + " - Native error: " + code as "%.5d"
//   EKMRException::CreateFmt(code, fmt, args) Format(fmt, args) + " - Native error: " + code as "%5d"
// A format that does not fit its arguments never escapes: the text becomes the format itself
// followed by " Arguments are invalid!".
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Format.h"

class EKMRException : public rtl::Exception {
 public:
  EKMRException(int32_t nativeError, const std::string& msg);

  static EKMRException CreateFmt(int32_t nativeError, std::string_view fmt, rtl::FormatArgs args);

  int32_t NativeError() const noexcept { return nativeError_; }

 private:
  struct FormattedTag {};
  EKMRException(FormattedTag, int32_t nativeError, std::string message);

  int32_t nativeError_;
};

// Raises an EKMRException built from a format and its arguments.
[[noreturn]] void RaiseKMR(int32_t nativeError, std::string_view fmt, rtl::FormatArgs args);
// Raises an EKMRException with a plain message.
[[noreturn]] void RaiseKMR(int32_t nativeError, const std::string& msg);
