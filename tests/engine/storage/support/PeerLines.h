// The serving side of a peer process: reads command lines from standard input until "exit" (or
// the end of input) and writes one answer line for each, the handler's answer, or for an
// exception "err <native code>" (EKMRException) or "err 1 <what>" (any other).
#pragma once

#include <functional>
#include <string>

namespace storagetest {

void ServePeerLines(const std::function<std::string(const std::string& line)>& run);

}  // namespace storagetest
