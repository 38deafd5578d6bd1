/*
 * Decides row by row whether an operator's current row is new. Take builds the row's key, compares
 * the row with the one before it, and asks the key set only when the two differ. The set is an
 * open-addressing hash table over one byte string of length-prefixed keys; once its memory passes
 * bound_, Spill moves the keys to TKMRSpilledDistinctKeys and later inserts go there. Take changes
 * state on every call, so it must be called once per row.
 */
#include "engine/sql/algebra/KMRDistinctFilter.h"

#include <cstring>

#include "engine/sql/algebra/KMRAO.h"
#include "engine/sql/algebra/KMRSpilledDistinctKeys.h"
#include "engine/storage/temp/KMRTemporaryMemoryBound.h"
#include "engine/values/expressions/KMRExprNodeArithmetic.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"

namespace {

// The high and low halves of a * b folded together: every bit of both words reaches the result.
uint64_t Fold(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

uint64_t HashKey(std::string_view key) {
  const char* p = key.data();
  size_t n = key.size();
  // The length goes into the seed because the tail is zero-padded: "a" and "a" plus a zero byte
  // would otherwise give the same word.
  uint64_t hash = 0x9E3779B97F4A7C15ULL ^ n;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    hash = Fold(hash ^ word, 0xBF58476D1CE4E5B9ULL);
  }
  uint64_t tail = 0;
  std::memcpy(&tail, p, n);
  return Fold(hash ^ tail, 0x94D049BB133111EBULL);
}

// Of whole numbers, dates and times the values are equal exactly when their bytes are.
bool BytesAreValue(TKMRBaseFieldType t) { return (t >= bftShortInt && t <= bftCardinal) || t == bftDate || t == bftTime; }

}  // namespace

TKMRDistinctFilter::TKMRDistinctFilter(int32_t columnCount) {
  for (int32_t i = 0; i < columnCount; ++i) previous_.push_back(std::make_unique<TKMRVariant>());
}

bool TKMRDistinctFilter::RepeatsPrevious(const std::vector<const TKMRVariant*>& row) {
  bool equal = havePrevious_;
  for (size_t i = 0; i < previous_.size() && i < row.size(); ++i) {
    // After the first difference comparing stops but copying goes on: the next call needs this
    // whole row.
    if (equal && row[i]->Compare(*previous_[i], false, false, false) != crEqual) equal = false;
    CopyVariant(*previous_[i], *row[i]);
  }
  havePrevious_ = true;
  return equal;
}

// A number hashes to its low half XOR its high half, so 5 gives 5 and near numbers get near
// hashes; any other key takes the upper half of HashKey.
uint32_t TKMRDistinctKeys::HashOf(std::string_view key) const {
  // One whole number: '\1', its type, its size (4 bytes) and its bytes.
  int32_t size = 0;
  if (numberKeys_ && key.size() >= 6 && key[0] == '\1') std::memcpy(&size, key.data() + 2, sizeof size);
  if (size > 0 && size <= 8 && key.size() == 6 + static_cast<size_t>(size)) {
    uint64_t number = 0;
    std::memcpy(&number, key.data() + 6, static_cast<size_t>(size));
    return static_cast<uint32_t>(number) ^ static_cast<uint32_t>(number >> 32);
  }
  return static_cast<uint32_t>(HashKey(key) >> 32);
}

size_t TKMRDistinctKeys::Home(uint32_t hash) const {
  // By the hash: its first bits_ bits after a multiplication that spreads near numbers apart.
  return byNumber_ ? hash & (slots_.size() - 1) : (hash * 0x9E3779B1u) >> (32 - bits_);
}

std::pair<size_t, bool> TKMRDistinctKeys::Add(std::string_view key) {
  // Keeps a quarter of the slots free, so that probing always meets an empty one: 16 slots take 12
  // keys, and the next call doubles them first. An empty table (4 > 0) gets its first slots here.
  if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
  const uint32_t hash = HashOf(key);
  const auto length = static_cast<uint32_t>(key.size());
  const size_t mask = slots_.size() - 1;
  size_t searched = 0;
  for (size_t at = Home(hash);; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.Id == 0) {
      slot.Offset = bytes_.size();
      slot.Hash = hash;
      // Ids start at 1, as 0 marks a free slot; callers get the id less one.
      slot.Id = static_cast<uint32_t>(++count_);
      bytes_.append(reinterpret_cast<const char*>(&length), sizeof length);
      bytes_.append(key);
      // A number that searched far: numbers crowd, the hashes spread them.
      if (byNumber_ && searched > 32) {
        byNumber_ = false;
        // Rebuild replaces slots_, so slot must not be used after it.
        Rebuild(bits_);
      }
      return {count_ - 1, true};
    }
    ++searched;
    if (slot.Hash != hash) continue;
    const char* stored = bytes_.data() + slot.Offset;
    uint32_t storedLength;
    std::memcpy(&storedLength, stored, sizeof storedLength);
    if (storedLength == length && std::memcmp(stored + sizeof length, key.data(), key.size()) == 0)
      return {slot.Id - 1, false};
  }
}

void TKMRDistinctKeys::Rebuild(int bits) {
  std::vector<Slot> old = std::move(slots_);
  bits_ = bits;
  slots_.assign(size_t{1} << bits_, Slot{});
  const size_t mask = slots_.size() - 1;
  // Keys differ from one another and each slot keeps its hash, so moving them needs no look at the
  // key bytes, whose offsets stay valid.
  for (const Slot& slot : old) {
    if (slot.Id == 0) continue;
    size_t at = Home(slot.Hash);
    while (slots_[at].Id != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

// Most DISTINCT results are small: the table starts small and doubles.
void TKMRDistinctKeys::Grow() { Rebuild(slots_.empty() ? 4 : bits_ + 1); }

void TKMRDistinctKeys::Clear() {
  // Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
  std::string().swap(bytes_);
  std::vector<Slot>().swap(slots_);
  bits_ = 0;
  count_ = 0;
  byNumber_ = numberKeys_;
}

TKMRDistinctRows::TKMRDistinctRows(TKMRAO& op, const std::vector<int32_t>& columns)
    : op_(op),
      columns_(columns),
      rowKey_(op, columns),
      keys_(rowKey_.InPlace() && rowKey_.Count() == 1 && BytesAreValue(rowKey_.TypeOf(0))),
      bound_(static_cast<size_t>(TemporaryItemsInMemory(1))),
      adjacent_(rowKey_.InPlace() ? 0 : static_cast<int32_t>(columns.size())) {
  if (rowKey_.InPlace()) {
    for (size_t i = 0; i < rowKey_.Count(); ++i) {
      const TKMRBaseFieldType t = rowKey_.TypeOf(i);
      otherBytesDiffer_ = otherBytesDiffer_ && BytesAreValue(t);
      sameBytesEqual_ = sameBytesEqual_ && (BytesAreValue(t) || IsStringBaseType(t) || t == bftLogical);
    }
    return;
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    values_.push_back(std::make_unique<TKMRVariant>());
    pointers_.push_back(values_.back().get());
  }
}

TKMRDistinctRows::~TKMRDistinctRows() = default;

bool TKMRDistinctRows::Insert(std::string_view key) {
  // keys_ is empty by now but still computes the hash: Clear leaves numberKeys_ alone, so a key
  // hashes as it did before the spill.
  if (spilled_) return spilled_->Insert(key, keys_.HashOf(key));
  if (!keys_.Insert(key)) return false;
  // The key just added is among those spilled, so it still counts as new.
  if (keys_.MemoryBytes() > bound_) Spill();
  return true;
}

void TKMRDistinctRows::Spill() {
  // The keys stay in memory until all are in the table.
  auto spilled = std::make_unique<TKMRSpilledDistinctKeys>();
  keys_.ForEachKey([&](std::string_view key, uint32_t hash) { spilled->Add(key, hash); });
  spilled_ = std::move(spilled);
  keys_.Clear();
}

// The bytes alone settle it where every column's type allows; otherwise the parts are lent from
// both keys in step and compared as values.
bool TKMRDistinctRows::SameRow(const std::string& a, const std::string& b) const {
  if (a == b && sameBytesEqual_) return true;
  if (a != b && otherBytesDiffer_) return false;
  TKMRVariant x, y;  // borrow the keys' bytes
  size_t atA = 0, atB = 0;
  for (size_t i = 0; i < rowKey_.Count(); ++i) {
    atA = TKMRRowKey::LendPart(a, atA, rowKey_.TypeOf(i), x);
    atB = TKMRRowKey::LendPart(b, atB, rowKey_.TypeOf(i), y);
    if (x.Compare(y, false, false, false) != crEqual) return false;
  }
  return true;
}

bool TKMRDistinctRows::Take() {
  if (!rowKey_.InPlace()) {
    key_.clear();
    for (size_t i = 0; i < columns_.size(); ++i) {
      op_.GetFieldValue(columns_[i], *values_[i]);
      AppendKeyPart(key_, *values_[i]);
    }
    // A key is copied into the set only when it is new there.
    return !adjacent_.RepeatsPrevious(pointers_) && Insert(key_);
  }
  rowKey_.Read(key_);
  const bool repeats = havePrevious_ && SameRow(key_, previous_);
  havePrevious_ = true;
  // After the swap previous_ holds the current row, which is what Insert gets, and key_ keeps the
  // old buffer for reuse.
  previous_.swap(key_);
  return !repeats && Insert(previous_);
}
