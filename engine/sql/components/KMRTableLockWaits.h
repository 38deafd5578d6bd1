// How long the table component waits for the table locks it takes around a range change (a read
// lock, only of use to several users of one file) and around adding an index (an exclusive
// lock). Each failed try sleeps between half the delay and the whole delay. A range change that
// gets no lock goes on without it, so its wait is kept to about a second: it runs on the user
// interface thread. Process-wide; tests may shorten or pin them.
#pragma once

#include <cstdint>

struct TKMRTableLockWaits {
  int32_t RangeTries = 13;      // about 1 s at the delay below
  int32_t AddIndexTries = 50;
  int32_t DelayMs = 100;

  static TKMRTableLockWaits& Current();
};
