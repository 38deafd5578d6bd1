/*
 * Locks byte ranges of a file with open file description locks, without waiting for a busy range.
 * The kernel does not set a description's own locks against each other, so ByteLocks records the
 * ranges it holds and checks them itself before asking the kernel. Attach must supply a descriptor
 * first; until then calls report EBADF.
 */
#include "platform/os/ByteLock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace os {

namespace {

struct flock MakeLock(short type, int64_t offset, int64_t count) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(count);
  fl.l_pid = 0;  // required by F_OFD_* commands
  return fl;
}

}  // namespace

// Returns 0 or an errno value. EACCES becomes EAGAIN, so callers see one code for a range held
// elsewhere.
int SetOfdLock(int fd, short type, int64_t offset, int64_t count) {
  struct flock fl = MakeLock(type, offset, count);
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    if (errno == EINTR) continue;
    return (errno == EACCES) ? EAGAIN : errno;
  }
}

// Probes with a write lock, which conflicts with shared and exclusive locks alike. False can also
// mean failure, so callers must look at error.
bool OtherHolder(int fd, int64_t offset, int64_t count, int& error) {
  struct flock fl = MakeLock(F_WRLCK, offset, count);
  error = 0;
  for (;;) {
    if (fcntl(fd, F_OFD_GETLK, &fl) == 0) return fl.l_type != F_UNLCK;
    if (errno == EINTR) continue;
    error = errno;
    return false;
  }
}

void ByteLocks::Attach(int fd, bool writable) {
  fd_ = fd;
  writable_ = writable;
  held_.clear();
}

// Forgets the ranges; it neither unlocks them nor closes the descriptor.
void ByteLocks::Detach() {
  fd_ = -1;
  held_.clear();
}

bool ByteLocks::OverlapsHeld(int64_t offset, int64_t count) const {
  for (const Range& r : held_) {
    // Ends are exclusive: with 10..14 held, offset 15 is free and 14 overlaps.
    if (offset < r.offset + r.count && r.offset < offset + count) return true;
  }
  return false;
}

int ByteLocks::Lock(int64_t offset, int64_t count) {
  if (fd_ < 0) return EBADF;
  // fcntl takes a count of 0 as "to the end of the file", so it is refused; the last test keeps
  // offset + count from overflowing.
  if (count <= 0 || offset < 0 || offset > INT64_MAX - count) return EINVAL;
  if (OverlapsHeld(offset, count)) return EAGAIN;
  // A write lock needs a descriptor open for writing.
  if (writable_) {
    int e = SetOfdLock(fd_, F_WRLCK, offset, count);
    if (e != 0) return e;
  } else {
    // Shared lock, then make sure nobody else holds any part of the range.
    int e = 0;
    if (OtherHolder(fd_, offset, count, e)) return EAGAIN;
    if (e != 0) return e;
    e = SetOfdLock(fd_, F_RDLCK, offset, count);
    if (e != 0) return e;
    // Another holder may have come in between the first probe and the shared lock; if so, the lock
    // is given back.
    bool other = OtherHolder(fd_, offset, count, e);
    if (other || e != 0) {
      SetOfdLock(fd_, F_UNLCK, offset, count);
      return other ? EAGAIN : e;
    }
  }
  held_.push_back({offset, count});
  return 0;
}

int ByteLocks::Unlock(int64_t offset, int64_t count) {
  if (fd_ < 0) return EBADF;
  for (size_t i = 0; i < held_.size(); ++i) {
    // Only a range exactly as locked matches; part of one gives EINVAL.
    if (held_[i].offset == offset && held_[i].count == count) {
      int e = SetOfdLock(fd_, F_UNLCK, offset, count);
      if (e != 0) return e;
      held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
      return 0;
    }
  }
  return EINVAL;
}

// Errors come back negative, since 1 means taken and 0 free.
int ByteLocks::Test(int64_t offset, int64_t count) const {
  if (fd_ < 0) return -EBADF;
  if (count <= 0 || offset < 0 || offset > INT64_MAX - count) return -EINVAL;
  if (OverlapsHeld(offset, count)) return 1;
  int e = 0;
  bool other = OtherHolder(fd_, offset, count, e);
  if (e != 0) return -e;
  return other ? 1 : 0;
}

}  // namespace os
