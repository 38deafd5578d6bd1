// A real SFTP server on loopback for the tests: sftp_server.py under Debian's Python with
// asyncssh, serving a temporary folder to one password account whose current folder is
// "/home/<user>". Writing into a folder named "readonly", or into one whose permission bits
// allow no writing, is refused. Started by the
// constructor (waits a bounded time for it to listen), ended and reaped by the destructor.
#pragma once

#include <memory>
#include <string>

namespace ostest {
class SpawnedProcess;
class TempDir;
}  // namespace ostest

namespace nettest {

class SftpServer {
 public:
  static constexpr const char* kUser = "trebu_sftp";
  static constexpr const char* kPassword = "Account-Password-PH-00025";

  // The account's user and password (the program's configuration by default).
  explicit SftpServer(std::string user = kUser, std::string password = kPassword);
  ~SftpServer();

  int Port() const { return port_; }
  // The server's key in OpenSSH form ("ssh-rsa AAAA...").
  const std::string& KeyLine() const { return keyLine_; }
  // The local folder served as "/".
  const std::string& Root() const;
  // The local folder of the account's current folder.
  std::string Home() const;
  // Kills the server at once (a lost connection).
  void Kill();

 private:
  std::string user_;
  std::unique_ptr<ostest::TempDir> root_;
  std::unique_ptr<ostest::SpawnedProcess> process_;
  int port_ = 0;
  std::string keyLine_;
};

// A loopback port on which nothing listens.
int ClosedPort();

}  // namespace nettest
