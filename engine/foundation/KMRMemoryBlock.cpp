/*
 * Ties one block of the engine memory manager to one owner: allocating, resizing and freeing go
 * through the manager, and a move empties the source.
 */
#include "engine/foundation/KMRMemoryBlock.h"

#include "engine/foundation/KMRMemoryManager.h"

TKMRMemoryBlock::TKMRMemoryBlock(int64_t size, bool zeroed)
    : p_(zeroed ? EngineMemoryManager().AllocMem(size) : EngineMemoryManager().GetMem(size)) {}

TKMRMemoryBlock TKMRMemoryBlock::Adopt(void* block) noexcept {
  TKMRMemoryBlock result;
  result.p_ = block;
  return result;
}

TKMRMemoryBlock& TKMRMemoryBlock::operator=(TKMRMemoryBlock&& other) {
  if (this != &other) {
    // The old block goes first: if freeing it raises, other still owns its block and this object
    // is empty.
    Free();
    p_ = other.Release();
  }
  return *this;
}

TKMRMemoryBlock::~TKMRMemoryBlock() noexcept(false) {
  if (!p_) return;
  if (std::uncaught_exceptions() > 0) {
    try {
      Free();
    } catch (const std::exception&) {
      // Another error is already being raised; it is the one the caller sees.
    }
    return;
  }
  Free();
}

int64_t TKMRMemoryBlock::Size() const { return EngineMemoryManager().GetMemSize(p_); }

void TKMRMemoryBlock::Realloc(int64_t newSize, bool zeroTail) { EngineMemoryManager().ReallocMem(p_, newSize, zeroTail); }

void TKMRMemoryBlock::Free() {
  // Ownership is dropped before the free, so after a raise the destructor does not free the same
  // block again.
  void* p = Release();
  if (p) EngineMemoryManager().FreeAndNillMem(p);
}

void* TKMRMemoryBlock::Release() noexcept {
  void* p = p_;
  p_ = nullptr;
  return p;
}
