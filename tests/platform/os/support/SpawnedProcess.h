// A program started by a test: its standard input and output are pipes to the test, its error
// output is the test's own. Every wait is bounded by a time-out. When the object goes away its
// input is closed, and the process is killed if it has not ended a few seconds later; it is
// always reaped.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace ostest {

class SpawnedProcess {
 public:
  // argv[0] is the program's path; `environment` entries ("NAME=value") are added to (or
  // replace those of) the test's environment. Throws std::runtime_error when it cannot start.
  explicit SpawnedProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});
  ~SpawnedProcess();
  SpawnedProcess(const SpawnedProcess&) = delete;
  SpawnedProcess& operator=(const SpawnedProcess&) = delete;

  pid_t Pid() const { return pid_; }

  // The next line of its output without the line end; nullopt at the end of the output or when
  // no whole line came within the time-out.
  std::optional<std::string> ReadLine(int timeoutMs);

  // Closes its standard input (a peer can take that as its cue to end).
  void CloseInput();

  // Waits for it to end: its exit code, or 128 + the signal that ended it; nullopt on time-out.
  std::optional<int> Wait(int timeoutMs);

  void Signal(int signal);

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
  std::optional<int> status_;
};

// Runs a program to its end and gathers its output: its exit code (as Wait gives it). Throws
// std::runtime_error when it cannot start or does not end within the time-out (it is killed).
int RunProgram(const std::vector<std::string>& argv, std::string& output, int timeoutMs = 60000);

// A copy of an executable file at `target` (kept executable).
void CopyExecutable(const std::string& source, const std::string& target);

}  // namespace ostest
