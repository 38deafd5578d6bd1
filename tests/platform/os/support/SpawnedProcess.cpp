/*
 * Starts a program with its input and output on pipes, reads its output line by line and collects
 * its exit status. Reading and waiting both count down to a deadline, so a hanging program cannot
 * hang the test. The exit status is stored once obtained, and the later calls rely on that.
 */
#include "tests/platform/os/support/SpawnedProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ostest {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll takes a negative time-out as waiting for ever.
int Remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

SpawnedProcess::SpawnedProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  // Close-on-exec keeps the pipe ends out of the new program; the copies dup2 makes on its
  // standard input and output do not carry that flag.
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // Compares the parts before "=", so an extra "HOME=/x" drops the inherited HOME entry instead
    // of leaving two.
    for (const std::string& extra : environment) replaced |= extra.substr(0, extra.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // These pointers lead into the strings of env and argv, so neither may change before posix_spawn
  // has returned.
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // The path is used as given, without a PATH search. Errors come back as the return value, not in
  // errno.
  int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // While this process kept the write end open, reading would never see the end of the output.
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
  input_ = in[1];
  output_ = out[0];
}

SpawnedProcess::~SpawnedProcess() {
  CloseInput();  // a peer may take that as its cue to end normally
  // Tests whether a status arrived, not its value: exit code 0 also counts as ended.
  if (!Wait(5000)) {
    Signal(SIGKILL);
    Wait(10000);
  }
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
}

std::optional<std::string> SpawnedProcess::ReadLine(int timeoutMs) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // One read may bring several lines or part of one. From "a\nb" this returns "a" and keeps "b"
    // for the next call.
    if (size_t end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (output_ < 0) return std::nullopt;
    pollfd p{output_, POLLIN, 0};
    int ready = poll(&p, 1, Remaining(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[4096];
    ssize_t n = read(output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(output_);
      output_ = -1;
      continue;
    }
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

void SpawnedProcess::CloseInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

std::optional<int> SpawnedProcess::Wait(int timeoutMs) {
  // A process can be reaped just once, so later calls must answer from the stored status.
  if (status_ || pid_ < 0) return status_;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A program ended by SIGKILL, signal 9, gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Remaining(deadline) == 0) return std::nullopt;
    // waitpid has no time-out of its own, hence the short sleeps between tries.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void SpawnedProcess::Signal(int signal) {
  // After reaping, the system may give the pid to another process, which must not get the signal.
  if (pid_ > 0 && !status_) kill(pid_, signal);
}

int RunProgram(const std::vector<std::string>& argv, std::string& output, int timeoutMs) {
  // One deadline covers both reading and waiting. The output is drained first, because a program
  // facing a full pipe would block and not end.
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  SpawnedProcess program(argv);
  output.clear();
  while (auto line = program.ReadLine(Remaining(deadline))) output += *line + "\n";
  std::optional<int> code = program.Wait(Remaining(deadline));
  if (!code) throw std::runtime_error(argv[0] + " did not end in time");
  return *code;
}

void CopyExecutable(const std::string& source, const std::string& target) {
  std::filesystem::create_directories(std::filesystem::path(target).parent_path());
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
  // Adds the owner's rights and leaves the other permission bits as they were copied.
  std::filesystem::permissions(target, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
}

}  // namespace ostest
