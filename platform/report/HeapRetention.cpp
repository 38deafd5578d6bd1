#include "platform/report/HeapRetention.h"

#include <mutex>

#include "platform/rtl/HeapPolicy.h"

namespace report {
namespace {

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
  rtl::SetHeapThresholds(kTrimWhileKept);
}

HeapRetention::~HeapRetention() {
  std::lock_guard hold(Lock());
  if (--Holders() > 0) return;
  // Not malloc_trim: it walks every free block of the heap, which costs more than a page. The
  // next free at the top of the heap gives back what is beyond the threshold.
  rtl::SetHeapThresholds();
}

}  // namespace report
