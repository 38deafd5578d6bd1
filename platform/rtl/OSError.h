// Operating-system errors: the system's text for an error number and the raise of EOSError
// with the run-time library's message "System Error.  Code: <n>.\n<text>".
#pragma once

#include <string>

namespace rtl {

// The system's text for an errno value.
std::string SysErrorMessage(int errorCode);

// Raises EOSError for errorCode (errno by default).
[[noreturn]] void RaiseLastOSError(int errorCode);
[[noreturn]] void RaiseLastOSError();

}  // namespace rtl
