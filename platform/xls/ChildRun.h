// Running a piece of work in a short-lived child process (fork) and taking back the bytes it
// answers, so that a library failing on hostile input can only bring down that child.
#pragma once

#include <functional>
#include <string>

namespace xls {

// Runs body in a child (its error output goes nowhere, and a crash of it leaves no core file);
// true with its answer when the child ended normally after answering.
// False when it could not be started, crashed, or did not end within the time-out (it is
// killed then). body runs in the child only; it must not rely on other threads of the process.
bool RunInChild(const std::function<std::string()>& body, std::string& answer, int timeoutMs);

}  // namespace xls
