/*
 * Recognises a duplicate-key failure by its native error code or, for other exception types, by
 * how the message ends.
 */
#include "app/shell/DuplicateKey.h"

#include <string_view>

#include "engine/foundation/KMRExcept.h"

namespace shell {

namespace {

constexpr int32_t kPrimaryKeyDuplicate = 30319;
constexpr int32_t kUniqueDuplicate = 30320;

}  // namespace

bool IsDuplicateKeyError(const std::exception& error) {
  // An engine exception is decided by its code alone; its message is not consulted.
  if (const auto* engine = dynamic_cast<const EKMRException*>(&error)) {
    const int32_t code = engine->NativeError();
    return code == kPrimaryKeyDuplicate || code == kUniqueDuplicate;
  }
  const std::string_view message = error.what();
  for (std::string_view ending : {" - Native error: 30319", " - Native error: 30320"})
    if (message.ends_with(ending)) return true;
  return false;
}

}  // namespace shell
