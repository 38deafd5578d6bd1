/*
 * Runs one SFTP session at a time over the SSH connection of an SshClient and uploads files
 * through it. Initialize must succeed before a path is resolved or a file sent, as both take the
 * session from RequireSession, which raises when there is none. The client registers itself with
 * the SshClient, whose Disconnect can therefore end this session from outside; Initialize may then
 * start another.
 */
#include "platform/net/SftpClient.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <fstream>
#include <memory>
#include <vector>

#include "platform/net/SshClient.h"

namespace net {

namespace {

std::string StatusText(int code) {
  switch (code) {
    case SSH_FX_OK:
      return "no error";
    case SSH_FX_EOF:
      return "end of file";
    case SSH_FX_NO_SUCH_FILE:
    case SSH_FX_NO_SUCH_PATH:
      return "no such file or folder";
    case SSH_FX_PERMISSION_DENIED:
      return "permission denied";
    case SSH_FX_FAILURE:
      return "the server failed";
    case SSH_FX_BAD_MESSAGE:
      return "bad message";
    case SSH_FX_NO_CONNECTION:
      return "no connection";
    case SSH_FX_CONNECTION_LOST:
      return "connection lost";
    case SSH_FX_OP_UNSUPPORTED:
      return "operation not supported";
    case SSH_FX_FILE_ALREADY_EXISTS:
      return "the file already exists";
    case SSH_FX_WRITE_PROTECT:
      return "write protected";
    default:
      return "error " + std::to_string(code);
  }
}

// Closes the remote file when an upload is left by an exception.
struct FileClose {
  void operator()(sftp_file file) const { sftp_close(file); }
};

}  // namespace

SftpClient::SftpClient(SshClient& ssh) : ssh_(ssh) { ssh_.Attach(this); }

// Uses ssh_ to deregister, so the SshClient must outlive this object.
SftpClient::~SftpClient() {
  Disconnect();
  ssh_.Detach(this);
}

void SftpClient::Initialize() {
  Disconnect();
  if (!ssh_.Connected()) throw ESshError("Cannot start an SFTP session: the SSH client is not connected");
  sftp_session session = sftp_new(ssh_.Session());
  if (!session) throw ESshError(std::string("Cannot start an SFTP session: ") + ssh_get_error(ssh_.Session()));
  if (sftp_init(session) != SSH_OK) {
    // The reason is copied before the session is freed. sftp_ is set only after sftp_init
    // succeeds, so Active stays false for a session that failed to start.
    std::string message = std::string("Cannot start an SFTP session: ") + ssh_get_error(ssh_.Session());
    sftp_free(session);
    throw ESshError(message);
  }
  sftp_ = session;
}

void SftpClient::Disconnect() {
  if (!sftp_) return;
  sftp_free(sftp_);
  sftp_ = nullptr;
}

sftp_session SftpClient::RequireSession() const {
  if (!sftp_) throw ESshError("No SFTP session is active");
  return sftp_;
}

// A dropped connection takes precedence over the SFTP status, whatever that status says.
void SftpClient::Fail(const std::string& what) const {
  std::string reason = sftp_ ? StatusText(sftp_get_error(sftp_)) : "no session";
  if (!ssh_.Connected()) reason = "the connection was lost";
  throw ESshError(what + ": " + reason);
}

std::string SftpClient::RetrieveAbsolutePath(const std::string& path) {
  char* resolved = sftp_canonicalize_path(RequireSession(), path.c_str());
  if (!resolved) Fail("Cannot resolve the remote path \"" + path + "\"");
  std::string result(resolved);
  // libssh allocated the text, so its own function frees it, after the copy is made.
  ssh_string_free_char(resolved);
  return result;
}

void SftpClient::UploadFile(const std::string& localFile, const std::string& remoteFile, bool overwrite) {
  sftp_session session = RequireSession();
  std::ifstream in(localFile, std::ios::binary);
  if (!in) throw ESshError("Cannot open the local file \"" + localFile + "\"");
  // O_EXCL makes the open fail when the file exists; O_TRUNC empties it instead.
  int flags = O_WRONLY | O_CREAT | (overwrite ? O_TRUNC : O_EXCL);
  std::unique_ptr<sftp_file_struct, FileClose> remote(sftp_open(session, remoteFile.c_str(), flags, 0644));
  if (!remote) Fail("Cannot create the remote file \"" + remoteFile + "\"");
  std::vector<char> block(WriteBlockSize());
  for (;;) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    // The last read usually comes up short and sets the fail state, so the byte count decides:
    // 70000 bytes arrive as 32768, 32768 and 4464, then 0 ends the loop.
    auto n = static_cast<size_t>(in.gcount());
    if (n == 0) break;
    // The library may write less than asked (it keeps to the server's largest write).
    for (size_t done = 0; done < n;) {
      ssize_t written = sftp_write(remote.get(), block.data() + done, n - done);
      if (written <= 0) Fail("Cannot write the remote file \"" + remoteFile + "\"");
      done += static_cast<size_t>(written);
    }
    if (onData_) onData_(n);
  }
  // Reaching the end sets only the eof and fail bits; bad means a real read error.
  if (in.bad()) throw ESshError("Cannot read the local file \"" + localFile + "\"");
  // release() hands the file over so that the deleter does not close it again, and an error
  // reported at closing still fails the upload.
  if (sftp_close(remote.release()) != SSH_NO_ERROR) Fail("Cannot close the remote file \"" + remoteFile + "\"");
}

}  // namespace net
