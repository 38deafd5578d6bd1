// TKMRPPMModel: the PPMd model, variant G: prediction by partial matching up to MaxOrder with
// information inheritance, binary contexts with adaptive escape estimation, secondary escape
// estimation (SEE) for contexts with masked symbols, rescaling of a context whose top frequency
// passes 124, and a restart from the initial state whenever the sub-allocator runs dry. Encoder
// and decoder drive the same model through the same updates, so they restart at the same points.
//
// Particulars of variant G kept here (they decide the coded bytes):
//  - the initial model is the order-0 context with all 256 bytes at frequency 1 and below it a
//    chain of binary contexts of orders 1 .. MaxOrder-1, each predicting byte 0, the last one
//    pointing at a context not yet built; coding starts in the deepest of them;
//  - a context is created only when the coder comes to it: until then the states that lead to
//    it point at a position of the history (below) and the context is built there, with the
//    symbol that followed that position as its first state;
//  - the model memory is spent as the published model spends it, in its order: a context not
//    yet built costs one unit when the update hands its position out (a symbol found below the
//    highest order whose order fall does not reach zero), and the context later built at the
//    highest order from that position goes into that unit; a found state's successor not yet
//    built is built before the update adds its states only when the model moves to the highest
//    order (the new states point at it), otherwise after them, as when the coder comes to it;
//    any failed allocation restarts the model;
//  - binary contexts are estimated in a 128 x 16 table: row = frequency - 1, column = the
//    previous coding's success bit + twice a class of the suffix's size (1..6 symbols: 0..5,
//    7..50: 6, more: 7);
//  - SEE has 43 x 8 contexts, the row chosen by the number of unmasked symbols (1..4 one row
//    each, then rows of 2, 4 and 8 values), the mean (sum >> shift) and 0x3FF (at least 1), the
//    whole (sum >> shift) subtracted from the sum when it is taken;
//  - a symbol found at the highest order updates its suffix's state only when that state shares
//    the found state's successor; elsewhere a found frequency below 31 adds 2 to the suffix's
//    state (while below 108) or 1 to a binary suffix's state (while below 32).
//
// The coded stream ends with an escape out of every context down to the order-0 context and out
// of it ("end of data"); EncodeSymbol(-1) writes it and DecodeSymbol answers -1 on reading it.
// Every symbol sequence keeps the model inside its memory block and its history, so a corrupt
// stream decodes to some bytes but never reads or writes outside them (a context that cannot be
// built from what the stream says restarts the model).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/foundation/KMRPPMRangeCoder.h"
#include "engine/foundation/KMRPPMSubAllocator.h"

// One symbol of a context with its frequency and its successor (the context one order up, or a
// position in the history while that context does not exist yet). 6 bytes in the block; the
// 32-bit offset is kept in two halves so that every access to the block is by bytes or 16-bit
// words.
struct TKMRPPMState {
  uint8_t symbol;
  uint8_t freq;
  uint16_t successorLow;
  uint16_t successorHigh;

  uint32_t Successor() const { return successorLow | (uint32_t{successorHigh} << 16); }
  void SetSuccessor(uint32_t v) {
    successorLow = static_cast<uint16_t>(v);
    successorHigh = static_cast<uint16_t>(v >> 16);
  }
};

// A context: one 12-byte unit. A context with one symbol keeps that state in place of summFreq
// and stats (OneState).
struct TKMRPPMContext {
  uint16_t numStats;
  uint16_t summFreq;
  uint16_t statsLow, statsHigh;
  uint16_t suffixLow, suffixHigh;

  uint32_t Stats() const { return statsLow | (uint32_t{statsHigh} << 16); }
  void SetStats(uint32_t v) {
    statsLow = static_cast<uint16_t>(v);
    statsHigh = static_cast<uint16_t>(v >> 16);
  }
  uint32_t Suffix() const { return suffixLow | (uint32_t{suffixHigh} << 16); }
  void SetSuffix(uint32_t v) {
    suffixLow = static_cast<uint16_t>(v);
    suffixHigh = static_cast<uint16_t>(v >> 16);
  }
  TKMRPPMState* OneState() { return reinterpret_cast<TKMRPPMState*>(reinterpret_cast<uint8_t*>(this) + 2); }
};

class TKMRPPMModel {
 public:
  static constexpr int kMaxOrder = 64;

  explicit TKMRPPMModel(TKMRPPMSubAllocator& alloc) : alloc_(alloc) {}

  // Starts a new model of the given order (1..16) over the sub-allocator's block, for at most
  // symbols coded symbols. False when the history cannot be had.
  bool Start(int maxOrder, int64_t symbols);

  // Codes one byte (0..255), or with -1 the end of data. Returns false once the end is coded.
  bool EncodeSymbol(TKMRPPMRangeEncoder& rc, int c);
  // The next byte, or -1 at the end of data.
  int DecodeSymbol(TKMRPPMRangeDecoder& rc);

  // How often the model has restarted for lack of memory since Start.
  int Restarts() const noexcept { return restarts_; }

 private:
  // Secondary escape estimation context.
  struct See {
    uint16_t summ;
    uint8_t shift;
    uint8_t count;
    void Init(int initVal);
    uint32_t GetMean();
    void Update();
  };
  struct SubRange {
    uint32_t lowCount, highCount, scale;
  };

  TKMRPPMContext* Ctx(uint32_t off) const { return static_cast<TKMRPPMContext*>(alloc_.Pointer(off)); }
  // The states of a context of more than one state (never nil).
  TKMRPPMState* Stats(const TKMRPPMContext* c) const {
    return reinterpret_cast<TKMRPPMState*>(alloc_.Base() + c->Stats());
  }
  TKMRPPMContext* Suffix(const TKMRPPMContext* c) const { return Ctx(c->Suffix()); }
  // The offset of an object in the block (p not nil).
  uint32_t Off(const void* p) const {
    return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - alloc_.Base());
  }
  // Successors at or above historyBase_ are positions of the history (contexts not yet built).
  bool IsPending(uint32_t successor) const { return successor >= historyBase_; }
  uint32_t HistoryOffset() const { return historyBase_ + pos_; }
  // The state of symbol in c (c's only state for a binary context); nil when absent.
  TKMRPPMState* FindState(TKMRPPMContext* c, uint8_t symbol);

  void RestartModel();
  // One unit for the context a history position stands for; false when the memory is exhausted.
  bool SpendUnit(uint32_t position);
  void UpdateModel();
  // Builds the contexts that the found state's successor stands for, the chain of its suffix
  // states that share that successor, and points them at it. highest: the context built last is
  // the one the position's unit was spent for, and goes into it while unused.
  TKMRPPMContext* CreateSuccessors(bool skip, TKMRPPMState* p1, bool highest);
  void Rescale(TKMRPPMContext* c);
  void Update1(TKMRPPMContext* c, TKMRPPMState* p);
  void Update2(TKMRPPMContext* c, TKMRPPMState* p);
  uint16_t& BinSumm(TKMRPPMContext* c);
  See* MakeEscFreq2(TKMRPPMContext* c, int diff);
  void BinSuccess(TKMRPPMState* rs, uint16_t& bs);
  void BinEscape(TKMRPPMState* rs, uint16_t& bs);
  void FirstSuccess(TKMRPPMContext* c, TKMRPPMState* p);
  void MaskAll(TKMRPPMContext* c);
  // Over the states from p to end: the sum of the unmasked states' counts in the low 16 bits, the
  // number of unmasked states above.
  uint32_t UnmaskedCounts(const TKMRPPMState* p, const TKMRPPMState* end) const;
  bool EscapeToSuffix(TKMRPPMContext*& mc);
  // Asks the cache for the found state's successor context, where the next symbol starts.
  void PrefetchSuccessor() const;
  void AfterSymbol();

  void EncodeBinSymbol(TKMRPPMContext* c, int symbol);
  void EncodeSymbol1(TKMRPPMContext* c, int symbol);
  void EncodeSymbol2(TKMRPPMContext* c, int symbol);
  void DecodeBinSymbol(TKMRPPMContext* c, TKMRPPMRangeDecoder& rc);
  void DecodeSymbol1(TKMRPPMContext* c, TKMRPPMRangeDecoder& rc);
  void DecodeSymbol2(TKMRPPMContext* c, TKMRPPMRangeDecoder& rc);

  TKMRPPMSubAllocator& alloc_;
  // The history: the symbols written by the updates since the last restart (pos_ is the next
  // position), and for each position whether a unit was spent on it that is still unused (one bit
  // a position in pending_, so that the bits of a long history stay in the cache). Which unit a context built there takes does not matter to the memory
  // accounting, so the unused units are kept apart on a stack (spare_, spareCount_ entries) and
  // never touched before they are used. Sized for the symbols of one call: every update writes
  // at most one symbol and spends at most one unit.
  struct HeapFree {
    void operator()(uint8_t* p) const noexcept { std::free(p); }
  };
  uint32_t* Spare() const noexcept { return reinterpret_cast<uint32_t*>(spare_.get()); }
  static size_t SpentBytes(uint32_t positions) { return (size_t{positions} + 63) / 64 * 8; }
  uint64_t* SpentWords() const noexcept { return reinterpret_cast<uint64_t*>(pending_.get()); }
  bool Spent(uint32_t pos) const noexcept { return (SpentWords()[pos >> 6] >> (pos & 63)) & 1; }
  void MarkSpent(uint32_t pos) noexcept { SpentWords()[pos >> 6] |= uint64_t{1} << (pos & 63); }
  void ClearSpent(uint32_t pos) noexcept { SpentWords()[pos >> 6] &= ~(uint64_t{1} << (pos & 63)); }
  std::unique_ptr<uint8_t, HeapFree> history_;
  std::unique_ptr<uint8_t, HeapFree> pending_;
  std::unique_ptr<uint8_t, HeapFree> spare_;
  uint32_t historyCapacity_ = 0;
  uint32_t historyBase_ = 0;
  uint32_t pos_ = 0;
  uint32_t highWater_ = 0;  // the highest position of the call
  uint32_t epochHigh_ = 0;  // the highest position since the last restart
  uint32_t spareCount_ = 0;
  int restarts_ = 0;
  TKMRPPMContext* minContext_ = nullptr;
  TKMRPPMContext* maxContext_ = nullptr;
  TKMRPPMState* foundState_ = nullptr;
  SubRange subRange_{};
  int numMasked_ = 0;
  int initEsc_ = 0;
  int orderFall_ = 0;
  int maxOrder_ = 0;
  uint8_t prevSuccess_ = 0;
  // The symbols masked while one symbol is coded: 0 for a symbol of a context already escaped
  // from, all ones otherwise, so that a masked state's count drops out with one AND. Unmasked
  // at the first escape of every symbol; the masked ones are listed (maskedList_, maskedCount_
  // entries, each once) so that only they are set back.
  uint32_t charMask_[256];
  uint8_t maskedList_[257];  // one more: Mask writes a slot before it knows whether it counts
  int maskedCount_ = 0;
  void Mask(uint8_t symbol) {
    maskedList_[maskedCount_] = symbol;
    maskedCount_ += charMask_[symbol] != 0;
    charMask_[symbol] = 0;
  }
  void UnmaskAll() {
    for (int i = 0; i < maskedCount_; ++i) charMask_[maskedList_[i]] = ~0u;
    maskedCount_ = 0;
  }
  uint8_t ns2Indx_[256];
  uint8_t ns2BSIndx_[256];
  uint16_t binSumm_[128][16];
  See see2Cont_[43][8];
  See dummySee2Cont_{};
};
