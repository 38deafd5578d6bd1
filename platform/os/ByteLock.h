// os::ByteLocks: Windows byte-range locks for one open file, built on open-file-description locks
// (fcntl F_OFD_SETLK, never waiting) and a registry of the ranges this open holds.
//  - A lock is exclusive: it is refused when any other open of the file, in this process or in
//    another one, holds a lock on part of the range.
//  - It is not re-entrant: locking a range that overlaps a range held through the same open is
//    refused too, so an open sees its own locks.
//  - Unlocking must name exactly a range that was locked.
//  - The locks belong to the open file description: closing another descriptor of the same file
//    releases nothing; closing this one (or the death of the process) releases all of them.
// A descriptor opened without write access cannot take an exclusive lock; it takes a shared one
// and gives it back when it finds any other holder, which keeps the locks exclusive.
// Not thread-safe: one open file is used by one thread at a time.
#pragma once

#include <cstdint>
#include <cstddef>
#include <vector>

namespace os {

class ByteLocks {
 public:
  void Attach(int fd, bool writable);
  // Forgets the descriptor and every registered range (the locks go with the descriptor).
  void Detach();

  // 0 when granted; EAGAIN when the range is held by another open or overlaps a range held here;
  // EINVAL for an empty or negative range; any other errno from the system.
  int Lock(int64_t offset, int64_t count);
  // 0 when released; EINVAL when the range is not exactly one that this open holds.
  int Unlock(int64_t offset, int64_t count);
  // A pure test, taking and releasing nothing: 1 when part of the range is held through this open
  // or by another open (F_OFD_GETLK), 0 when it is free, -errno when the test failed.
  int Test(int64_t offset, int64_t count) const;

  size_t HeldCount() const { return held_.size(); }

 private:
  struct Range {
    int64_t offset;
    int64_t count;
  };
  bool OverlapsHeld(int64_t offset, int64_t count) const;

  int fd_ = -1;
  bool writable_ = false;
  std::vector<Range> held_;
};

// Low-level helpers on open-file-description locks, shared with the share-mode emulation.
// SetOfdLock: 0 or errno (EAGAIN for a conflict). OtherHolder: true when another open file
// description holds a lock that conflicts with an exclusive lock on the range; false when none
// or on failure (error then set to the errno, else 0).
int SetOfdLock(int fd, short type, int64_t offset, int64_t count);
bool OtherHolder(int fd, int64_t offset, int64_t count, int& error);

}  // namespace os
