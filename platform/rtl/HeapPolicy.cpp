/*
 * Applies both heap thresholds to the whole process through mallopt.
 */
#include "platform/rtl/HeapPolicy.h"

#include <malloc.h>

namespace rtl {

void SetHeapThresholds(int trimThreshold) {
  mallopt(M_MMAP_THRESHOLD, kHeapMapThreshold);
  mallopt(M_TRIM_THRESHOLD, trimThreshold);
}

}  // namespace rtl
