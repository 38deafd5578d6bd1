/*
 * Gives one POSIX descriptor the behaviour of a Windows file handle. Open repeats OpenOnce, which
 * opens the descriptor, claims the share mode, checks the name, and only then truncates and stores
 * the descriptor. Reads and writes pass explicit offsets, so no file position is shared between
 * calls. Range locks go through locks_, attached on open and detached by Close. Most successful
 * calls leave lastError_ untouched, so it is meaningful only right after a failure.
 */
#include "platform/os/File.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/os/ShareMode.h"

namespace os {

File::File() = default;

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

// Answers false so that a bool method can return it directly; methods that answer a number write
// "Fail(e), -1", where the comma drops the false.
bool File::Fail(int error) {
  lastError_ = error;
  return false;
}

namespace {

std::function<void(const std::string&)>& OpenedHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

}  // namespace

// Whether the path still names the file the descriptor is open on.
bool File::StillNamedAt(int fd, const std::string& path) {
  struct stat opened, named;
  if (fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  // Inode numbers are unique only within one device, so both are compared. The open descriptor
  // keeps its inode from being reused meanwhile.
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void SetOpenedHookForTests(std::function<void(const std::string& path)> hook) { OpenedHook() = std::move(hook); }

bool File::Open(const std::string& path, FileAccess access, FileShare share, FileCreation creation) {
  // After SimulateLostDescriptor fd_ is -1 but lost_ still blocks a new open until Close clears
  // it.
  if (fd_ >= 0 || lost_) return Fail(EBUSY);
  // A file put over the name between the open and the share claim (a durable replace) is not the
  // one the name holds: the claim went to the old file, so the open is made again.
  constexpr int kAttempts = 8;
  for (int attempt = 1;; ++attempt) {
    const int result = OpenOnce(path, access, share, creation);
    // Only ESTALE is tried again. On the eighth attempt it is reported as EBUSY, so callers do not
    // see ESTALE from here.
    if (result != ESTALE || attempt == kAttempts) return result == 0 ? true : Fail(result == ESTALE ? EBUSY : result);
  }
}

int File::OpenOnce(const std::string& path, FileAccess access, FileShare share, FileCreation creation) {
  int flags = O_CLOEXEC | (access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY);
  // O_TRUNC is left out on purpose: emptying waits for the share claim, or a refused open would
  // wipe a file that another open is using.
  if (creation == FileCreation::CreateAlways) flags |= O_CREAT;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return e;
  }
  if (OpenedHook()) OpenedHook()(path);
  bool shareRead = share == FileShare::ReadWrite || share == FileShare::Read;
  bool shareWrite = share == FileShare::ReadWrite || share == FileShare::Write;
  int e = ClaimShareMode(fd, access == FileAccess::ReadWrite, shareRead, shareWrite);
  // Checked after the claim, because a replace can fall at any moment before it, and ahead of
  // ftruncate, so that a file found to have lost its name is not emptied.
  if (e == 0 && !StillNamedAt(fd, path)) e = ESTALE;
  if (e == 0 && creation == FileCreation::CreateAlways && ftruncate(fd, 0) != 0) e = errno;
  if (e != 0) {
    ::close(fd);
    return e;
  }
  // The members change only after every step has succeeded; a failed open leaves the object
  // closed, with its former path.
  fd_ = fd;
  path_ = path;
  access_ = access;
  locks_.Attach(fd_, access == FileAccess::ReadWrite);
  lastError_ = 0;
  return 0;
}

bool File::Close() {
  if (lost_) {
    lost_ = false;
    locks_.Detach();
    return true;
  }
  if (fd_ < 0) return Fail(EBADF);
  int fd = fd_;
  // Cleared before close, so the object counts as closed even when close reports an error; a
  // second Close then answers EBADF.
  fd_ = -1;
  locks_.Detach();
  // The descriptor is gone after close() whatever it answers; EINTR must not be retried.
  if (::close(fd) != 0 && errno != EINTR) return Fail(errno);
  return true;
}

int64_t File::ReadAt(void* buffer, int64_t count, int64_t offset) {
  if (fd_ < 0) return Fail(EBADF), -1;
  if (count < 0 || offset < 0) return Fail(EINVAL), -1;
  auto* p = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    // A short read is not taken as the end, only a read of 0 is: 100 bytes asked at offset 50 of a
    // 120-byte file bring 70, then 0, and the answer is 70.
    ssize_t n = ::pread(fd_, p + done, static_cast<size_t>(count - done), offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno), -1;
    }
    if (n == 0) break;  // end of file
    done += n;
  }
  return done;
}

bool File::WriteAt(const void* buffer, int64_t count, int64_t offset) {
  const ConstBytes piece{buffer, count};
  return WriteAt(&piece, 1, offset);
}

bool File::WriteAt(const ConstBytes* pieces, int32_t pieceCount, int64_t offset) {
  if (fd_ < 0) return Fail(EBADF);
  if (pieceCount < 0 || offset < 0) return Fail(EINVAL);
  // All counts are checked before the first write, so a bad piece cannot leave the earlier ones
  // already written.
  for (int32_t i = 0; i < pieceCount; ++i) {
    if (pieces[i].Count < 0) return Fail(EINVAL);
  }
  // At most this many pieces a call; a short write goes on from the first byte not written.
  constexpr int32_t kMaxPieces = 64;
  struct iovec vec[kMaxPieces];
  int32_t first = 0;   // the first piece not wholly written
  int64_t skip = 0;    // bytes of it already written
  while (first < pieceCount) {
    int32_t n = 0;
    for (int32_t i = first; i < pieceCount && n < kMaxPieces; ++i, ++n) {
      // Only the piece at first can be partly written, so skip applies to it alone.
      const int64_t from = i == first ? skip : 0;
      vec[n].iov_base = const_cast<char*>(static_cast<const char*>(pieces[i].Data) + from);
      vec[n].iov_len = static_cast<size_t>(pieces[i].Count - from);
    }
    ssize_t written = ::pwritev(fd_, vec, n, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    int64_t left = written;
    if (left == 0) {
      // Nothing written: only an empty rest is no failure.
      bool empty = true;
      for (int32_t i = 0; i < n; ++i) empty = empty && vec[i].iov_len == 0;
      // With bytes still to write, going on after a result of 0 could loop forever.
      if (!empty) return Fail(EIO);
    }
    offset += written;
    // Pieces of 10, 20 and 5 bytes with 17 written: the first uses 10, the remaining 7 are fewer
    // than 20, so first becomes 1 and skip 7. The next call starts at byte 7 of the second piece.
    // An empty piece has a rest of 0 and is passed even when left is 0.
    while (first < pieceCount) {
      const int64_t rest = pieces[first].Count - skip;
      if (left < rest) {
        skip += left;
        break;
      }
      left -= rest;
      ++first;
      skip = 0;
    }
  }
  return true;
}

int64_t File::Size() {
  if (fd_ < 0) return Fail(EBADF), -1;
  struct stat st;
  if (fstat(fd_, &st) != 0) return Fail(errno), -1;
  return st.st_size;
}

bool File::SetSize(int64_t size) {
  if (fd_ < 0) return Fail(EBADF);
  if (size < 0) return Fail(EINVAL);
  for (;;) {
    if (ftruncate(fd_, size) == 0) return true;
    if (errno != EINTR) return Fail(errno);
  }
}

bool File::Flush() {
  if (fd_ < 0) return Fail(EBADF);
  for (;;) {
    if (fdatasync(fd_) == 0) return true;
    if (errno != EINTR) return Fail(errno);
  }
}

bool File::IsUsable() {
  if (fd_ < 0) return Fail(EBADF);
  struct stat st;
  if (fstat(fd_, &st) != 0) return Fail(errno);
  return true;
}

int File::LockRange(int64_t offset, int64_t count) {
  if (fd_ < 0) return lastError_ = EBADF;
  int e = locks_.Lock(offset, count);
  if (e != 0) lastError_ = e;
  return e;
}

int File::TestRange(int64_t offset, int64_t count) {
  // Errors are answered negated because 1 and 0 are results; lastError_ keeps the positive errno.
  if (fd_ < 0) return -(lastError_ = EBADF);
  int r = locks_.Test(offset, count);
  if (r < 0) lastError_ = -r;
  return r;
}

int File::UnlockRange(int64_t offset, int64_t count) {
  if (fd_ < 0) return lastError_ = EBADF;
  int e = locks_.Unlock(offset, count);
  if (e != 0) lastError_ = e;
  return e;
}

void File::SimulateLostDescriptor() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  lost_ = true;
  locks_.Detach();
}

std::string ErrorText(int error) {
  char buf[256];
  // The GNU variant answers a pointer that may or may not be buf.
  const char* text = strerror_r(error, buf, sizeof buf);
  return text ? std::string(text) : std::string();
}

std::string CanonicalPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  // Not existing yet: resolve the folder and keep the name.
  std::string::size_type slash = path.find_last_of('/');
  // "new.db" looks in ".", "/new.db" in "/", and "/a/new.db" in "/a".
  std::string dir = (slash == std::string::npos) ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string name = (slash == std::string::npos) ? path : path.substr(slash + 1);
  if (realpath(dir.c_str(), resolved)) {
    std::string r = resolved;
    // The root already ends in a slash; adding another would give "//new.db".
    if (r.empty() || r.back() != '/') r += '/';
    return r + name;
  }
  return path;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsReadOnlyFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  // The owner bit is tested separately because access() can succeed for root on a file that has no
  // write bit.
  return (st.st_mode & S_IWUSR) == 0 || access(path.c_str(), W_OK) != 0;
}

bool MakeWritable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  // The mask 07777 keeps the permission and set-id bits and drops the file type: 0444 becomes
  // 0644.
  return chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool MakeReadOnly(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  return chmod(path.c_str(), (st.st_mode & 07777) & ~(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace os
