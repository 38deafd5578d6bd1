// rtl::TBlockRecycler<Size>: the freed blocks of one size kept, per thread, for the next
// allocation of that size. A class whose objects are made and freed by the dozen at every
// statement (a table's definitions are copied at every open of a table) allocates through it:
// the general heap keeps only a few blocks of a size at hand and otherwise takes its slow path.
//
// Promises: Take returns a block of Size bytes aligned as operator new's; Give takes a block from
// Take (of any thread) back. At most kKept blocks are kept per thread; the others, and every block
// kept when the thread ends, go back to the heap. Under the address sanitizer nothing is kept, so
// that a use after free is still found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace rtl {

template <size_t Size>
class TBlockRecycler {
 public:
  static_assert(Size >= sizeof(void*), "a kept block holds the link to the next");

  static void* Take() {
#if !defined(__SANITIZE_ADDRESS__)
    Cache& cache = cache_;
    if (cache.head != nullptr) {
      Link* block = cache.head;
      cache.head = block->next;
      --cache.count;
      return block;
    }
#endif
    return ::operator new(Size);
  }

  static void Give(void* block) noexcept {
#if !defined(__SANITIZE_ADDRESS__)
    Cache& cache = cache_;
    if (!cache.closed && cache.count < kKept) {
      // Once per thread: the blocks kept are freed when the thread ends.
      if (!cache.closing) {
        cache.closing = true;
        Closer* volatile armed = &closer_;
        static_cast<void>(armed);
      }
      Link* link = static_cast<Link*>(block);
      link->next = cache.head;
      cache.head = link;
      ++cache.count;
      return;
    }
#endif
    ::operator delete(block, Size);
  }

 private:
  static constexpr uint32_t kKept = 256;

  struct Link {
    Link* next;
  };
  // Trivially destructible: still usable while other objects of the thread are freed at its end.
  struct Cache {
    Link* head = nullptr;
    uint32_t count = 0;
    bool closing = false;  // the closer is made
    bool closed = false;   // the thread is ending: blocks go straight back to the heap
  };
  struct Closer {
    ~Closer() {
      Cache& cache = cache_;
      cache.closed = true;
      while (cache.head != nullptr) {
        Link* block = cache.head;
        cache.head = block->next;
        ::operator delete(block, Size);
      }
      cache.count = 0;
    }
  };

  static thread_local Cache cache_;
  static thread_local Closer closer_;
};

template <size_t Size>
thread_local typename TBlockRecycler<Size>::Cache TBlockRecycler<Size>::cache_;
template <size_t Size>
thread_local typename TBlockRecycler<Size>::Closer TBlockRecycler<Size>::closer_;

// The base of a class whose objects allocate through TBlockRecycler: objects of a derived
// class of another size go to the heap as usual.
template <class T>
class TRecycledObject {
 public:
  static void* operator new(size_t size) {
    return size == sizeof(T) ? TBlockRecycler<sizeof(T)>::Take() : ::operator new(size);
  }
  static void operator delete(void* block, size_t size) noexcept {
    if (size == sizeof(T))
      TBlockRecycler<sizeof(T)>::Give(block);
    else
      ::operator delete(block, size);
  }
};

}  // namespace rtl
