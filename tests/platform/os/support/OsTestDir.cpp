/*
 * Runs a function in a forked child and ties the two processes together with two pipes, one for
 * the child's answer and one whose closing tells it to exit.
 */
#include "tests/platform/os/support/OsTestDir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace ostest {

Child::Child(const std::function<char()>& body) {
  int up[2], down[2];
  if (pipe2(up, O_CLOEXEC) != 0 || pipe2(down, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(up[0]);
    ::close(down[1]);
    char c = body();
    // The child leaves through _exit, so it never returns into the test runner it was forked from.
    if (write(up[1], &c, 1) != 1) _exit(2);
    char dummy;
    (void)!read(down[0], &dummy, 1);
    _exit(0);
  }
  ::close(up[1]);
  ::close(down[0]);
  toParent_ = up[0];
  toChild_ = down[1];
}

Child::~Child() { Release(); }

char Child::Reply() {
  char c = 0;
  if (read(toParent_, &c, 1) != 1) return 0;
  return c;
}

// The pipe must close before waitpid, because the child exits only once its read ends. Setting
// pid_ to -1 makes a later call harmless, such as the destructor's after Kill.
void Child::Release() {
  if (pid_ <= 0) return;
  ::close(toChild_);
  ::close(toParent_);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

void Child::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  Release();
}

}  // namespace ostest
