// Whether a failed post was the engine refusing a duplicate key: its primary-key (30319) or
// unique (30320) constraint, raised as the engine exception itself or carried inside the
// data-access framework's engine error, whose message ends with the failed post's own text
// (" - Native error: 30319"). The import and the report lists tell the user "duplicate" only
// then, and show the error's real text otherwise.
#pragma once

#include <exception>

namespace shell {

bool IsDuplicateKeyError(const std::exception& error);

}  // namespace shell
