// TKMRKeptBlocks: the memory of freed objects of one size that a thread keeps for its next
// objects of that size. For a class whose objects are made and freed many times a second and are
// too large for the allocator's own small-block lists: its operator new takes from it, its
// operator delete gives back to it. At most Count blocks are kept per thread; a block of another
// size, or one given back after the thread's keeper went (thread exit), comes from and goes to the
// heap. Address sanitizer builds keep none, so that an object used after it was freed is still
// reported.
#pragma once

#include <cstddef>
#include <new>

template <std::size_t Size, std::size_t Count>
class TKMRKeptBlocks {
 public:
  static void* Take(std::size_t size) {
    if (size == Size && !gone_) {
      Keeper& keeper = Kept();
      if (keeper.count > 0) return keeper.blocks[--keeper.count];
    }
    return ::operator new(size);
  }

  static void Give(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    if (size == Size && !gone_) {
      Keeper& keeper = Kept();
      if (keeper.count < kKept) {
        keeper.blocks[keeper.count++] = block;
        return;
      }
    }
    ::operator delete(block);
  }

 private:
#if defined(__SANITIZE_ADDRESS__)
  static constexpr std::size_t kKept = 0;
#else
  static constexpr std::size_t kKept = Count;
#endif

  struct Keeper {
    Keeper() = default;
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;
    ~Keeper() {
      while (count > 0) ::operator delete(blocks[--count]);
      gone_ = true;
    }
    void* blocks[Count > 0 ? Count : 1] = {};
    std::size_t count = 0;
  };

  static Keeper& Kept() {
    thread_local Keeper keeper;
    return keeper;
  }

  static inline thread_local bool gone_ = false;
};
