/*
 * Keeps one program-wide display function and routes the exception being handled to it, or to
 * standard error when none is set.
 */
#include "platform/data/ExceptionDisplay.h"

#include <cstdio>
#include <utility>

namespace db {

namespace {

ExceptionDisplay& Installed() {
  static ExceptionDisplay display;
  return display;
}

void ToStandardError(std::exception_ptr error) {
  try {
    // Rethrowing is the way to reach the text, since an exception_ptr does not expose the object
    // it holds.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Unknown exception\n");
  }
}

}  // namespace

ExceptionDisplay SetExceptionDisplay(ExceptionDisplay display) { return std::exchange(Installed(), std::move(display)); }

void HandleCurrentException() {
  std::exception_ptr error = std::current_exception();
  // Outside a handler there is no current exception, and rethrowing a null pointer is undefined.
  if (!error) return;
  if (Installed())
    Installed()(error);
  else
    ToStandardError(error);
}

}  // namespace db
