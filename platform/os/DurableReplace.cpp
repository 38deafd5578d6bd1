/*
 * Replaces, places, copies and removes files so that the folder flush comes last, after the data
 * is flushed and the name is changed. The public file operations stop at the first step that fails
 * and return its errno, so a non-zero answer from the folder flush arrives when the name has
 * already changed. The observer and the free-space query sit in two process-wide slots that are
 * read and set without a lock. The observer runs inside the operation, between one step and the
 * next.
 */
#include "platform/os/DurableReplace.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <vector>

namespace os {

namespace {

// Built at the first call, so a hook can be set even while other source files initialise their
// statics.
ReplaceObserver& Observer() {
  static ReplaceObserver observer;
  return observer;
}

FreeSpaceQuery& SpaceQuery() {
  static FreeSpaceQuery query;
  return query;
}

void Notify(ReplaceEvent event, const std::string& path) {
  if (Observer()) Observer()(event, path);
}

// A bare name has an empty parent, which could not be opened: "data.db" gives ".", "/tmp/data.db"
// gives "/tmp".
std::string FolderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  // Takes ownership. A negative descriptor from a failed open is accepted and not closed, so
  // callers test get() afterwards.
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; 0 or the errno of close(2).
  int Close() {
    int rc = fd_ >= 0 ? ::close(fd_) : 0;
    // Cleared whatever close answered, so that the destructor cannot close a number that another
    // open has received since.
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int FlushFolder(const std::string& path) {
  Descriptor folder(OpenRetrying(FolderOf(path), O_RDONLY | O_DIRECTORY));
  if (folder.get() < 0) return errno;
  // A file system that cannot flush a folder (EINVAL) keeps its entries durable by itself.
  if (::fsync(folder.get()) != 0 && errno != EINVAL) return errno;
  Notify(ReplaceEvent::FolderFlush, path);
  return 0;
}

int FlushFile(const std::string& path) {
  Descriptor file(OpenRetrying(path, O_RDWR));
  if (file.get() < 0) return errno;
  if (::fdatasync(file.get()) != 0) return errno;
  // Closed here and not by the destructor, which would drop an error from close.
  if (int e = file.Close()) return e;
  Notify(ReplaceEvent::Flush, path);
  return 0;
}

}  // namespace

int ReplaceFileDurably(const std::string& replacement, const std::string& target) {
  if (int e = FlushFile(replacement)) return e;
  if (::rename(replacement.c_str(), target.c_str()) != 0) return errno;
  Notify(ReplaceEvent::Rename, target);
  return FlushFolder(target);
}

int PlaceNewFileDurably(const std::string& newFile, const std::string& target) {
  if (int e = FlushFile(newFile)) return e;
  if (::renameat2(AT_FDCWD, newFile.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    // A file system without the no-replace rename: a hard link refuses an existing name too.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // Between link and unlink the one file has both names, so a stop there leaves a complete
    // target and a leftover name.
    if (::link(newFile.c_str(), target.c_str()) != 0) return errno;
    ::unlink(newFile.c_str());
  }
  Notify(ReplaceEvent::Rename, target);
  return FlushFolder(target);
}

int CopyFileDurably(const std::string& source, const std::string& target) {
  Descriptor in(OpenRetrying(source, O_RDONLY));
  if (in.get() < 0) return errno;
  Descriptor out(OpenRetrying(target, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  if (out.get() < 0) return errno;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    // write may take fewer bytes than asked: with n = 1000 and 600 written, the next round sends
    // 400 from byte 600.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out.get(), buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno;
      done += w;
    }
  }
  if (::fdatasync(out.get()) != 0) return errno;
  if (int e = out.Close()) return e;
  Notify(ReplaceEvent::Copy, target);
  return FlushFolder(target);
}

int RemoveFileDurably(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return errno == ENOENT ? 0 : errno;
  Notify(ReplaceEvent::Unlink, path);
  return FlushFolder(path);
}

int64_t FreeDiskSpace(const std::string& path) {
  if (SpaceQuery()) return SpaceQuery()(path);
  struct statvfs st;
  int rc;
  do {
    rc = ::statvfs(FolderOf(path).c_str(), &st);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return -1;
  uint64_t bytes;
  // Free blocks are counted in units of f_frsize: 1000 blocks of 4096 give 4096000 bytes. A
  // product too large for int64_t is capped, since a negative one would read as a failure.
  if (__builtin_mul_overflow(static_cast<uint64_t>(st.f_bavail), static_cast<uint64_t>(st.f_frsize), &bytes) ||
      bytes > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(bytes);
}

void SetReplaceObserver(ReplaceObserver observer) { Observer() = std::move(observer); }

void SetFreeSpaceQuery(FreeSpaceQuery query) { SpaceQuery() = std::move(query); }

}  // namespace os
