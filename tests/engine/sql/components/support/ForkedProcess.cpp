/*
 * Forks a child joined to the test by two pipes, one for each direction, and keeps in each process
 * only the two ends it uses. Send and Receive therefore work the same on both sides, and Wait
 * collects the exit code once.
 */
#include "tests/engine/sql/components/support/ForkedProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace comptest {

ForkedProcess::ForkedProcess(const std::function<int(ForkedProcess&)>& body) {
  int down[2], up[2];
  if (pipe2(down, O_CLOEXEC) != 0 || pipe2(up, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    ::close(down[1]);
    ::close(up[0]);
    read_ = down[0];
    write_ = up[1];
    // An exception in the body ends the child with code 2, not inside the test's own stack.
    int code = 3;
    try {
      code = body(*this);
    } catch (...) {
      code = 2;
    }
    _exit(code);
  }
  ::close(down[0]);
  ::close(up[1]);
  read_ = up[0];
  write_ = down[1];
}

ForkedProcess::~ForkedProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  ::close(read_);
  ::close(write_);
}

void ForkedProcess::Send(char c) {
  if (::write(write_, &c, 1) != 1) throw std::runtime_error("write");
}

char ForkedProcess::Receive() {
  char c = 0;
  return ::read(read_, &c, 1) == 1 ? c : 0;
}

int ForkedProcess::Wait() {
  int status = 0;
  if (pid_ <= 0) return -1;
  waitpid(pid_, &status, 0);
  // Forgetting the pid makes a later Wait return -1 and stops the destructor from killing a
  // collected child.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace comptest
