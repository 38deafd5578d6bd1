// The SFTP client (protocol version 3) on a connected SshClient: starts and ends a session,
// resolves a remote path to the server's absolute form (the real path of "." is the account's
// current folder), and uploads a local file in blocks, telling a handler the size of each
// block written. Failures raise ESshError with the server's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/net/SshError.h"

struct sftp_session_struct;

namespace net {

class SshClient;

class SftpClient {
 public:
  explicit SftpClient(SshClient& ssh);
  ~SftpClient();
  SftpClient(const SftpClient&) = delete;
  SftpClient& operator=(const SftpClient&) = delete;

  // Starts a session on the connected client (ends one that is active first). Raises ESshError
  // when the client is not connected or the server refuses the session.
  void Initialize();
  // Ends the session; nothing when none is active.
  void Disconnect();
  bool Active() const { return sftp_ != nullptr; }

  // The server's absolute, canonical form of a path.
  std::string RetrieveAbsolutePath(const std::string& path);

  // Uploads the local file to the remote path. With overwrite an existing remote file is
  // replaced; without, an existing file is an error. The remote folder must exist.
  void UploadFile(const std::string& localFile, const std::string& remoteFile, bool overwrite);

  // Called after each block written with its size in bytes.
  void SetOnData(std::function<void(uint64_t bytes)> onData) { onData_ = std::move(onData); }
  static constexpr size_t WriteBlockSize() { return 32768; }

 private:
  friend class SshClient;
  sftp_session_struct* RequireSession() const;
  [[noreturn]] void Fail(const std::string& what) const;

  SshClient& ssh_;
  sftp_session_struct* sftp_ = nullptr;
  std::function<void(uint64_t)> onData_;
};

}  // namespace net
