// The program's exception display as the framework reaches it: a dataset's
// InternalHandleException and its record filter hand a caught error here. The program installs
// its message window; with none installed the error is written to standard error, so that it is
// never lost silently. Call only while an exception is being handled.
#pragma once

#include <exception>
#include <functional>

namespace db {

using ExceptionDisplay = std::function<void(std::exception_ptr)>;

// Installs the display (nullptr: back to standard error); returns the previous one.
ExceptionDisplay SetExceptionDisplay(ExceptionDisplay display);
// Shows the exception being handled.
void HandleCurrentException();

}  // namespace db
