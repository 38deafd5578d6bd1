/*
 * Turns an exception into a comparable number by trying the two engine types before the general
 * handler; message is left untouched when f raises nothing.
 */
#include "tests/engine/sql/support/SQLErrorCode.h"

#include <exception>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMREngineError.h"

int32_t ErrorCodeOf(const std::function<void()>& f, std::string* message) {
  try {
    f();
  } catch (const EKMRException& e) {
    if (message != nullptr) *message = e.what();
    return e.NativeError();
  } catch (const EKMREngineError& e) {
    if (message != nullptr) *message = e.what();
    return e.ErrorCode();
  } catch (const std::exception& e) {
    if (message != nullptr) *message = e.what();
    return -1;
  }
  return 0;
}
