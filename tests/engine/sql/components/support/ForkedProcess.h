// A second process for the component tests: the body runs in a forked child (which ends with
// _exit, never returning into the test), talking to the test through one byte at a time. The
// test must hold no database open when it forks.
#pragma once

#include <functional>

namespace comptest {

class ForkedProcess {
 public:
  // The body gets the process object to Send / Receive from the child's side.
  explicit ForkedProcess(const std::function<int(ForkedProcess&)>& body);
  ~ForkedProcess();
  ForkedProcess(const ForkedProcess&) = delete;
  ForkedProcess& operator=(const ForkedProcess&) = delete;

  void Send(char c);
  // The next byte from the other side; 0 when it has gone.
  char Receive();
  // Waits for the child; its exit code, or -1 when it did not exit normally.
  int Wait();

 private:
  int pid_ = -1;
  int read_ = -1;
  int write_ = -1;
};

}  // namespace comptest
