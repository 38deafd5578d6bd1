// FileHandle: an owned operating-system file descriptor. The descriptor is opened close-on-exec
// and closed when the handle goes. Transfers loop over partial reads and writes and over
// interrupted calls, so a count below the one asked means the end of the file (reads) or a
// failure after some bytes moved.
//
// Failures: Open raises EOSError; TryOpen reports the errno. The transfer, seek, size, truncate
// and flush calls never raise: they answer -1 (or false) and leave errno set, so that callers can
// report the failure in their own terms.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace rtl {

class FileHandle {
 public:
  FileHandle() noexcept = default;
  explicit FileHandle(int fd) noexcept : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  // open(2) with the given flags (O_CLOEXEC is added) and creation mode; raises EOSError.
  static FileHandle Open(const std::string& path, int flags, mode_t mode = 0666);
  // As Open, but answers an invalid handle and stores errno in error instead of raising.
  static FileHandle TryOpen(const std::string& path, int flags, mode_t mode, int& error) noexcept;

  bool IsOpen() const noexcept { return fd_ >= 0; }
  int Fd() const noexcept { return fd_; }
  // Gives up ownership: answers the descriptor and leaves the handle closed.
  int Release() noexcept;
  // Closes the descriptor; the handle is closed afterwards in every case. Raises EOSError when
  // the system reports a failure (a write-back error, for example).
  void Close();

  // At the descriptor's own file offset.
  int64_t Read(void* buffer, int64_t count) noexcept;
  int64_t Write(const void* buffer, int64_t count) noexcept;
  // At an explicit offset; the descriptor's file offset does not move.
  int64_t ReadAt(void* buffer, int64_t count, int64_t offset) noexcept;
  int64_t WriteAt(const void* buffer, int64_t count, int64_t offset) noexcept;

  // lseek(2): whence SEEK_SET, SEEK_CUR or SEEK_END; answers the new offset or -1.
  int64_t Seek(int64_t offset, int whence) noexcept;
  // The file's size, or -1.
  int64_t Size() const noexcept;
  // Sets the file's size (cuts or extends with zeros).
  bool Truncate(int64_t size) noexcept;
  // Writes the file's data and metadata through to the device.
  bool Flush() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace rtl
