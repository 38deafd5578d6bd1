// Keeping freed heap memory in the process while a document is painted. Qt's PDF writer (behind
// the PDF file and the printer alike) compresses every page through two buffers of 10 MB that it
// takes and frees again; under the allocator's own policy that memory is handed back to the system
// after each page and faulted in again, 4 KB at a time, for the next one, which costs more than
// painting the page (a 500-page label sheet: more than half its time). While an object of this
// class lives, blocks of up to 32 MB come from the heap and free memory stays there for the next
// page; when the last one goes, the heap is trimmed again beyond 64 MB of free memory at its top,
// from the next free on (the ceilings the allocator would otherwise reach by itself, fixed).
// Process-wide, like the allocator; objects may nest and live on any thread.
#pragma once

namespace report {

class HeapRetention {
 public:
  HeapRetention();
  ~HeapRetention();
  HeapRetention(const HeapRetention&) = delete;
  HeapRetention& operator=(const HeapRetention&) = delete;
};

}  // namespace report
