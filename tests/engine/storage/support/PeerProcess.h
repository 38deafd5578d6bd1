// The second process of the multi-process storage tests: a peer executable started with its
// standard input and output on pipes, driven one command line at a time.
#pragma once

#include <sys/types.h>

#include <string>

namespace storagetest {

// Starts `program` (the path of the peer executable) at construction; kills and reaps it at
// destruction unless it already ended.
class PeerProcess {
 public:
  explicit PeerProcess(const std::string& program);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Sends one command and answers the peer's line ("" when the peer is gone).
  std::string Ask(const std::string& command);
  // Waits for the peer to end; answers its exit status (-1 when it did not exit normally).
  int Wait();
  // Ends the peer at once with SIGKILL and reaps it.
  void Kill();
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int toPeer_ = -1;
  int fromPeer_ = -1;
};

}  // namespace storagetest
