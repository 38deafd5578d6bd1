// Operating-system errors: the system's error text for an error number and the run-time error
// (rtl::EOSError) raised for it, the way every platform unit reports a failed system call.
#pragma once

#include <string>
#include <string_view>

namespace os {

// "System Error.  Code: <code>.\n<the system's text for the code>"; with a context, the context
// and ": " come first (the file or object the call was about).
std::string SysErrorMessage(int code);

// Raises rtl::EOSError for the error number given.
[[noreturn]] void RaiseOSError(int code, std::string_view context = {});

// Raises rtl::EOSError for errno as it stands.
[[noreturn]] void RaiseLastOSError(std::string_view context = {});

}  // namespace os
