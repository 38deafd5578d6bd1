/*
 * Wraps the POSIX file calls around one owned descriptor, with -1 marking a closed handle.
 * Ownership moves through Release, which empties the source so that two handles do not close the
 * same descriptor. The four transfer calls share Loop and with it the rules for retries and
 * partial counts. Open and Close raise on failure; the transfer and size calls leave the cause in
 * errno, to be read before another system call changes it.
 */
#include "platform/rtl/FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/rtl/OSError.h"

namespace rtl {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its dead number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

FileHandle::~FileHandle() {
  // A destructor cannot report; callers that care about a failed close call Close().
  if (fd_ >= 0) ::close(fd_);
}

FileHandle FileHandle::TryOpen(const std::string& path, int flags, mode_t mode, int& error) noexcept {
  int fd;
  do {
    // O_CLOEXEC in the open call itself leaves no moment in which a process started by another
    // thread could inherit the descriptor.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  error = fd < 0 ? errno : 0;
  return FileHandle(fd);
}

FileHandle FileHandle::Open(const std::string& path, int flags, mode_t mode) {
  int error = 0;
  FileHandle handle = TryOpen(path, flags, mode, error);
  if (!handle.IsOpen()) RaiseLastOSError(error);
  return handle;
}

int FileHandle::Release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void FileHandle::Close() {
  if (fd_ < 0) return;
  // The handle is emptied first: if the raise below happens, the destructor must not close the
  // number again, as it may already belong to another file.
  const int fd = Release();
  // After close(2) fails the descriptor is released all the same (also on EINTR on Linux).
  if (::close(fd) != 0 && errno != EINTR) RaiseLastOSError();
}

namespace {

// Repeats a transfer until count bytes moved, the end of the file or an error; answers the
// bytes moved, or -1 when nothing moved before the error.
template <typename Call>
int64_t Loop(int64_t count, Call call) noexcept {
  if (count < 0) {
    errno = EINVAL;
    return -1;
  }
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = call(done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // An error after 100 of 300 bytes answers 100; only an error with nothing moved answers -1.
      return done > 0 ? done : -1;
    }
    // Zero is the end of the file for reads; stopping here also keeps a write that moves nothing
    // from looping forever.
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

int64_t FileHandle::Read(void* buffer, int64_t count) noexcept {
  auto* p = static_cast<char*>(buffer);
  return Loop(count, [&](int64_t done, int64_t left) { return ::read(fd_, p + done, static_cast<size_t>(left)); });
}

int64_t FileHandle::Write(const void* buffer, int64_t count) noexcept {
  const auto* p = static_cast<const char*>(buffer);
  return Loop(count, [&](int64_t done, int64_t left) { return ::write(fd_, p + done, static_cast<size_t>(left)); });
}

int64_t FileHandle::ReadAt(void* buffer, int64_t count, int64_t offset) noexcept {
  if (offset < 0) {
    errno = EINVAL;
    return -1;
  }
  auto* p = static_cast<char*>(buffer);
  return Loop(count, [&](int64_t done, int64_t left) {
    // pread leaves the file offset alone, so each repeat must add the bytes already moved.
    return ::pread(fd_, p + done, static_cast<size_t>(left), static_cast<off_t>(offset + done));
  });
}

int64_t FileHandle::WriteAt(const void* buffer, int64_t count, int64_t offset) noexcept {
  if (offset < 0) {
    errno = EINVAL;
    return -1;
  }
  const auto* p = static_cast<const char*>(buffer);
  return Loop(count, [&](int64_t done, int64_t left) {
    return ::pwrite(fd_, p + done, static_cast<size_t>(left), static_cast<off_t>(offset + done));
  });
}

int64_t FileHandle::Seek(int64_t offset, int whence) noexcept {
  return static_cast<int64_t>(::lseek(fd_, static_cast<off_t>(offset), whence));
}

int64_t FileHandle::Size() const noexcept {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool FileHandle::Truncate(int64_t size) noexcept {
  if (size < 0) {
    errno = EINVAL;
    return false;
  }
  int rc;
  do {
    rc = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool FileHandle::Flush() noexcept {
  int rc;
  do {
    rc = ::fsync(fd_);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace rtl
