/*
 * Opens an SSH session with libssh in a fixed order: options, connection, server key check,
 * password. A failure at any of these steps frees the session and raises ESshError, so the object
 * is ready for another Connect. The SFTP clients attached here are not owned; they are listed so
 * that Disconnect can end their sessions before the connection they run on goes away.
 */
#include "platform/net/SshClient.h"

#include <libssh/libssh.h>

#include <algorithm>
#include <memory>

#include "platform/net/KeyStorage.h"
#include "platform/net/SftpClient.h"

namespace net {

namespace {

struct KeyFree {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};
struct CharFree {
  void operator()(char* text) const { ssh_string_free_char(text); }
};

// A step that fails leaves its field empty instead of raising. The hash can be released as soon as
// the fingerprint text is made, since that text is a separate allocation.
ServerKeyInfo DescribeKey(ssh_key key) {
  ServerKeyInfo info;
  info.algorithm = ssh_key_type_to_char(ssh_key_type(key));
  unsigned char* hash = nullptr;
  size_t length = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == SSH_OK) {
    std::unique_ptr<char, CharFree> text(ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length));
    ssh_clean_pubkey_hash(&hash);
    if (text) info.fingerprint = text.get();
  }
  char* base64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &base64) == SSH_OK) {
    std::unique_ptr<char, CharFree> owned(base64);
    info.keyLine = info.algorithm + " " + base64;
  }
  return info;
}

}  // namespace

SshClient::SshClient() = default;

SshClient::~SshClient() { Disconnect(); }

void SshClient::Connect() {
  Disconnect();
  session_ = ssh_new();
  if (!session_) throw ESshError("Cannot create an SSH session");
  // ssh_options_set reads values through an untyped pointer, so each local must have the exact
  // type its option expects: the time-out is a long although the member is an int.
  long timeout = timeout_;
  int port = port_;
  bool processConfig = false;
  int verbosity = SSH_LOG_NOLOG;
  // Uploads write one packet and wait for the server's answer before the next; with Nagle's
  // algorithm each small tail waits for a delayed acknowledgement (~40 ms a packet).
  int noDelay = 1;
  const std::string where = host_ + ":" + std::to_string(port_);
  // The error text belongs to the session, so the message is built before the session is freed.
  auto fail = [&](const std::string& what) {
    std::string message = what + ": " + ssh_get_error(session_);
    ssh_free(session_);
    session_ = nullptr;
    throw ESshError(message);
  };
  if (ssh_options_set(session_, SSH_OPTIONS_HOST, host_.c_str()) != SSH_OK ||
      ssh_options_set(session_, SSH_OPTIONS_PORT, &port) != SSH_OK ||
      ssh_options_set(session_, SSH_OPTIONS_USER, user_.c_str()) != SSH_OK ||
      ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &timeout) != SSH_OK ||
      ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &processConfig) != SSH_OK ||
      ssh_options_set(session_, SSH_OPTIONS_LOG_VERBOSITY, &verbosity) != SSH_OK ||
      ssh_options_set(session_, SSH_OPTIONS_NODELAY, &noDelay) != SSH_OK ||
      (!hostKeyAlgorithms_.empty() &&
       ssh_options_set(session_, SSH_OPTIONS_HOSTKEYS, hostKeyAlgorithms_.c_str()) != SSH_OK)) {
    fail("Cannot set up the SSH session for " + where);
  }
  if (ssh_connect(session_) != SSH_OK) fail("Cannot connect to " + where);
  // The key is checked before the password is sent, so a server whose key is refused does not
  // receive it. An error from storing the key also ends the connection here.
  try {
    CheckServerKey();
  } catch (...) {
    Disconnect();
    throw;
  }
  if (ssh_userauth_password(session_, nullptr, password_.c_str()) != SSH_AUTH_SUCCESS) {
    std::string message = "The server " + where + " refused the user \"" + user_ + "\" with its password";
    Disconnect();
    throw ESshError(message);
  }
}

void SshClient::CheckServerKey() {
  ssh_key raw = nullptr;
  if (ssh_get_server_publickey(session_, &raw) != SSH_OK) {
    throw ESshError(std::string("The server sent no key: ") + ssh_get_error(session_));
  }
  std::unique_ptr<ssh_key_struct, KeyFree> key(raw);
  ServerKeyInfo info = DescribeKey(key.get());
  // A missing handler counts as a refusal. Only an accepted key gets as far as the storage, and
  // only when both a storage and a name are set.
  if (!validate_ || !validate_(info)) {
    throw ESshError("The key of the server " + host_ + " was not accepted (" + info.fingerprint + ")");
  }
  if (keyStorage_ && !hostKeyName_.empty()) keyStorage_->StoreServerKey(hostKeyName_, info.keyLine);
}

void SshClient::Disconnect() {
  // The SFTP sessions go first because they use the SSH session freed below. The clients stay in
  // the list and can be initialized again after a new Connect.
  for (SftpClient* sftp : sftps_) sftp->Disconnect();
  if (!session_) return;
  if (ssh_is_connected(session_)) ssh_disconnect(session_);
  ssh_free(session_);
  session_ = nullptr;
}

bool SshClient::Connected() const { return session_ && ssh_is_connected(session_); }

void SshClient::Attach(SftpClient* sftp) { sftps_.push_back(sftp); }

void SshClient::Detach(SftpClient* sftp) { std::erase(sftps_, sftp); }

}  // namespace net
