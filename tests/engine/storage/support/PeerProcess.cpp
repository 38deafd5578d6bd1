/*
 * Runs a child process and talks to it over two pipes, one for each direction. Ask is strictly one
 * line out and one line back, so a command must not contain a newline. Wait and Kill both reap the
 * child, after which Ask has no partner.
 */
#include "tests/engine/storage/support/PeerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace storagetest {

PeerProcess::PeerProcess(const std::string& program) {
  int down[2], up[2];
  if (pipe2(down, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (pipe2(up, O_CLOEXEC) != 0) {
    ::close(down[0]);
    ::close(down[1]);
    throw std::runtime_error("pipe");
  }
  pid_ = fork();
  if (pid_ == 0) {
    // The copies made by dup2 do not inherit close-on-exec, so only standard input and output
    // survive into the program.
    dup2(down[0], 0);
    dup2(up[1], 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl failed; Wait then answers 127.
    _exit(127);
  }
  ::close(down[0]);
  ::close(up[1]);
  toPeer_ = down[1];
  fromPeer_ = up[0];
  if (pid_ < 0) {
    ::close(toPeer_);
    ::close(fromPeer_);
    throw std::runtime_error("fork");
  }
}

PeerProcess::~PeerProcess() {
  if (pid_ > 0) Kill();
  ::close(toPeer_);
  ::close(fromPeer_);
}

std::string PeerProcess::Ask(const std::string& command) {
  std::string line = command + "\n";
  if (write(toPeer_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
  std::string answer;
  char c;
  while (read(fromPeer_, &c, 1) == 1) {
    if (c == '\n') return answer;
    answer += c;
  }
  return "";
}

int PeerProcess::Wait() {
  int status = 0;
  waitpid(pid_, &status, 0);
  // Marks the child as reaped, so the destructor does not signal a process id that may be in use
  // again.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PeerProcess::Kill() {
  kill(pid_, SIGKILL);
  Wait();
}

}  // namespace storagetest
