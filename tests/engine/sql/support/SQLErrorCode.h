// ErrorCodeOf: runs f and answers the code of what it raised: an engine error's native code, a
// record operation's engine error code (EKMREngineError), -1 for any other error, 0 for none.
// The message goes to message when given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

int32_t ErrorCodeOf(const std::function<void()>& f, std::string* message = nullptr);
