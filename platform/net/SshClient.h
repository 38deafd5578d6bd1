// The SSH-2 client of the upload: connects to a server with a user and a password, shows the
// server's key to a handler that accepts or refuses it (without a handler every key is refused),
// keeps an accepted key in the key storage under the host key name, and disconnects. SFTP
// sessions (SftpClient) run on a connected client; disconnecting ends them first.
// Every wait on the network is bounded by the time-out.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/net/SshError.h"

struct ssh_session_struct;

namespace net {

class FileKeyStorage;
class SftpClient;

struct ServerKeyInfo {
  std::string algorithm;    // "ssh-rsa", "ssh-ed25519", ...
  std::string fingerprint;  // "SHA256:" and the unpadded base64 of the key's SHA-256 digest
  std::string keyLine;      // the key in OpenSSH form: algorithm, blank, base64
};

class SshClient {
 public:
  SshClient();
  ~SshClient();
  SshClient(const SshClient&) = delete;
  SshClient& operator=(const SshClient&) = delete;

  void SetHost(std::string host) { host_ = std::move(host); }
  void SetPort(int port) { port_ = port; }
  void SetUser(std::string user) { user_ = std::move(user); }
  void SetPassword(std::string password) { password_ = std::move(password); }
  // Seconds any network wait may take (connecting, each exchange); 15 by default.
  void SetTimeout(int seconds) { timeout_ = seconds; }
  // The server key algorithms to offer, in order of preference ("rsa-sha2-512,rsa-sha2-256");
  // empty for the library's own list.
  void SetHostKeyAlgorithms(std::string algorithms) { hostKeyAlgorithms_ = std::move(algorithms); }
  void SetKeyStorage(const FileKeyStorage* storage) { keyStorage_ = storage; }
  void SetHostKeyName(std::string name) { hostKeyName_ = std::move(name); }
  void SetServerKeyValidate(std::function<bool(const ServerKeyInfo&)> validate) { validate_ = std::move(validate); }

  // Connects and authenticates. Raises ESshError (and stays disconnected) when the server
  // cannot be reached, its key is refused or it refuses the user and password.
  void Connect();
  // Ends every SFTP session on the connection, then the connection. Nothing when not connected.
  void Disconnect();
  // True while the connection is up (a connection the server dropped counts as down).
  bool Connected() const;

 private:
  friend class SftpClient;
  void Attach(SftpClient* sftp);
  void Detach(SftpClient* sftp);
  ssh_session_struct* Session() const { return session_; }
  void CheckServerKey();

  std::string host_;
  int port_ = 22;
  std::string user_;
  std::string password_;
  int timeout_ = 15;
  std::string hostKeyAlgorithms_;
  const FileKeyStorage* keyStorage_ = nullptr;
  std::string hostKeyName_;
  std::function<bool(const ServerKeyInfo&)> validate_;
  ssh_session_struct* session_ = nullptr;
  std::vector<SftpClient*> sftps_;
};

}  // namespace net
