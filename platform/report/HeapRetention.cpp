#include "platform/report/HeapRetention.h"

#include <malloc.h>

#include <mutex>

namespace report {
namespace {

constexpr int kMapThreshold = 32 << 20;
constexpr int kTrimAfter = 64 << 20;
constexpr int kTrimWhileKept = 1 << 30;

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

int& Holders() {
  static int holders = 0;
  return holders;
}

}  // namespace

HeapRetention::HeapRetention() {
  std::lock_guard hold(Lock());
  if (Holders()++ > 0) return;
  // A value the allocator refuses leaves its own policy in place: slower, never wrong.
  mallopt(M_MMAP_THRESHOLD, kMapThreshold);
  mallopt(M_TRIM_THRESHOLD, kTrimWhileKept);
}

HeapRetention::~HeapRetention() {
  std::lock_guard hold(Lock());
  if (--Holders() > 0) return;
  // Not malloc_trim: it walks every free block of the heap, which costs more than a page. The
  // next free at the top of the heap gives back what is beyond the threshold.
  mallopt(M_TRIM_THRESHOLD, kTrimAfter);
}

}  // namespace report
