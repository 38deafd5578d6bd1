// os::File: one open file of the operating system with the behaviour the engine expects of a
// Windows file handle, built on POSIX:
//  - positioned reads and writes (pread/pwrite loops; a read may come back short at the end of
//    the file), size, truncation and flushing (fdatasync);
//  - Windows-like share modes between every open of the file, in this process and in others
//    (os::ShareModes): an open that the share mode of another open forbids fails with EBUSY;
//  - Windows-like byte locks owned by this open (os::ByteLocks): exclusive, not re-entrant,
//    released when this open closes;
//  - every descriptor is opened with O_CLOEXEC;
//  - an open that raced a replace of the file (the name given to a new file after the system's
//    open, before the share claim) is made again on the file the name holds.
// Failures are answered by the return value; LastError() then holds the errno of the call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/os/ByteLock.h"

namespace os {

enum class FileAccess : uint8_t { Read, ReadWrite };

// One piece of a gathered write: count bytes at data.
struct ConstBytes {
  const void* Data = nullptr;
  int64_t Count = 0;
};

// Who else may open the file while this open lasts (Windows FILE_SHARE_* combinations).
enum class FileShare : uint8_t { None, ReadWrite, Read, Write };

enum class FileCreation : uint8_t {
  OpenExisting,  // the file must exist
  CreateAlways,  // created when missing, emptied when present
};

class File {
 public:
  File();
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens the file; false with LastError() set when it is missing (ENOENT), not accessible, or
  // when a share mode forbids the open (EBUSY). The file must not be open.
  bool Open(const std::string& path, FileAccess access, FileShare share, FileCreation creation);
  // Closes the descriptor (releasing its byte locks and share claims); false with LastError().
  bool Close();

  bool IsOpen() const { return fd_ >= 0; }
  int LastError() const { return lastError_; }
  const std::string& Path() const { return path_; }
  bool Writable() const { return access_ == FileAccess::ReadWrite; }

  // Reads up to count bytes at offset; answers the bytes read (fewer at the end of the file) or
  // -1 on failure.
  int64_t ReadAt(void* buffer, int64_t count, int64_t offset);
  // Writes count bytes at offset; answers false unless all of them were written.
  bool WriteAt(const void* buffer, int64_t count, int64_t offset);
  // Writes the pieces back to back from offset, with as few system calls as the system allows;
  // answers false unless all of them were written.
  bool WriteAt(const ConstBytes* pieces, int32_t pieceCount, int64_t offset);
  // File size, or -1 on failure.
  int64_t Size();
  // Truncates or extends the file to size bytes.
  bool SetSize(int64_t size);
  // Makes the written data durable (fdatasync).
  bool Flush();
  // True when the descriptor still refers to a usable file (fstat succeeds).
  bool IsUsable();
  // True when the path it was opened by still names the open file (not removed or replaced).
  bool IsStillNamed() const { return fd_ >= 0 && StillNamedAt(fd_, path_); }

  // Byte locks of this open. Answers 0 when granted, else an errno (see ByteLocks).
  int LockRange(int64_t offset, int64_t count);
  int UnlockRange(int64_t offset, int64_t count);
  // Whether any byte of the range is locked, through this open or another one, without taking a
  // lock: 1 locked, 0 free, -errno when the test failed.
  int TestRange(int64_t offset, int64_t count);

  // Test hook: drops the descriptor as a vanished network share would, while the object still
  // counts as open; every later call fails with EBADF until the file is opened again.
  void SimulateLostDescriptor();

 private:
  bool Fail(int error);
  static bool StillNamedAt(int fd, const std::string& path);
  // One open and share claim: 0, ESTALE when the name was given to another file meanwhile, or
  // an errno.
  int OpenOnce(const std::string& path, FileAccess access, FileShare share, FileCreation creation);

  int fd_ = -1;
  bool lost_ = false;
  int lastError_ = 0;
  std::string path_;
  FileAccess access_ = FileAccess::Read;
  ByteLocks locks_;
};

// Test hook: runs between the system's open of a file and the share-mode claim of File::Open,
// where a racing replace of the file would fall (an empty function removes it).
void SetOpenedHookForTests(std::function<void(const std::string& path)> hook);

// The system's text for an errno value.
std::string ErrorText(int error);
// The canonical absolute path of a file (symbolic links, "." and ".." resolved); for a file that
// does not exist yet, its folder is resolved and the name appended. A database is identified by
// this path (file names are case-sensitive).
std::string CanonicalPath(const std::string& path);
bool FileExists(const std::string& path);
// True when the file carries no write permission for its owner (the read-only attribute) or the
// process may not write it.
bool IsReadOnlyFile(const std::string& path);
// Gives the owner write permission (clears the read-only attribute); false with errno set.
bool MakeWritable(const std::string& path);
// Gives up write permission for everyone (sets the read-only attribute).
bool MakeReadOnly(const std::string& path);

}  // namespace os
