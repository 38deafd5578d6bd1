/*
 * Runs the given work and turns a standard exception from it into one coded error carrying its
 * message.
 */
#include "engine/sql/ddl/KMRDDLErrorWrap.h"

#include <exception>
#include <string>

#include "engine/foundation/KMRExcept.h"

void WrapDDLErrors(int32_t code, const char* format, const std::function<void()>& work) {
  std::string message;
  try {
    work();
    return;
  } catch (const std::exception& e) {
    message = e.what();
  }
  RaiseKMR(code, format, {message});
}
