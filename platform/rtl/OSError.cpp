#include "platform/rtl/OSError.h"

#include <cerrno>
#include <cstring>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Format.h"

namespace rtl {

std::string SysErrorMessage(int errorCode) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not live in the buffer.
  const char* text = strerror_r(errorCode, buffer, sizeof buffer);
  return text ? std::string(text) : std::string();
}

void RaiseLastOSError(int errorCode) {
  throw EOSError(Format("System Error.  Code: %d.\n%s", {errorCode, SysErrorMessage(errorCode)}), errorCode);
}

void RaiseLastOSError() { RaiseLastOSError(errno); }

}  // namespace rtl
