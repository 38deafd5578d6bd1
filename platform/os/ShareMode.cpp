#include "platform/os/ShareMode.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/os/ByteLock.h"

namespace os {

namespace {

enum : int64_t { kReads = 0, kWrites = 1, kForbidsRead = 2, kForbidsWrite = 3 };

void ShortPause(int attempt) {
  // A few hundred microseconds, different per process, so that two opens racing for the same
  // marks do not keep refusing each other.
  struct timespec ts = {0, static_cast<long>((200 + (getpid() % 7) * 100) * (attempt + 1)) * 1000};
  nanosleep(&ts, nullptr);
}

}  // namespace

int ClaimShareMode(int fd, bool write, bool shareRead, bool shareWrite) {
  std::vector<int64_t> marks{kReads};
  if (write) marks.push_back(kWrites);
  if (!shareRead) marks.push_back(kForbidsRead);
  if (!shareWrite) marks.push_back(kForbidsWrite);

  std::vector<int64_t> checks{kForbidsRead};
  if (write) checks.push_back(kForbidsWrite);
  if (!shareRead) checks.push_back(kReads);
  if (!shareWrite) checks.push_back(kWrites);

  // Mark first, then look for a conflicting mark of another open: of two opens that race, at
  // least one sees the other. On a conflict the marks are withdrawn and, a few times, the claim
  // is tried again so that a racing open that withdrew as well lets one of the two through.
  for (int attempt = 0;; ++attempt) {
    for (int64_t m : marks) {
      int e = SetOfdLock(fd, F_RDLCK, kShareModeBase + m, 1);
      if (e != 0) {
        SetOfdLock(fd, F_UNLCK, kShareModeBase, 4);
        return e;
      }
    }
    bool conflict = false;
    for (int64_t c : checks) {
      int e = 0;
      if (OtherHolder(fd, kShareModeBase + c, 1, e)) conflict = true;
      if (e != 0) {
        SetOfdLock(fd, F_UNLCK, kShareModeBase, 4);
        return e;
      }
    }
    if (!conflict) return 0;
    SetOfdLock(fd, F_UNLCK, kShareModeBase, 4);
    if (attempt >= 3) return EBUSY;
    ShortPause(attempt);
  }
}

}  // namespace os
