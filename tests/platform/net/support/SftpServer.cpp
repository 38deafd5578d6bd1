/*
 * Runs the Python SFTP server as a child process and learns its key and port from the lines it
 * prints. The constructor returns only when both are known; the destructor closes the child's
 * input, and kills the child if it does not end in time.
 */
#include "tests/platform/net/support/SftpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/os/support/SpawnedProcess.h"

namespace nettest {

// The folder is made before the process because its path is one of the arguments. The arguments
// use user_, since the parameter has been moved from.
SftpServer::SftpServer(std::string user, std::string password)
    : user_(std::move(user)), root_(std::make_unique<ostest::TempDir>()) {
  process_ = std::make_unique<ostest::SpawnedProcess>(std::vector<std::string>{
      "/usr/bin/python3", "-W", "ignore", QUORVEL_SOURCE_DIR "/tests/platform/net/sftp_server.py", root_->Path(),
      user_, password});
  // The two lines may come in either order; "PORT 4022" gives 4022. A line with neither prefix
  // uses up a turn, and the check after the loop then throws.
  for (int i = 0; i < 2; ++i) {
    std::optional<std::string> line = process_->ReadLine(60000);
    if (!line) throw std::runtime_error("the SFTP server did not start");
    if (line->rfind("KEY ", 0) == 0) keyLine_ = line->substr(4);
    if (line->rfind("PORT ", 0) == 0) port_ = std::stoi(line->substr(5));
  }
  if (port_ == 0 || keyLine_.empty()) throw std::runtime_error("the SFTP server did not say where it listens");
}

SftpServer::~SftpServer() {
  process_->CloseInput();
  if (!process_->Wait(10000)) {
    process_->Signal(SIGKILL);
    process_->Wait(10000);
  }
}

const std::string& SftpServer::Root() const { return root_->Path(); }

std::string SftpServer::Home() const { return root_->Path() + "/home/" + user_; }

void SftpServer::Kill() {
  process_->Signal(SIGKILL);
  // Waits for the process to end, so that callers go on with the server already gone.
  process_->Wait(10000);
}

int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 in the zeroed address lets the system pick a free port, and getsockname reads back
  // which one it was.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("no free port");
  }
  close(fd);  // bound but never listening: connecting is refused
  return ntohs(address.sin_port);
}

}  // namespace nettest
