#include "platform/os/OSError.h"

#include <cerrno>
#include <cstring>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Format.h"

namespace os {

std::string SysErrorMessage(int code) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not live in the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text ? std::string(text) : std::string();
}

void RaiseOSError(int code, std::string_view context) {
  std::string message = rtl::Format("System Error.  Code: %d.\n%s", {code, SysErrorMessage(code)});
  if (!context.empty()) message = std::string(context) + ": " + message;
  throw rtl::EOSError(std::move(message), code);
}

void RaiseLastOSError(std::string_view context) { RaiseOSError(errno, context); }

}  // namespace os
