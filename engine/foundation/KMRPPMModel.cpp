#include "engine/foundation/KMRPPMModel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr int kIntBits = 7;
constexpr int kPeriodBits = 7;
constexpr int kTotBits = kIntBits + kPeriodBits;
constexpr uint32_t kInterval = 1u << kIntBits;
constexpr uint32_t kBinScale = 1u << kTotBits;
constexpr uint32_t kMaxFreq = 124;

constexpr uint16_t kInitBinEsc[16] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x5FFB, 0x5545, 0x63D1, 0x5D9D,
                                      0x64A1, 0x5ABC, 0x6632, 0x6051, 0x68F6, 0x549B, 0x6BCA, 0x3AB0};
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

inline uint32_t GetMean(uint32_t summ) { return (summ + (1u << (kPeriodBits - 2))) >> kPeriodBits; }

// Experiment knobs (temporary).
int Knob(const char* name, int def) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : def;
}
int traceOn = Knob("KMRPPM_TRACE", 0);
long symIndex = 0;

}  // namespace

void TKMRPPMModel::See::Init(int initVal) {
  shift = kPeriodBits - 4;
  summ = static_cast<uint16_t>(initVal << shift);
  count = 3;
}

uint32_t TKMRPPMModel::See::GetMean() {
  const uint32_t r = (summ >> shift) & 0x3FF;
  summ = static_cast<uint16_t>(summ - r);
  return r + (r == 0);
}
uint32_t TKMRPPMModel::See::PeekMean() const {
  const uint32_t r = (summ >> shift) & 0x3FF;
  return r + (r == 0);
}

void TKMRPPMModel::See::Update() {
  if (shift < kPeriodBits && --count == 0) {
    summ = static_cast<uint16_t>(summ + summ);
    count = static_cast<uint8_t>(3 << shift++);
  }
}

void TKMRPPMModel::Start(int maxOrder) {
  escCount_ = 1;
  maxOrder_ = maxOrder;
  RestartModel();
  for (int i = 0; i < 256; ++i) ns2BSIndx_[i] = static_cast<uint8_t>(2 * (i < 6 ? i : i < 50 ? 6 : 7));
  for (int i = 0; i < 256; ++i)
    ns2Indx_[i] = static_cast<uint8_t>(i < 4 ? i : i < 12 ? 4 + (i - 4) / 2 : i < 44 ? 8 + (i - 12) / 4 : 16 + (i - 44) / 8);
  dummySee2Cont_.shift = kPeriodBits;
  dummySee2Cont_.summ = 0;
  dummySee2Cont_.count = 0;
}

void TKMRPPMModel::RestartModel() {
  std::memset(charMask_, 0, sizeof(charMask_));
  alloc_.Init();
  initRL_ = -(maxOrder_ < 12 ? maxOrder_ : 12) - 1;
  auto* mc = static_cast<TKMRPPMContext*>(alloc_.AllocContext());
  minContext_ = maxContext_ = mc;
  mc->SetSuffix(0);
  orderFall_ = maxOrder_;
  mc->numStats = 256;
  mc->summFreq = 257;
  auto* s = static_cast<TKMRPPMState*>(alloc_.AllocUnits(256 / 2));
  foundState_ = s;
  mc->SetStats(Off(s));
  for (int i = 0; i < 256; ++i) {
    s[i].symbol = static_cast<uint8_t>(i);
    s[i].freq = 1;
    s[i].SetSuccessor(0);
  }
  runLength_ = initRL_;
  prevSuccess_ = 0;
  if (Knob("KMRPPM_CHAIN", 1)) {
    orderFall_ = Knob("KMRPPM_OF", 1);
    TKMRPPMState* state = s;
    for (int i = 1;; ++i) {
      auto* c = static_cast<TKMRPPMContext*>(alloc_.AllocContext());
      c->numStats = 1;
      c->SetSuffix(Off(maxContext_));
      state->SetSuccessor(Off(c));
      maxContext_ = c;
      state = c->OneState();
      state->symbol = 0;
      state->freq = 1;
      state->SetSuccessor(0);
      if (i >= maxOrder_ - Knob("KMRPPM_CH", 1)) break;
    }
    minContext_ = maxContext_;
  }
  for (int i = 0; i < 128; ++i)
    for (int k = 0; k < 16; ++k) binSumm_[i][k] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
  for (int i = 0; i < 43; ++i)
    for (int k = 0; k < 8; ++k) see2Cont_[i][k].Init(4 * i + 10);
}

void TKMRPPMModel::ClearMask() {
  escCount_ = 1;
  std::memset(charMask_, 0, sizeof(charMask_));
}

TKMRPPMContext* TKMRPPMModel::CreateSuccessors(bool skip, TKMRPPMState* p1) {
  TKMRPPMContext* pc = minContext_;
  const uint32_t upBranch = foundState_->Successor();
  const uint8_t fsSymbol = foundState_->symbol;
  TKMRPPMState* ps[kMaxOrder];
  int n = 0;
  bool loop = true;
  if (!skip) {
    ps[n++] = foundState_;
    if (pc->Suffix() == 0) loop = false;
  }
  if (loop) {
    TKMRPPMState* p = nullptr;
    if (p1 != nullptr) {
      p = p1;
      pc = Suffix(pc);
    }
    for (;;) {
      if (p == nullptr) {
        pc = Suffix(pc);
        if (pc->numStats != 1) {
          p = Stats(pc);
          while (p->symbol != fsSymbol) ++p;
        } else {
          p = pc->OneState();
        }
      }
      if (p->Successor() != upBranch) {
        pc = Ctx(p->Successor());
        break;
      }
      ps[n++] = p;
      p = nullptr;
      if (pc->Suffix() == 0) break;
    }
  }
  if (n == 0) return pc;
  TKMRPPMState up;
  up.symbol = alloc_.Base()[upBranch];
  up.SetSuccessor(upBranch + 1);
  if (pc->numStats != 1) {
    TKMRPPMState* p = Stats(pc);
    while (p->symbol != up.symbol) ++p;
    const uint32_t cf = p->freq - 1u;
    const uint32_t s0 = pc->summFreq - pc->numStats - cf;
    up.freq = static_cast<uint8_t>(1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
  } else {
    up.freq = pc->OneState()->freq;
  }
  do {
    auto* c = static_cast<TKMRPPMContext*>(alloc_.AllocContext());
    if (c == nullptr) return nullptr;
    c->numStats = 1;
    *c->OneState() = up;
    c->SetSuffix(Off(pc));
    ps[--n]->SetSuccessor(Off(c));
    pc = c;
  } while (n != 0);
  return pc;
}

void TKMRPPMModel::UpdateModel() {
  const TKMRPPMState fsCopy = *foundState_;
  TKMRPPMState fs = fsCopy;
  TKMRPPMState* p = nullptr;
  TKMRPPMContext* pc = nullptr;
  uint32_t successor;
  uint32_t ns, s0;

  static const int sufMode = Knob("KMRPPM_SUF", 1);
  if (fs.freq < kMaxFreq / 4 && (pc = Suffix(minContext_)) != nullptr && !(sufMode == 1 && orderFall_ == 0)) {
    if (pc->numStats != 1) {
      p = Stats(pc);
      if (p->symbol != fs.symbol) {
        do {
          ++p;
        } while (p->symbol != fs.symbol);
        if (p[0].freq >= p[-1].freq) {
          std::swap(p[0], p[-1]);
          --p;
        }
      }
      if (p->freq < kMaxFreq - 9) {
        p->freq = static_cast<uint8_t>(p->freq + 2);
        pc->summFreq = static_cast<uint16_t>(pc->summFreq + 2);
      }
    } else {
      p = pc->OneState();
      if (sufMode != 2) p->freq = static_cast<uint8_t>(p->freq + (p->freq < 32));
    }
  }
  if (orderFall_ == 0) {
    TKMRPPMContext* c = CreateSuccessors(true, p);
    minContext_ = maxContext_ = c;
    if (c == nullptr) goto RESTART_MODEL;
    foundState_->SetSuccessor(Off(c));
    return;
  }
  *alloc_.text++ = fs.symbol;
  successor = TextOffset();
  if (alloc_.text >= alloc_.unitsStart) goto RESTART_MODEL;
  if (fs.Successor() != 0) {
    if (fs.Successor() <= TextOffset()) {
      TKMRPPMContext* c = CreateSuccessors(false, p);
      if (c == nullptr) goto RESTART_MODEL;
      fs.SetSuccessor(Off(c));
    }
    if (--orderFall_ == 0) {
      successor = fs.Successor();
      alloc_.text -= (maxContext_ != minContext_);
    }
  } else {
    foundState_->SetSuccessor(successor);
    fs.SetSuccessor(Off(minContext_));
  }
  ns = minContext_->numStats;
  s0 = minContext_->summFreq - ns - (fs.freq - 1u);
  for (pc = maxContext_; pc != minContext_; pc = Suffix(pc)) {
    uint32_t ns1 = pc->numStats;
    if (ns1 != 1) {
      if ((ns1 & 1) == 0) {
        void* st = alloc_.ExpandUnits(Stats(pc), static_cast<int>(ns1 >> 1));
        if (st == nullptr) goto RESTART_MODEL;
        pc->SetStats(Off(st));
      }
      pc->summFreq = static_cast<uint16_t>(pc->summFreq + (2 * ns1 < ns) +
                                           2 * ((4 * ns1 <= ns) & (pc->summFreq <= 8 * ns1)));
    } else {
      p = static_cast<TKMRPPMState*>(alloc_.AllocUnits(1));
      if (p == nullptr) goto RESTART_MODEL;
      *p = *pc->OneState();
      pc->SetStats(Off(p));
      if (p->freq < kMaxFreq / 4 - 1)
        p->freq = static_cast<uint8_t>(p->freq + p->freq);
      else
        p->freq = kMaxFreq - 4;
      pc->summFreq = static_cast<uint16_t>(p->freq + initEsc_ + (ns > 3));
    }
    uint32_t cf = 2 * fs.freq * (pc->summFreq + 6u);
    const uint32_t sf = s0 + pc->summFreq;
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf) + (cf >= 4 * sf);
      pc->summFreq = static_cast<uint16_t>(pc->summFreq + 3);
    } else {
      cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
      pc->summFreq = static_cast<uint16_t>(pc->summFreq + cf);
    }
    p = Stats(pc) + ns1;
    p->SetSuccessor(successor);
    p->symbol = fs.symbol;
    p->freq = static_cast<uint8_t>(cf);
    pc->numStats = static_cast<uint16_t>(++ns1);
  }
  maxContext_ = minContext_ = Ctx(fs.Successor());
  return;

RESTART_MODEL:
  RestartModel();
  escCount_ = 0;
}

void TKMRPPMModel::Rescale(TKMRPPMContext* c) {
  TKMRPPMState* stats = Stats(c);
  TKMRPPMState* p = foundState_;
  const int oldNS = c->numStats;
  for (; p != stats; --p) std::swap(p[0], p[-1]);
  stats->freq = static_cast<uint8_t>(stats->freq + 4);
  c->summFreq = static_cast<uint16_t>(c->summFreq + 4);
  int escFreq = c->summFreq - p->freq;
  const int adder = (orderFall_ != 0);
  p->freq = static_cast<uint8_t>((p->freq + adder) >> 1);
  int summ = p->freq;
  int i = oldNS - 1;
  do {
    escFreq -= (++p)->freq;
    p->freq = static_cast<uint8_t>((p->freq + adder) >> 1);
    summ += p->freq;
    if (p[0].freq > p[-1].freq) {
      TKMRPPMState* p1 = p;
      const TKMRPPMState tmp = *p1;
      do {
        p1[0] = p1[-1];
      } while (--p1 != stats && tmp.freq > p1[-1].freq);
      *p1 = tmp;
    }
  } while (--i);
  if (p->freq == 0) {
    do {
      ++i;
    } while ((--p)->freq == 0);
    escFreq += i;
    c->numStats = static_cast<uint16_t>(c->numStats - i);
    if (c->numStats == 1) {
      TKMRPPMState tmp = *stats;
      do {
        tmp.freq = static_cast<uint8_t>(tmp.freq - (tmp.freq >> 1));
        escFreq >>= 1;
      } while (escFreq > 1);
      alloc_.FreeUnits(stats, (oldNS + 1) >> 1);
      *(foundState_ = c->OneState()) = tmp;
      return;
    }
  }
  escFreq -= escFreq >> 1;
  c->summFreq = static_cast<uint16_t>(summ + escFreq);
  const int n0 = (oldNS + 1) >> 1, n1 = (c->numStats + 1) >> 1;
  if (n0 != n1) c->SetStats(Off(alloc_.ShrinkUnits(stats, n0, n1)));
  foundState_ = Stats(c);
}

void TKMRPPMModel::Update1(TKMRPPMContext* c, TKMRPPMState* p) {
  (foundState_ = p)->freq = static_cast<uint8_t>(p->freq + 4);
  c->summFreq = static_cast<uint16_t>(c->summFreq + 4);
  if (p[0].freq > p[-1].freq) {
    std::swap(p[0], p[-1]);
    foundState_ = --p;
    if (p->freq > kMaxFreq) Rescale(c);
  }
}

void TKMRPPMModel::Update2(TKMRPPMContext* c, TKMRPPMState* p) {
  (foundState_ = p)->freq = static_cast<uint8_t>(p->freq + 4);
  c->summFreq = static_cast<uint16_t>(c->summFreq + 4);
  if (p->freq > kMaxFreq) Rescale(c);
  ++escCount_;
  runLength_ = initRL_;
}

uint16_t& TKMRPPMModel::BinSumm(TKMRPPMContext* c) {
  TKMRPPMState* rs = c->OneState();
  static const int flagMode = Knob("KMRPPM_FLAG", 0);
  int flag = 0;
  if (flagMode == 1) flag = (runLength_ >> 29) & 4;
  if (flagMode == 2) flag = foundState_->symbol >= 0x40 ? 4 : 0;
  if (flagMode == 3) flag = rs->symbol >= 0x40 ? 4 : 0;
  if (flagMode == 4) flag = (runLength_ >> 28) & 8;
  if (flagMode == 5) flag = foundState_->symbol >= 0x40 ? 8 : 0;
  if (traceOn > 1) { fprintf(stderr, "  binrow"); for (int k = 0; k < 16; ++k) fprintf(stderr, " %d", binSumm_[rs->freq - 1][k]); fprintf(stderr, "\n"); }
  if (traceOn) fprintf(stderr, "  bin sym=%d freq=%d ps=%d sufns=%d col=%d bs=%d\n", rs->symbol, rs->freq, prevSuccess_, Suffix(c)->numStats, prevSuccess_ + ns2BSIndx_[Suffix(c)->numStats - 1] + flag, binSumm_[rs->freq - 1][prevSuccess_ + ns2BSIndx_[Suffix(c)->numStats - 1] + flag]);
  return binSumm_[rs->freq - 1][prevSuccess_ + ns2BSIndx_[Suffix(c)->numStats - 1] + flag];
}

uint32_t TKMRPPMModel::SeeHiCnt(TKMRPPMContext* c) {
  uint32_t h = 0; TKMRPPMState* p = Stats(c);
  for (int i = 0; i < c->numStats; ++i) if (charMask_[p[i].symbol] != escCount_) h += p[i].freq;
  return h;
}

TKMRPPMModel::See* TKMRPPMModel::MakeEscFreq2(TKMRPPMContext* c, int diff) {
  See* psee2c;
  if (c->numStats != 256) {
    psee2c = see2Cont_[ns2Indx_[diff - 1]] + (diff < Suffix(c)->numStats - c->numStats) +
             2 * (c->summFreq < 11 * c->numStats) + 4 * (numMasked_ > diff);
    if (traceOn) { fprintf(stderr, "  seehicnt %u syms", SeeHiCnt(c)); TKMRPPMState* q = Stats(c); for (int k = 0; k < c->numStats; ++k) if (charMask_[q[k].symbol] != escCount_) fprintf(stderr, " %d", q[k].symbol); fprintf(stderr, "\n"); }
    if (traceOn > 1) { int colx = int(psee2c - see2Cont_[ns2Indx_[diff - 1]]); fprintf(stderr, "  seerows"); for (int r = 0; r < 43; ++r) fprintf(stderr, " %u", see2Cont_[r][colx].PeekMean()); fprintf(stderr, "\n"); fprintf(stderr, "  seeall"); for (int r = 0; r < 43; ++r) for (int k = 0; k < 8; ++k) fprintf(stderr, " %u", see2Cont_[r][k].PeekMean()); fprintf(stderr, "\n"); }
    subRange_.scale = psee2c->GetMean();
    if (traceOn) fprintf(stderr, "  see ns=%d masked=%d diff=%d sufns=%d summ=%d row=%d col=%d mean=%u\n", c->numStats, numMasked_, diff, Suffix(c)->numStats, c->summFreq, ns2Indx_[diff-1], int(psee2c - see2Cont_[ns2Indx_[diff - 1]]), subRange_.scale);
  } else {
    psee2c = &dummySee2Cont_;
    subRange_.scale = 1;
  }
  return psee2c;
}

void TKMRPPMModel::BinSuccess(TKMRPPMState* rs, uint16_t& bs) {
  foundState_ = rs;
  rs->freq = static_cast<uint8_t>(rs->freq + (rs->freq < 128));
  bs = static_cast<uint16_t>(bs + kInterval - GetMean(bs));
  prevSuccess_ = 1;
  ++runLength_;
}

void TKMRPPMModel::BinEscape(TKMRPPMState* rs, uint16_t& bs) {
  bs = static_cast<uint16_t>(bs - GetMean(bs));
  initEsc_ = kExpEscape[bs >> 10];
  numMasked_ = 1;
  charMask_[rs->symbol] = escCount_;
  prevSuccess_ = 0;
  foundState_ = nullptr;
}

void TKMRPPMModel::MaskAll(TKMRPPMContext* c) {
  TKMRPPMState* p = Stats(c);
  numMasked_ = c->numStats;
  foundState_ = nullptr;
  for (int i = 0; i < c->numStats; ++i) charMask_[p[i].symbol] = escCount_;
}

void TKMRPPMModel::AfterSymbol() {
  if (orderFall_ == 0 && foundState_->Successor() > TextOffset()) {
    minContext_ = maxContext_ = Ctx(foundState_->Successor());
  } else {
    UpdateModel();
    if (escCount_ == 0) ClearMask();
  }
}

// ---- Encoding ----

void TKMRPPMModel::EncodeBinSymbol(TKMRPPMContext* c, int symbol) {
  TKMRPPMState* rs = c->OneState();
  uint16_t& bs = BinSumm(c);
  if (rs->symbol == symbol) {
    subRange_.lowCount = 0;
    subRange_.highCount = bs;
    BinSuccess(rs, bs);
  } else {
    subRange_.lowCount = bs;
    subRange_.highCount = kBinScale;
    BinEscape(rs, bs);
  }
}

void TKMRPPMModel::EncodeSymbol1(TKMRPPMContext* c, int symbol) {
  subRange_.scale = c->summFreq;
  TKMRPPMState* p = Stats(c);
  if (p->symbol == symbol) {
    subRange_.highCount = p->freq;
    prevSuccess_ = (2 * subRange_.highCount > subRange_.scale);
    runLength_ += prevSuccess_;
    (foundState_ = p)->freq = static_cast<uint8_t>(p->freq + 4);
    c->summFreq = static_cast<uint16_t>(c->summFreq + 4);
    if (p->freq > kMaxFreq) Rescale(c);
    subRange_.lowCount = 0;
    return;
  }
  prevSuccess_ = 0;
  uint32_t loCnt = p->freq;
  int i = c->numStats - 1;
  while ((++p)->symbol != symbol) {
    loCnt += p->freq;
    if (--i == 0) {
      subRange_.lowCount = loCnt;
      subRange_.highCount = subRange_.scale;
      MaskAll(c);
      return;
    }
  }
  subRange_.highCount = (subRange_.lowCount = loCnt) + p->freq;
  Update1(c, p);
}

void TKMRPPMModel::EncodeSymbol2(TKMRPPMContext* c, int symbol) {
  int i = c->numStats - numMasked_;
  See* psee2c = MakeEscFreq2(c, i);
  TKMRPPMState* p = Stats(c) - 1;
  uint32_t hiCnt = 0;
  do {
    do {
      ++p;
    } while (charMask_[p->symbol] == escCount_);
    hiCnt += p->freq;
    if (p->symbol == symbol) {
      subRange_.lowCount = (subRange_.highCount = hiCnt) - p->freq;
      if (--i) {
        TKMRPPMState* p1 = p;
        do {
          do {
            ++p1;
          } while (charMask_[p1->symbol] == escCount_);
          hiCnt += p1->freq;
        } while (--i);
      }
      subRange_.scale += hiCnt;
      psee2c->Update();
      Update2(c, p);
      return;
    }
    charMask_[p->symbol] = escCount_;
  } while (--i);
  subRange_.highCount = (subRange_.scale += (subRange_.lowCount = hiCnt));
  psee2c->summ = static_cast<uint16_t>(psee2c->summ + subRange_.scale);
  numMasked_ = c->numStats;
}

bool TKMRPPMModel::EncodeSymbol(TKMRPPMRangeEncoder& rc, int c) {
  TKMRPPMContext* mc = minContext_;
  static long probeAt = Knob("KMRPPM_PROBE_AT", -1);
  static int probeX = Knob("KMRPPM_PROBE_X", 0);
  static bool probed = false;
  if (probed) return false;
  if (symIndex == probeAt) {
    rc.Encode(probeX, probeX + 1, 65536);
    rc.Normalize();
    probed = true;
    return false;
  }
  if (traceOn) fprintf(stderr, "#%ld sym=%d of=%d rl=%d ns=%d sf=%d\n", symIndex, c, orderFall_, runLength_, mc->numStats, mc->numStats != 1 ? mc->summFreq : 0);
  symIndex++;
  if (mc->numStats != 1) {
    EncodeSymbol1(mc, c);
    rc.Encode(subRange_.lowCount, subRange_.highCount, subRange_.scale);
  } else {
    EncodeBinSymbol(mc, c);
    rc.EncodeShift(subRange_.lowCount, subRange_.highCount, kTotBits);
  }
  while (foundState_ == nullptr) {
    rc.Normalize();
    do {
      ++orderFall_;
      mc = Suffix(mc);
      if (mc == nullptr) return false;
    } while (mc->numStats == numMasked_);
    minContext_ = mc;
    EncodeSymbol2(mc, c);
    rc.Encode(subRange_.lowCount, subRange_.highCount, subRange_.scale);
  }
  AfterSymbol();
  rc.Normalize();
  return true;
}

// ---- Decoding ----

void TKMRPPMModel::DecodeBinSymbol(TKMRPPMContext* c, TKMRPPMRangeDecoder& rc) {
  TKMRPPMState* rs = c->OneState();
  uint16_t& bs = BinSumm(c);
  if (rc.GetCurrentShiftCount(kTotBits) < bs) {
    rc.RemoveSubrange(0, bs);
    BinSuccess(rs, bs);
  } else {
    rc.RemoveSubrange(bs, kBinScale);
    BinEscape(rs, bs);
  }
}

void TKMRPPMModel::DecodeSymbol1(TKMRPPMContext* c, TKMRPPMRangeDecoder& rc) {
  subRange_.scale = c->summFreq;
  TKMRPPMState* p = Stats(c);
  const uint32_t count = rc.GetCurrentCount(subRange_.scale);
  uint32_t hiCnt = p->freq;
  if (count < hiCnt) {
    rc.RemoveSubrange(0, hiCnt);
    prevSuccess_ = (2 * hiCnt > subRange_.scale);
    runLength_ += prevSuccess_;
    (foundState_ = p)->freq = static_cast<uint8_t>(hiCnt + 4);
    c->summFreq = static_cast<uint16_t>(c->summFreq + 4);
    if (hiCnt + 4 > kMaxFreq) Rescale(c);
    return;
  }
  prevSuccess_ = 0;
  int i = c->numStats - 1;
  while ((hiCnt += (++p)->freq) <= count) {
    if (--i == 0) {
      rc.RemoveSubrange(hiCnt, subRange_.scale);
      MaskAll(c);
      return;
    }
  }
  rc.RemoveSubrange(hiCnt - p->freq, hiCnt);
  Update1(c, p);
}

void TKMRPPMModel::DecodeSymbol2(TKMRPPMContext* c, TKMRPPMRangeDecoder& rc) {
  const int n = c->numStats - numMasked_;
  See* psee2c = MakeEscFreq2(c, n);
  TKMRPPMState* ps[256];
  TKMRPPMState* p = Stats(c) - 1;
  uint32_t hiCnt = 0;
  for (int i = 0; i < n; ++i) {
    do {
      ++p;
    } while (charMask_[p->symbol] == escCount_);
    hiCnt += p->freq;
    ps[i] = p;
  }
  subRange_.scale += hiCnt;
  const uint32_t count = rc.GetCurrentCount(subRange_.scale);
  if (count < hiCnt) {
    int i = 0;
    hiCnt = ps[0]->freq;
    while (hiCnt <= count) hiCnt += ps[++i]->freq;
    p = ps[i];
    rc.RemoveSubrange(hiCnt - p->freq, hiCnt);
    psee2c->Update();
    Update2(c, p);
  } else {
    rc.RemoveSubrange(hiCnt, subRange_.scale);
    for (int i = 0; i < n; ++i) charMask_[ps[i]->symbol] = escCount_;
    psee2c->summ = static_cast<uint16_t>(psee2c->summ + subRange_.scale);
    numMasked_ = c->numStats;
  }
}

int TKMRPPMModel::DecodeSymbol(TKMRPPMRangeDecoder& rc) {
  TKMRPPMContext* mc = minContext_;
  if (mc->numStats != 1)
    DecodeSymbol1(mc, rc);
  else
    DecodeBinSymbol(mc, rc);
  while (foundState_ == nullptr) {
    rc.Normalize();
    do {
      ++orderFall_;
      mc = Suffix(mc);
      if (mc == nullptr) return -1;
    } while (mc->numStats == numMasked_);
    minContext_ = mc;
    DecodeSymbol2(mc, rc);
  }
  const int symbol = foundState_->symbol;
  AfterSymbol();
  rc.Normalize();
  return symbol;
}
