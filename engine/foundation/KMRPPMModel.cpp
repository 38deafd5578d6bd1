/*
 * Predicts each byte from the bytes before it and hands a range coder the matching interval.
 * Coding starts in minContext_: a symbol found there sets foundState_ and an interval in
 * subRange_, while a missing one leaves foundState_ null, masks the symbols tried and moves to a
 * shorter suffix. AfterSymbol then steps to the successor if it is built, or else runs
 * UpdateModel. Start has to succeed before the first symbol. Encoding and decoding must change the
 * model identically and in the same order, since only the intervals reach the stream and any
 * difference garbles everything after it.
 */
#include "engine/foundation/KMRPPMModel.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace {

// Binary contexts use fixed point probabilities of kTotBits = 14 bits, so 16384 stands for
// certainty, and each adaptation step covers about 1/128 of the remaining distance.
constexpr int kIntBits = 7;
constexpr int kPeriodBits = 7;
constexpr int kTotBits = kIntBits + kPeriodBits;
constexpr uint32_t kInterval = 1u << kIntBits;
constexpr uint32_t kBinScale = 1u << kTotBits;
constexpr uint32_t kMaxFreq = 124;
constexpr int64_t kHistoryStep = int64_t{1} << 20;

constexpr uint16_t kInitBinEsc[16] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x5FFB, 0x5545, 0x63D1, 0x5D9D,
                                      0x64A1, 0x5ABC, 0x6632, 0x6051, 0x68F6, 0x549B, 0x6BCA, 0x3AB0};
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// Adds 32, a quarter of the 128 divisor, so the result rounds up only from a remainder of 96. This
// keeps the binary estimates off both ends of the scale, as BinSuccess relies on.
inline uint32_t GetMean(uint32_t summ) { return (summ + (1u << (kPeriodBits - 2))) >> kPeriodBits; }

// The sums are cut to the width of the field, so arithmetic wraps the same way when encoding and
// when decoding.
inline uint8_t AddFreq(uint8_t f, uint32_t d) { return static_cast<uint8_t>(f + d); }
inline uint16_t AddSumm(uint16_t s, uint32_t d) { return static_cast<uint16_t>(s + d); }

}  // namespace

// ---- SEE contexts ----

void TKMRPPMModel::See::Init(int initVal) {
  // The sum starts at shift 3, so the first mean taken is exactly initVal, and the low shift lets
  // a fresh cell adapt quickly.
  shift = kPeriodBits - 4;
  summ = static_cast<uint16_t>(initVal << shift);
  count = 3;
}

// Taking the mean also removes it from the sum. A success therefore lowers the estimate by itself,
// while an escape adds the coded scale back. With a sum of 80 at shift 3 the mean is 10 and 70
// remains; an escape with scale 16 gives 86, a success leaves the next mean at 8. At least 1 is
// returned, so that an escape always has a non-empty interval.
uint32_t TKMRPPMModel::See::GetMean() {
  const uint32_t whole = summ >> shift;
  summ = static_cast<uint16_t>(summ - whole);
  const uint32_t r = whole & 0x3FF;
  return r + (r == 0);
}

void TKMRPPMModel::See::Update() {
  // Doubling the sum while raising the shift keeps the mean but slows adaptation. The periods are
  // 3, 24, 48 and 96 successes; at shift 7 the cell stops changing speed.
  if (shift < kPeriodBits && --count == 0) {
    summ = static_cast<uint16_t>(summ + summ);
    count = static_cast<uint8_t>(3 << shift++);
  }
}

// ---- Model start and restart ----

bool TKMRPPMModel::Start(int maxOrder, int64_t symbols) {
  // Every update writes at most one symbol and a context built reads one position beyond.
  if (symbols + 4 > INT32_MAX - kHistoryStep) return false;
  // Rounded up, so that compressing and then decompressing the same data keep the arrays.
  const int64_t need = (symbols + 4 + kHistoryStep - 1) / kHistoryStep * kHistoryStep;
  // The old arrays go before the new ones are requested, so both are never held together. The
  // capacity stays 0 until all three exist, which makes a later Start allocate again after a
  // failure.
  if (static_cast<uint32_t>(need) > historyCapacity_) {
    history_.reset();
    pending_.reset();
    spare_.reset();
    historyCapacity_ = 0;
    history_.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(need), 1)));
    pending_.reset(static_cast<uint8_t*>(std::calloc(SpentBytes(static_cast<uint32_t>(need)), 1)));
    // At most one unit is spent per update; the pages are touched only as the stack grows.
    spare_.reset(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(need) * sizeof(uint32_t))));
    if (history_ == nullptr || pending_ == nullptr || spare_ == nullptr) return false;
    historyCapacity_ = static_cast<uint32_t>(need);
  } else {
    // What a former call wrote must not show through.
    const size_t used = std::min(highWater_ + 2, historyCapacity_);
    std::memset(history_.get(), 0, used);
    std::memset(pending_.get(), 0, SpentBytes(static_cast<uint32_t>(used)));
  }
  highWater_ = epochHigh_ = 0;
  // Positions start above the offsets of the block, so one comparison in IsPending tells a
  // position from a built context.
  historyBase_ = alloc_.Size() + 2 * TKMRPPMSubAllocator::kUnitSize;
  maxOrder_ = maxOrder;
  // Both tables are indexed by a count less one. For example, 21 unmasked symbols give i = 20 and
  // row 8 + 8 / 4 = 10; the largest index, 255, gives row 42, the last of the SEE table. The
  // binary classes are doubled to leave the low bit free for prevSuccess_.
  for (int i = 0; i < 256; ++i) {
    ns2BSIndx_[i] = static_cast<uint8_t>(2 * (i < 6 ? i : i < 50 ? 6 : 7));
    ns2Indx_[i] = static_cast<uint8_t>(i < 4    ? i
                                       : i < 12 ? 4 + (i - 4) / 2
                                       : i < 44 ? 8 + (i - 12) / 4
                                                : 16 + (i - 44) / 8);
  }
  // Starting at the final shift keeps Update from touching this cell. Its sum may grow on escapes
  // but is not read, because MakeEscFreq2 sets the scale to 1 itself.
  dummySee2Cont_.shift = kPeriodBits;
  dummySee2Cont_.summ = 0;
  dummySee2Cont_.count = 0;
  RestartModel();
  // RestartModel has just counted the initial build, which is not a restart.
  restarts_ = 0;
  return true;
}

bool TKMRPPMModel::SpendUnit(uint32_t position) {
  uint32_t unit;
  // The unit is taken now, though the context may never be built, so that memory runs out at the
  // same symbol in both directions.
  if (!alloc_.HoldUnit(unit)) return false;
  Spare()[spareCount_++] = unit;
  MarkSpent(position);
  return true;
}


void TKMRPPMModel::RestartModel() {
  ++restarts_;
  std::memset(charMask_, 0xFF, sizeof(charMask_));
  maskedCount_ = 0;
  alloc_.Init();
  // Positions begin again at 0 and the stack of units is emptied. A bit left over would make
  // CreateSuccessors take a unit from an empty stack.
  std::memset(pending_.get(), 0, SpentBytes(std::min(epochHigh_ + 2, historyCapacity_)));
  epochHigh_ = 0;
  pos_ = 0;
  spareCount_ = 0;
  auto* root = static_cast<TKMRPPMContext*>(alloc_.AllocContext());
  root->SetSuffix(0);
  root->numStats = 256;
  // 256 states of frequency 1 plus 1 for the escape.
  root->summFreq = 257;
  // Two 6-byte states fill a 12-byte unit, so 256 states need 128 units.
  auto* s = static_cast<TKMRPPMState*>(alloc_.AllocUnits(256 / 2));
  root->SetStats(Off(s));
  for (int i = 0; i < 256; ++i) {
    s[i].symbol = static_cast<uint8_t>(i);
    s[i].freq = 1;
    s[i].SetSuccessor(0);
  }
  foundState_ = s;
  maxContext_ = root;
  // The chain of binary contexts of byte 0 up to order MaxOrder - 1; the last one's state points
  // at the start of the history, with a unit spent on it.
  TKMRPPMState* state = s;
  for (int order = 1; order < maxOrder_; ++order) {
    auto* c = static_cast<TKMRPPMContext*>(alloc_.AllocContext());
    c->numStats = 1;
    c->SetSuffix(Off(maxContext_));
    state->SetSuccessor(Off(c));
    maxContext_ = c;
    state = c->OneState();
    state->symbol = 0;
    state->freq = 1;
    // The 0 is only a placeholder that the next turn replaces with the context it allocates.
    state->SetSuccessor(order + 1 < maxOrder_ ? 0 : HistoryOffset());
  }
  SpendUnit(0);
  minContext_ = maxContext_;
  // The deepest context of the chain has order MaxOrder - 1, one short of the highest.
  orderFall_ = 1;
  prevSuccess_ = 0;
  // The more often the symbol was seen, the nearer the start value is to certainty. For i = 0 and
  // k = 0 it is 16384 - 15581 / 2 = 8594, a chance of about 52 percent.
  for (int i = 0; i < 128; ++i)
    for (int k = 0; k < 16; ++k) binSumm_[i][k] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
  for (int i = 0; i < 43; ++i)
    for (int k = 0; k < 8; ++k) see2Cont_[i][k].Init(4 * i + 10);
}

TKMRPPMState* TKMRPPMModel::FindState(TKMRPPMContext* c, uint8_t symbol) {
  // The symbol is not compared here, so for a binary context the caller must already know that it
  // is the one present.
  if (c->numStats == 1) return c->OneState();
  TKMRPPMState* p = Stats(c);
  TKMRPPMState* const end = p + c->numStats;
  // Four states a step: the order-0 context's 256 states are searched on most updates.
  for (; end - p >= 4; p += 4) {
    if (p[0].symbol == symbol) return p;
    if (p[1].symbol == symbol) return p + 1;
    if (p[2].symbol == symbol) return p + 2;
    if (p[3].symbol == symbol) return p + 3;
  }
  for (; p != end; ++p)
    if (p->symbol == symbol) return p;
  return nullptr;
}

// ---- Model update ----

TKMRPPMContext* TKMRPPMModel::CreateSuccessors(bool skip, TKMRPPMState* p1, bool highest) {
  // Walks down the suffixes and collects the states that still point at the found state's
  // position. The walk ends at the first suffix state with a built successor, which becomes the
  // suffix of the new chain, or at the order-0 context. The new contexts are then built from the
  // shortest to the longest. A null result leaves a partial chain behind, so the caller has to
  // restart the model.
  TKMRPPMContext* pc = minContext_;
  const uint32_t upBranch = foundState_->Successor();
  const uint8_t fsSymbol = foundState_->symbol;
  TKMRPPMState* ps[kMaxOrder];
  int n = 0;
  if (!skip) ps[n++] = foundState_;
  if (skip || pc->Suffix() != 0) {
    // p1 is the suffix state UpdateModel has already found, which saves searching for it again;
    // null means it must be looked up.
    TKMRPPMState* p = p1;
    if (p != nullptr) pc = Suffix(pc);
    for (;;) {
      if (p == nullptr) {
        pc = Suffix(pc);
        p = FindState(pc, fsSymbol);
        if (p == nullptr) return nullptr;
      }
      if (p->Successor() != upBranch) {
        // Only a corrupt stream leads to a suffix state without a built successor here.
        if (p->Successor() == 0 || IsPending(p->Successor())) return nullptr;
        pc = Ctx(p->Successor());
        break;
      }
      if (n == kMaxOrder) return nullptr;
      ps[n++] = p;
      p = nullptr;
      if (pc->Suffix() == 0) break;
    }
  }
  // Reached only with skip, when the nearest suffix already has a built successor: that context
  // serves the found state as well.
  if (n == 0) return pc;
  const uint32_t upPos = upBranch - historyBase_;
  if (upPos + 1 >= historyCapacity_) return nullptr;
  TKMRPPMState up;
  up.symbol = history_.get()[upPos];
  // The new context holds the symbol at the position, and what follows that symbol is the next
  // position.
  up.SetSuccessor(upBranch + 1);
  if (pc->numStats != 1) {
    TKMRPPMState* p = FindState(pc, up.symbol);
    if (p == nullptr) return nullptr;
    // The start frequency is inherited from the same symbol in the shorter context: cf is its
    // weight, s0 that of the other symbols and the escape. With cf = 3 and s0 = 12, 6 <= 12 and 15
    // > 12 give 2; with cf = 10 and s0 = 8, 43 / 16 = 2 gives 3.
    const uint32_t cf = p->freq - 1u;
    const uint32_t s0 = pc->summFreq - pc->numStats - cf;
    up.freq = static_cast<uint8_t>(1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
  } else {
    up.freq = pc->OneState()->freq;
  }
  // The context built at the highest order goes into the unit spent on the position, if unused.
  const bool ownUnit = highest && Spent(upPos);
  do {
    TKMRPPMContext* c;
    if (n == 1 && ownUnit) {
      c = static_cast<TKMRPPMContext*>(alloc_.UseHeldUnit(Spare()[--spareCount_]));
      // Clearing the bit together with the pop keeps the set bits matched to unused units, so a
      // position's unit is used once.
      ClearSpent(upPos);
    } else {
      c = static_cast<TKMRPPMContext*>(alloc_.AllocContext());
      if (c == nullptr) return nullptr;
    }
    c->numStats = 1;
    *c->OneState() = up;
    // Each context becomes the suffix of the next longer one, which is why the chain is built from
    // the end of ps.
    c->SetSuffix(Off(pc));
    ps[--n]->SetSuccessor(Off(c));
    pc = c;
  } while (n != 0);
  return pc;
}

// Teaches the model the symbol just coded: raises its state in the suffix, records it in the
// history, adds it to every context that was escaped from, and moves to the next context. fs is a
// copy, so its successor can be redirected without changing the stored state.
void TKMRPPMModel::UpdateModel() {
  TKMRPPMState fs = *foundState_;
  TKMRPPMState* p = nullptr;
  TKMRPPMContext* pc;
  uint32_t successor, ns, s0;
  // The found state's successor when it is not built yet and the model does not move to the
  // highest order: built after the states are added, as when the coder comes to it.
  TKMRPPMState* buildFrom = nullptr;

  if (fs.freq < kMaxFreq / 4 && (pc = Suffix(minContext_)) != nullptr) {
    TKMRPPMState* q = FindState(pc, fs.symbol);
    if (q == nullptr) goto RESTART_MODEL;
    // At the highest order only a suffix state that shares the found state's successor learns.
    if (orderFall_ != 0 || q->Successor() == fs.Successor()) {
      p = q;
      if (pc->numStats != 1) {
        // Moving up one place keeps frequent symbols near the front. p has to follow its state,
        // since CreateSuccessors may store a successor through it.
        if (p != Stats(pc) && p[0].freq >= p[-1].freq) {
          std::swap(p[0], p[-1]);
          --p;
        }
        if (p->freq < kMaxFreq - 16) {
          p->freq = AddFreq(p->freq, 2);
          pc->summFreq = AddSumm(pc->summFreq, 2);
        }
      } else {
        p->freq = AddFreq(p->freq, p->freq < 32);
      }
    }
  }
  // Nothing was escaped from, so no context gains a symbol and the history does not advance; only
  // the missing successor is built.
  if (orderFall_ == 0) {
    TKMRPPMContext* c = CreateSuccessors(true, p, true);
    if (c == nullptr) goto RESTART_MODEL;
    minContext_ = maxContext_ = c;
    foundState_->SetSuccessor(Off(c));
    return;
  }
  if (pos_ + 2 >= historyCapacity_) goto RESTART_MODEL;  // never with the codec's sizes
  history_.get()[pos_++] = fs.symbol;
  // A position can be handed out again after line-end bookkeeping gives it back, so a bit from its
  // earlier use must go.
  ClearSpent(pos_);
  if (pos_ > epochHigh_) {
    epochHigh_ = pos_;
    highWater_ = std::max(highWater_, pos_);
  }
  // The position after the symbol just written: a context built there takes the following symbol
  // as its first state.
  successor = HistoryOffset();
  if (fs.Successor() != 0) {
    if (--orderFall_ == 0) {
      if (IsPending(fs.Successor())) {
        TKMRPPMContext* c = CreateSuccessors(false, p, true);
        if (c == nullptr) goto RESTART_MODEL;
        fs.SetSuccessor(Off(c));
      }
      successor = fs.Successor();
      // When contexts are about to gain the symbol, their new states point at the built context
      // instead of the history, and the position just written is given back.
      pos_ -= (maxContext_ != minContext_);
    } else {
      if (IsPending(fs.Successor())) buildFrom = p;
      if (!SpendUnit(pos_)) goto RESTART_MODEL;
    }
  } else {
    if (!SpendUnit(pos_)) goto RESTART_MODEL;
    // The symbol had no successor at all: its state gets the new position and coding goes on in
    // the present context.
    foundState_->SetSuccessor(successor);
    fs.SetSuccessor(Off(minContext_));
  }
  ns = minContext_->numStats;
  // The weight of the other symbols and the escape. For a binary minContext_ the value means
  // nothing, because the state overlays summFreq, but the loop that uses it runs only after an
  // escape, which ends in a context of at least two symbols.
  s0 = minContext_->summFreq - ns - (fs.freq - 1u);
  for (pc = maxContext_; pc != minContext_; pc = Suffix(pc)) {
    uint32_t ns1 = pc->numStats;
    if (ns1 != 1) {
      // An even count means the last unit is full, so one more is needed for the new state.
      if ((ns1 & 1) == 0) {
        void* st = alloc_.ExpandUnits(Stats(pc), static_cast<int>(ns1 >> 1));
        if (st == nullptr) goto RESTART_MODEL;
        pc->SetStats(Off(st));
      }
      // Raises the escape weight of a context much smaller than the one where the symbol was
      // found. With ns1 = 4, ns = 20 and summFreq = 30 both conditions hold and 3 is added.
      pc->summFreq = AddSumm(pc->summFreq, (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (pc->summFreq <= 8 * ns1)));
    } else {
      p = static_cast<TKMRPPMState*>(alloc_.AllocUnits(1));
      if (p == nullptr) goto RESTART_MODEL;
      *p = *pc->OneState();
      // The single state lies over summFreq and stats, so it must be copied out before either is
      // written.
      pc->SetStats(Off(p));
      p->freq = p->freq < kMaxFreq / 4 - 1 ? AddFreq(p->freq, p->freq) : static_cast<uint8_t>(kMaxFreq - 4);
      pc->summFreq = static_cast<uint16_t>(p->freq + initEsc_ + (ns > 3));
    }
    // The new state's frequency follows the symbol's share in minContext_. With fs.freq = 5,
    // summFreq = 10 and s0 = 20, cf = 160 and sf = 30: 160 is below 180 but at least 120, so the
    // frequency is 3 and summFreq becomes 13. Larger shares give 4 to 7.
    uint32_t cf = 2 * fs.freq * (pc->summFreq + 6u);
    const uint32_t sf = s0 + pc->summFreq;
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf) + (cf >= 4 * sf);
      pc->summFreq = AddSumm(pc->summFreq, 3);
    } else {
      cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
      pc->summFreq = AddSumm(pc->summFreq, cf);
    }
    p = Stats(pc) + ns1;
    p->SetSuccessor(successor);
    p->symbol = fs.symbol;
    p->freq = static_cast<uint8_t>(cf);
    pc->numStats = static_cast<uint16_t>(++ns1);
  }
  if (IsPending(fs.Successor())) {
    // The contexts above minContext_ changed, the found state and its suffixes did not.
    TKMRPPMContext* c = CreateSuccessors(false, buildFrom, false);
    if (c == nullptr) goto RESTART_MODEL;
    fs.SetSuccessor(Off(c));
  }
  maxContext_ = minContext_ = Ctx(fs.Successor());
  return;

RESTART_MODEL:
  // The symbol is already coded, so dropping the model, even half updated, costs only compression.
  RestartModel();
}

// Halves the frequencies of c, keeps them sorted and leaves foundState_ on the same symbol at the
// front. At the highest order halving rounds down, so states of frequency 1 fall to 0 and are
// dropped; after an escape it rounds up and none is lost.
void TKMRPPMModel::Rescale(TKMRPPMContext* c) {
  TKMRPPMState* stats = Stats(c);
  TKMRPPMState* p = foundState_;
  const int oldNS = c->numStats;
  // The found state moves to the front.
  for (; p != stats; --p) std::swap(p[0], p[-1]);
  stats->freq = AddFreq(stats->freq, 4);
  c->summFreq = AddSumm(c->summFreq, 4);
  // The old frequencies are subtracted one by one, so what is left in the end is the escape's
  // share of the old sum.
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
  // Sorting has put the zeros last. Each dropped symbol adds 1 to the escape weight.
  if (p->freq == 0) {
    do {
      ++i;
    } while ((--p)->freq == 0);
    escFreq += i;
    c->numStats = static_cast<uint16_t>(c->numStats - i);
    if (c->numStats == 1) {
      // The context becomes binary. Its frequency is halved along with the escape weight: 64 with
      // an escape of 6 goes to 32 and 3, then to 16 and 1. The state is copied first because its
      // units are freed, and their number comes from the old count.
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
  // Halves rounding up, so 5 becomes 3 and 1 stays 1.
  escFreq -= escFreq >> 1;
  c->summFreq = static_cast<uint16_t>(summ + escFreq);
  const int n0 = (oldNS + 1) >> 1, n1 = (c->numStats + 1) >> 1;
  if (n0 != n1) c->SetStats(Off(alloc_.ShrinkUnits(stats, n0, n1)));
  // ShrinkUnits may return another place, so the pointer is taken afresh.
  foundState_ = Stats(c);
}

void TKMRPPMModel::Update1(TKMRPPMContext* c, TKMRPPMState* p) {
  (foundState_ = p)->freq = AddFreq(p->freq, 4);
  c->summFreq = AddSumm(c->summFreq, 4);
  // p is never the first state, which FirstSuccess handles, so p[-1] exists. The limit is checked
  // only after a swap, as otherwise the state before it is at least as frequent.
  if (p[0].freq > p[-1].freq) {
    std::swap(p[0], p[-1]);
    foundState_ = --p;
    if (p->freq > kMaxFreq) Rescale(c);
  }
}

void TKMRPPMModel::Update2(TKMRPPMContext* c, TKMRPPMState* p) {
  (foundState_ = p)->freq = AddFreq(p->freq, 4);
  c->summFreq = AddSumm(c->summFreq, 4);
  if (p->freq > kMaxFreq) Rescale(c);
}

void TKMRPPMModel::FirstSuccess(TKMRPPMContext* c, TKMRPPMState* p) {
  // Compared before the frequency grows: a success counts as predicted only when the symbol held
  // more than half of the scale.
  prevSuccess_ = (2 * uint32_t{p->freq} > subRange_.scale);
  (foundState_ = p)->freq = AddFreq(p->freq, 4);
  c->summFreq = AddSumm(c->summFreq, 4);
  if (p->freq > kMaxFreq) Rescale(c);
}

uint16_t& TKMRPPMModel::BinSumm(TKMRPPMContext* c) {
  TKMRPPMState* rs = c->OneState();
  // The row depends on the frequency, so callers take this reference before BinSuccess changes it.
  return binSumm_[rs->freq - 1][prevSuccess_ + ns2BSIndx_[Suffix(c)->numStats - 1]];
}

TKMRPPMModel::See* TKMRPPMModel::MakeEscFreq2(TKMRPPMContext* c, int diff) {
  if (c->numStats == 256) {
    subRange_.scale = 1;
    return &dummySee2Cont_;
  }
  // Three yes or no properties pick one of 8 columns. With 10 symbols of which 4 are masked, a sum
  // of 90 and a suffix of 20 symbols, diff is 6: row 4, and 1 + 2 + 0 gives column 3.
  See* psee2c = see2Cont_[ns2Indx_[diff - 1]] + (diff < Suffix(c)->numStats - c->numStats) +
                2 * (c->summFreq < 11 * c->numStats) + 4 * (numMasked_ > diff);
  subRange_.scale = psee2c->GetMean();
  return psee2c;
}

void TKMRPPMModel::BinSuccess(TKMRPPMState* rs, uint16_t& bs) {
  foundState_ = rs;
  rs->freq = AddFreq(rs->freq, rs->freq < 128);
  // A success takes 8594 to 8594 + 128 - 67 = 8655, an escape to 8527. The rounding in GetMean
  // stops the value at 16352 above and 95 below, so neither interval becomes empty.
  bs = static_cast<uint16_t>(bs + kInterval - GetMean(bs));
  prevSuccess_ = 1;
}

void TKMRPPMModel::BinEscape(TKMRPPMState* rs, uint16_t& bs) {
  bs = static_cast<uint16_t>(bs - GetMean(bs));
  initEsc_ = kExpEscape[bs >> 10];
  numMasked_ = 1;
  // Masks of the previous symbol are removed only here or in MaskAll, at the first escape, so
  // symbols found at once pay nothing for them.
  UnmaskAll();
  Mask(rs->symbol);
  prevSuccess_ = 0;
  foundState_ = nullptr;
}

void TKMRPPMModel::MaskAll(TKMRPPMContext* c) {
  TKMRPPMState* p = Stats(c);
  numMasked_ = c->numStats;
  foundState_ = nullptr;
  UnmaskAll();
  for (int i = 0; i < c->numStats; ++i) Mask(p[i].symbol);
}

// Moves down to the next suffix that has unmasked symbols; false past the order-0 context.
bool TKMRPPMModel::EscapeToSuffix(TKMRPPMContext*& mc) {
  do {
    // Skipped contexts count as well, since orderFall_ measures the distance from the highest
    // order. A context with as many symbols as are masked offers nothing new, and no escape is
    // coded for it.
    ++orderFall_;
    mc = Suffix(mc);
    if (mc == nullptr) return false;
  } while (mc->numStats == numMasked_);
  minContext_ = mc;
  return true;
}

void TKMRPPMModel::PrefetchSuccessor() const {
  const uint32_t successor = foundState_->Successor();
  // Only a hint to the cache, without effect on the coded bytes; a history position is no address
  // in the block.
  if (successor != 0 && !IsPending(successor)) __builtin_prefetch(alloc_.Pointer(successor));
}

void TKMRPPMModel::AfterSymbol() {
  const uint32_t successor = foundState_->Successor();
  if (orderFall_ == 0 && successor != 0 && !IsPending(successor)) {
    minContext_ = maxContext_ = Ctx(foundState_->Successor());
  } else {
    UpdateModel();
  }
}

// ---- Encoding ----

void TKMRPPMModel::EncodeBinSymbol(TKMRPPMContext* c, int symbol) {
  TKMRPPMState* rs = c->OneState();
  uint16_t& bs = BinSumm(c);
  if (rs->symbol == symbol) {
    subRange_.lowCount = 0;
    // The interval is stored before BinSuccess adapts bs, because the decoder also selects with
    // the old value.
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
    subRange_.lowCount = 0;
    subRange_.highCount = p->freq;
    FirstSuccess(c, p);
    return;
  }
  prevSuccess_ = 0;
  uint32_t loCnt = p->freq;
  int i = c->numStats - 1;
  // For frequencies 5, 3, 2 and a sum of 12, the second symbol gets 5..8 and a missing one the
  // escape interval 10..12. The value -1 matches no state and so always escapes.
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

uint32_t TKMRPPMModel::UnmaskedCounts(const TKMRPPMState* p, const TKMRPPMState* end) const {
  // Counts fit in 16 bits: at most 256 states of at most 255 each. Two sums halve the chain of
  // additions.
  uint32_t a = 0, b = 0;
  for (; end - p >= 2; p += 2) {
    // Adding 0x10000 counts the state in the upper half while its frequency is summed in the
    // lower; a zero mask removes both.
    a += (p[0].freq + 0x10000u) & charMask_[p[0].symbol];
    b += (p[1].freq + 0x10000u) & charMask_[p[1].symbol];
  }
  if (p != end) a += (p->freq + 0x10000u) & charMask_[p->symbol];
  return a + b;
}

// Contexts met after an escape are coded over their first n unmasked states (n = NumStats less
// the symbols masked). As a rule a context has exactly n unmasked states, so the coders sum the
// counts of all unmasked states in one pass without a branch on the mask (a masked state adds
// nothing) and fall back to counting states one by one only when the number differs.

void TKMRPPMModel::EncodeSymbol2(TKMRPPMContext* c, int symbol) {
  const int n = c->numStats - numMasked_;
  See* psee2c = MakeEscFreq2(c, n);
  TKMRPPMState* const stats = Stats(c);
  TKMRPPMState* const end = stats + c->numStats;
  // The symbol is never masked (the masks are the symbols of the contexts it escaped from), so
  // finding it takes a comparison of symbols only.
  TKMRPPMState* p = stats;
  uint32_t before = 0;
  for (; p != end && p->symbol != symbol; ++p) before += (p->freq + 0x10000u) & charMask_[p->symbol];
  TKMRPPMState* found = p;
  uint32_t lowCount = before & 0xFFFF;
  const uint32_t all = before + UnmaskedCounts(p, end);
  uint32_t hiCnt = all & 0xFFFF;
  TKMRPPMState* stop = end;
  // The fast sums hold only when exactly n states are unmasked and the symbol is one of them.
  // Otherwise the slow loop counts just the first n, as the decoder does.
  if ((all >> 16) != static_cast<uint32_t>(n) || (found != end && charMask_[found->symbol] == 0)) {
    found = end;
    hiCnt = 0;
    int seen = 0;
    for (stop = stats; seen < n && stop != end; ++stop) {
      const uint32_t m = charMask_[stop->symbol];
      if (m != 0 && stop->symbol == symbol) {
        found = stop;
        lowCount = hiCnt;
      }
      hiCnt += stop->freq & m;
      seen += static_cast<int>(m & 1);
    }
  }
  if (found != end) {
    subRange_.lowCount = lowCount;
    // Taken before Update2, which raises the frequency and may reorder the states.
    subRange_.highCount = lowCount + found->freq;
    subRange_.scale += hiCnt;
    psee2c->Update();
    Update2(c, found);
    return;
  }
  // Escape: every state counted is masked now (marking a masked one again changes nothing).
  for (p = stats; p != stop; ++p) Mask(p->symbol);
  // MakeEscFreq2 left the escape estimate in scale; adding the counts puts the escape interval
  // above them, from hiCnt to the new scale.
  subRange_.highCount = (subRange_.scale += (subRange_.lowCount = hiCnt));
  psee2c->summ = AddSumm(psee2c->summ, subRange_.scale);
  numMasked_ = c->numStats;
}

bool TKMRPPMModel::EncodeSymbol(TKMRPPMRangeEncoder& rc, int c) {
  TKMRPPMContext* mc = minContext_;
  if (mc->numStats != 1) {
    EncodeSymbol1(mc, c);
    if (foundState_ != nullptr) PrefetchSuccessor();
    rc.Encode(subRange_.lowCount, subRange_.highCount, subRange_.scale);
  } else {
    EncodeBinSymbol(mc, c);
    if (foundState_ != nullptr) PrefetchSuccessor();
    rc.EncodeShift(subRange_.lowCount, subRange_.highCount, kTotBits);
  }
  while (foundState_ == nullptr) {
    rc.Normalize();
    // Leaving the order-0 context means that the end of data has been coded.
    if (!EscapeToSuffix(mc)) return false;
    EncodeSymbol2(mc, c);
    if (foundState_ != nullptr) PrefetchSuccessor();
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
  rc.SetShift(kTotBits);
  if (rc.CountBelow(bs)) {
    // The subrange is removed with the old bs, before BinSuccess changes it.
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
  rc.SetScale(subRange_.scale);
  uint32_t hiCnt = p->freq;
  if (rc.CountBelow(hiCnt)) {
    rc.RemoveSubrange(0, hiCnt);
    FirstSuccess(c, p);
    return;
  }
  const uint32_t count = rc.Count();
  prevSuccess_ = 0;
  int i = c->numStats - 1;
  // The running sum first exceeds count at the decoded symbol; if it does not even at the last
  // state, count lies in the escape interval.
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
  TKMRPPMState* const stats = Stats(c);
  TKMRPPMState* const end = stats + c->numStats;
  // The unmasked counts are summed a group of states at a time, and the running sum kept at the
  // end of every full group: the search for the decoded symbol then skips whole groups.
  constexpr int kGroup = 16;
  uint32_t groupEnd[256 / kGroup];
  int groups = 0;
  uint32_t all = 0;
  TKMRPPMState* g = stats;
  // The strict comparison leaves the last 1 to 16 states out of groupEnd, so 256 states fill 15
  // entries. With group ends 50 and 90, a count of 70 skips one group and resumes at state 16 with
  // 50.
  for (; end - g > kGroup; g += kGroup) {
    all += UnmaskedCounts(g, g + kGroup);
    groupEnd[groups++] = all & 0xFFFF;
  }
  all += UnmaskedCounts(g, end);
  uint32_t hiCnt = all & 0xFFFF;
  TKMRPPMState* stop = end;
  if ((all >> 16) != static_cast<uint32_t>(n)) {
    // The group sums may include states beyond the first n, so they are dropped and the search
    // starts at the first state.
    groups = 0;
    hiCnt = 0;
    int seen = 0;
    for (stop = stats; seen < n && stop != end; ++stop) {
      const uint32_t m = charMask_[stop->symbol];
      hiCnt += stop->freq & m;
      seen += static_cast<int>(m & 1);
    }
  }
  subRange_.scale += hiCnt;
  rc.SetScale(subRange_.scale);
  if (rc.CountBelow(hiCnt)) {
    const uint32_t count = rc.Count();
    int k = 0;
    while (k < groups && groupEnd[k] <= count) ++k;
    TKMRPPMState* p = stats + k * kGroup;
    hiCnt = k == 0 ? 0 : groupEnd[k - 1];
    for (;; ++p) {
      // A masked state adds 0, so the sum cannot pass count on it.
      hiCnt += p->freq & charMask_[p->symbol];
      if (hiCnt > count) break;
    }
    rc.RemoveSubrange(hiCnt - p->freq, hiCnt);
    psee2c->Update();
    Update2(c, p);
  } else {
    rc.RemoveSubrange(hiCnt, subRange_.scale);
    // Escape: every state counted is masked now.
    for (TKMRPPMState* p = stats; p != stop; ++p) Mask(p->symbol);
    psee2c->summ = AddSumm(psee2c->summ, subRange_.scale);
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
    if (!EscapeToSuffix(mc)) return -1;
    DecodeSymbol2(mc, rc);
  }
  PrefetchSuccessor();
  // Read before AfterSymbol, which may restart the model and overwrite the state.
  const int symbol = foundState_->symbol;
  AfterSymbol();
  rc.Normalize();
  return symbol;
}
