// TKMRPPMModel: the PPMd model, variant G: prediction by partial matching up to MaxOrder with
// information inheritance, binary contexts with adaptive escape estimation, secondary escape
// estimation (SEE) for contexts with masked symbols, rescaling of a context whose top frequency
// passes 124, and a restart from the initial state whenever the sub-allocator runs dry. Encoder
// and decoder drive the same model, so they restart at the same points.
//
// The coded stream ends with an escape out of every context down to the order-0 context and out
// of it ("end of data"); EncodeSymbol(-1) writes it and DecodeSymbol answers -1 on reading it.
#pragma once

#include <cstdint>

#include "engine/foundation/KMRPPMRangeCoder.h"
#include "engine/foundation/KMRPPMSubAllocator.h"

// One symbol of a context with its frequency and its successor (the context one order up, or a
// position in the text area while that context does not exist yet). 6 bytes in the block.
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

  // Starts a new model of the given order over the sub-allocator's block.
  void Start(int maxOrder);

  // Codes one byte (0..255), or with -1 the end of data. Returns false once the end is coded.
  bool EncodeSymbol(TKMRPPMRangeEncoder& rc, int c);
  // The next byte, or -1 at the end of data.
  int DecodeSymbol(TKMRPPMRangeDecoder& rc);

 private:
  // Secondary escape estimation context.
  struct See {
    uint16_t summ;
    uint8_t shift;
    uint8_t count;
    void Init(int initVal);
    uint32_t GetMean();
    uint32_t PeekMean() const;
    void Update();
  };
  struct SubRange {
    uint32_t lowCount, highCount, scale;
  };

  TKMRPPMContext* Ctx(uint32_t off) const { return static_cast<TKMRPPMContext*>(alloc_.Pointer(off)); }
  TKMRPPMState* Stats(const TKMRPPMContext* c) const {
    return static_cast<TKMRPPMState*>(alloc_.Pointer(c->Stats()));
  }
  TKMRPPMContext* Suffix(const TKMRPPMContext* c) const { return Ctx(c->Suffix()); }
  uint32_t Off(const void* p) const { return alloc_.Offset(p); }
  uint32_t TextOffset() const { return alloc_.Offset(alloc_.text); }

  void RestartModel();
  void ClearMask();
  void UpdateModel();
  TKMRPPMContext* CreateSuccessors(bool skip, TKMRPPMState* p1);
  void Rescale(TKMRPPMContext* c);
  void Update1(TKMRPPMContext* c, TKMRPPMState* p);
  void Update2(TKMRPPMContext* c, TKMRPPMState* p);
  uint16_t& BinSumm(TKMRPPMContext* c);
  See* MakeEscFreq2(TKMRPPMContext* c, int diff);
  uint32_t SeeHiCnt(TKMRPPMContext* c);
  void BinSuccess(TKMRPPMState* rs, uint16_t& bs);
  void BinEscape(TKMRPPMState* rs, uint16_t& bs);
  void MaskAll(TKMRPPMContext* c);
  void AfterSymbol();

  void EncodeBinSymbol(TKMRPPMContext* c, int symbol);
  void EncodeSymbol1(TKMRPPMContext* c, int symbol);
  void EncodeSymbol2(TKMRPPMContext* c, int symbol);
  void DecodeBinSymbol(TKMRPPMContext* c, TKMRPPMRangeDecoder& rc);
  void DecodeSymbol1(TKMRPPMContext* c, TKMRPPMRangeDecoder& rc);
  void DecodeSymbol2(TKMRPPMContext* c, TKMRPPMRangeDecoder& rc);

  TKMRPPMSubAllocator& alloc_;
  TKMRPPMContext* minContext_ = nullptr;
  TKMRPPMContext* maxContext_ = nullptr;
  TKMRPPMState* foundState_ = nullptr;
  SubRange subRange_{};
  int numMasked_ = 0;
  int initEsc_ = 0;
  int orderFall_ = 0;
  int maxOrder_ = 0;
  int32_t runLength_ = 0;
  int32_t initRL_ = 0;
  uint8_t escCount_ = 0;
  uint8_t prevSuccess_ = 0;
  uint8_t charMask_[256];
  uint8_t ns2Indx_[256];
  uint8_t ns2BSIndx_[256];
  uint16_t binSumm_[128][16];
  See see2Cont_[43][8];
  See dummySee2Cont_{};
  uint8_t ns2IndxOverride_[256];
  bool haveNsOverride_ = false;
};
