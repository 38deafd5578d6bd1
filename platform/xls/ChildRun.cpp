/*
 * Forks, lets the child write the body's result into a pipe, and collects it in the parent under a
 * single deadline. Success needs two things: the pipe read to its end, and an exit status of 0.
 * Otherwise the child is killed and reaped, and answer may hold only part of the bytes.
 */
#include "platform/xls/ChildRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace xls {

namespace {

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only some of the bytes, so the next one continues at done.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool RunInChild(const std::function<std::string()>& body, std::string& answer, int timeoutMs) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    close(fds[0]);
    // What the work or a library failing in it would print is of no use to anyone.
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, STDERR_FILENO);
    // A crash of the child is expected of a hostile file: it leaves no core file behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    bool ok = false;
    try {
      ok = WriteAll(fds[1], body());
    } catch (...) {
    }
    _exit(ok ? 0 : 1);  // no exit handlers of the parent's state run here
  }
  // The parent must drop its own write end, or read would never report the end of the data.
  close(fds[1]);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  answer.clear();
  bool complete = false;
  for (;;) {
    // Recomputed each round, so interruptions and a slow trickle of bytes cannot stretch the
    // time-out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[65536];
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero bytes means the write end is closed; a read error leaves complete false.
      complete = n == 0;
      break;
    }
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  bool ended = false;
  // The pipe closes slightly before the child can be reaped, so its exit is polled every
  // millisecond until the same deadline.
  while (complete && !ended) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      ended = true;
    } else if ((done < 0 && errno != EINTR) || Clock::now() >= deadline) {
      break;
    } else if (done == 0) {
      usleep(1000);
    }
  }
  if (!ended) {
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace xls
