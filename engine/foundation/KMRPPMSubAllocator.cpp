#include "engine/foundation/KMRPPMSubAllocator.h"

#include <cstddef>
#include <cstdlib>

// A free run of units as the free lists and the gluing see it; it overlays the run's first unit.
// Fields are 16-bit halves so that every access to the block is by bytes or 16-bit words.
struct TKMRPPMSubAllocator::Node {
  uint16_t stamp;  // 0xFFFF while gluing marks a free run
  uint16_t nu;     // units in the run while gluing
  uint16_t nextLow, nextHigh;
  uint16_t prevLow, prevHigh;

  uint32_t Next() const { return nextLow | (uint32_t{nextHigh} << 16); }
  void SetNext(uint32_t v) {
    nextLow = static_cast<uint16_t>(v);
    nextHigh = static_cast<uint16_t>(v >> 16);
  }
  uint32_t Prev() const { return prevLow | (uint32_t{prevHigh} << 16); }
  void SetPrev(uint32_t v) {
    prevLow = static_cast<uint16_t>(v);
    prevHigh = static_cast<uint16_t>(v >> 16);
  }
};

const uint8_t TKMRPPMSubAllocator::kIndx2Units[kNumIndexes] = {
    1,  2,  3,  4,  6,  8,  10, 12, 15, 18, 21,  24,  28,  32,  36,  40,  44,  48,  52,
    56, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128};

namespace {
// Bytes in front of HeapStart (so that offset 0 is never an object) and behind the last unit
// (a zero unit that stops the gluing of free runs at the end of the block).
constexpr uint32_t kFrontPad = 4;
constexpr uint32_t kBackPad = TKMRPPMSubAllocator::kUnitSize;
}  // namespace

TKMRPPMSubAllocator::TKMRPPMSubAllocator() : text(nullptr), unitsStart(nullptr) {
  std::memset(freeList_, 0, sizeof(freeList_));
  for (int i = 0, k = 0; i < 128; ++i) {
    if (kIndx2Units[k] < i + 1) ++k;
    units2Indx_[i] = static_cast<uint8_t>(k);
  }
}

TKMRPPMSubAllocator::~TKMRPPMSubAllocator() { Stop(); }

bool TKMRPPMSubAllocator::Start(uint32_t size) {
  if (size_ == size && base_ != nullptr) return true;
  Stop();
  base_ = static_cast<uint8_t*>(std::malloc(size_t{size} + kFrontPad + kBackPad));
  if (base_ == nullptr) return false;
  size_ = size;
  heapStart_ = base_ + kFrontPad;
  return true;
}

void TKMRPPMSubAllocator::Stop() noexcept {
  std::free(base_);
  base_ = heapStart_ = nullptr;
  size_ = 0;
}

void TKMRPPMSubAllocator::Init() {
  static_assert(sizeof(Node) == kUnitSize);
  std::memset(freeList_, 0, sizeof(freeList_));
  text = heapStart_;
  hiUnit_ = heapStart_ + size_;
  std::memset(hiUnit_, 0, kBackPad);
  const uint32_t diff = kUnitSize * (size_ / 8 / kUnitSize * 7);
  loUnit_ = unitsStart = hiUnit_ - diff;
  glueCount_ = 0;
}

void TKMRPPMSubAllocator::InsertNode(void* p, int indx) {
  auto* node = static_cast<Node*>(p);
  node->SetNext(freeList_[indx]);
  freeList_[indx] = Offset(p);
}

void* TKMRPPMSubAllocator::RemoveNode(int indx) {
  auto* node = static_cast<Node*>(Pointer(freeList_[indx]));
  freeList_[indx] = node->Next();
  return node;
}

void TKMRPPMSubAllocator::SplitBlock(void* pv, int oldIndx, int newIndx) {
  int uDiff = kIndx2Units[oldIndx] - kIndx2Units[newIndx];
  uint8_t* p = static_cast<uint8_t*>(pv) + U2B(kIndx2Units[newIndx]);
  int i = units2Indx_[uDiff - 1];
  if (kIndx2Units[i] != uDiff) {
    InsertNode(p, --i);
    p += U2B(kIndx2Units[i]);
    uDiff -= kIndx2Units[i];
  }
  InsertNode(p, units2Indx_[uDiff - 1]);
}

void TKMRPPMSubAllocator::GlueFreeBlocks() {
  // A doubly linked ring of every free run, headed by a node outside the block (offset 0 stands
  // for the head in the links).
  Node head{};
  auto at = [&](uint32_t off) -> Node* { return off == 0 ? &head : static_cast<Node*>(Pointer(off)); };
  auto insertAtHead = [&](Node* n) {
    const uint32_t off = Offset(n);
    n->SetPrev(0);
    n->SetNext(head.Next());
    at(head.Next())->SetPrev(off);
    head.SetNext(off);
  };
  auto unlink = [&](Node* n) {
    at(n->Prev())->SetNext(n->Next());
    at(n->Next())->SetPrev(n->Prev());
  };

  if (loUnit_ != hiUnit_) *loUnit_ = 0;
  head.SetNext(0);
  head.SetPrev(0);
  for (int i = 0; i < kNumIndexes; ++i) {
    while (freeList_[i] != 0) {
      auto* p = static_cast<Node*>(RemoveNode(i));
      insertAtHead(p);
      p->stamp = 0xFFFF;
      p->nu = kIndx2Units[i];
    }
  }
  for (uint32_t off = head.Next(); off != 0; off = at(off)->Next()) {
    Node* p = at(off);
    for (;;) {
      Node* p1 = reinterpret_cast<Node*>(reinterpret_cast<uint8_t*>(p) + U2B(p->nu));
      if (p1->stamp != 0xFFFF || int{p->nu} + p1->nu >= 0x10000) break;
      unlink(p1);
      p->nu = static_cast<uint16_t>(p->nu + p1->nu);
    }
  }
  while (head.Next() != 0) {
    Node* n = at(head.Next());
    unlink(n);
    uint8_t* p = reinterpret_cast<uint8_t*>(n);
    int sz = n->nu;
    for (; sz > 128; sz -= 128, p += U2B(128)) InsertNode(p, kNumIndexes - 1);
    int i = units2Indx_[sz - 1];
    if (kIndx2Units[i] != sz) {
      const int k = sz - kIndx2Units[--i];
      InsertNode(p + U2B(sz - k), k - 1);
    }
    InsertNode(p, i);
  }
}

void* TKMRPPMSubAllocator::AllocUnitsRare(int indx) {
  if (glueCount_ == 0) {
    glueCount_ = 255;
    GlueFreeBlocks();
    if (freeList_[indx] != 0) return RemoveNode(indx);
  }
  int i = indx;
  do {
    if (++i == kNumIndexes) {
      --glueCount_;
      const uint32_t n = U2B(kIndx2Units[indx]);
      if (unitsStart - text > static_cast<ptrdiff_t>(n)) return unitsStart -= n;
      return nullptr;
    }
  } while (freeList_[i] == 0);
  void* retVal = RemoveNode(i);
  SplitBlock(retVal, i, indx);
  return retVal;
}

void* TKMRPPMSubAllocator::AllocContext() {
  if (hiUnit_ != loUnit_) return hiUnit_ -= kUnitSize;
  if (freeList_[0] != 0) return RemoveNode(0);
  return AllocUnitsRare(0);
}

void* TKMRPPMSubAllocator::AllocUnits(int nu) {
  const int indx = units2Indx_[nu - 1];
  if (freeList_[indx] != 0) return RemoveNode(indx);
  void* retVal = loUnit_;
  const uint32_t n = U2B(kIndx2Units[indx]);
  if (hiUnit_ - loUnit_ >= static_cast<ptrdiff_t>(n)) {
    loUnit_ += n;
    return retVal;
  }
  return AllocUnitsRare(indx);
}

void* TKMRPPMSubAllocator::ExpandUnits(void* oldPtr, int oldNU) {
  const int i0 = units2Indx_[oldNU - 1], i1 = units2Indx_[oldNU];
  if (i0 == i1) return oldPtr;
  void* ptr = AllocUnits(oldNU + 1);
  if (ptr != nullptr) {
    std::memcpy(ptr, oldPtr, U2B(oldNU));
    InsertNode(oldPtr, i0);
  }
  return ptr;
}

void* TKMRPPMSubAllocator::ShrinkUnits(void* oldPtr, int oldNU, int newNU) {
  const int i0 = units2Indx_[oldNU - 1], i1 = units2Indx_[newNU - 1];
  if (i0 == i1) return oldPtr;
  if (freeList_[i1] != 0) {
    void* ptr = RemoveNode(i1);
    std::memcpy(ptr, oldPtr, U2B(newNU));
    InsertNode(oldPtr, i0);
    return ptr;
  }
  SplitBlock(oldPtr, i0, i1);
  return oldPtr;
}

