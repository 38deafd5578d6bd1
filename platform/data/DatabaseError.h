// EDatabaseError: the framework's database error, the base of every dataset error (the engine's
// EKMREngineError derives from it). A message about a named component is prefixed with the
// component's name and ": ".
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Format.h"

namespace db {

class TComponent;

class EDatabaseError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// Raised by Abort-like flows of the framework (an error handler answering daAbort): the silent
// exception, which the program's error display does not show.
class EAbort : public rtl::Exception {
 public:
  EAbort() : rtl::Exception("Operation aborted") {}
};

// The message as the framework shows it: "Name: message" when the component has a name.
std::string DatabaseErrorText(std::string_view message, const TComponent* component);
[[noreturn]] void DatabaseError(std::string_view message, const TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(std::string_view format, rtl::FormatArgs args,
                                   const TComponent* component = nullptr);

}  // namespace db

#include "platform/data/DataTexts.h"
