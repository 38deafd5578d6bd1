// The process heap's policy on freed memory. Under the allocator's own policy a free that leaves
// more than 128 KB unused at the top of the heap hands it back to the system, and the next
// allocation faults it in again, 4 KB at a time; blocks above a moving threshold are mapped and
// unmapped one by one. A program that frees and takes page buffers by the thousand (the engine's
// page cache, a report's page compression) then spends more time in the kernel than in its own
// work. Fixing the thresholds keeps freed memory in the process up to a ceiling.
//
// Process-wide, like the allocator. A value the allocator refuses leaves its own policy in place:
// slower, never wrong.
#pragma once

namespace rtl {

// Blocks up to this size come from the heap rather than from mappings of their own.
inline constexpr int kHeapMapThreshold = 32 << 20;
// Free memory at the top of the heap beyond this is handed back to the system.
inline constexpr int kHeapTrimThreshold = 64 << 20;

// Fixes the thresholds: blocks up to kHeapMapThreshold from the heap, free memory at its top kept
// up to trimThreshold bytes (taking effect at the next free).
void SetHeapThresholds(int trimThreshold = kHeapTrimThreshold);

}  // namespace rtl
