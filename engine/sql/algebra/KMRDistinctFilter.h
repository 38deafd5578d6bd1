// TKMRDistinctFilter: the adjacent-duplicate test of DISTINCT while rows are written to a result
// table: it keeps the previous row's values of the distinct columns and tells whether the next
// row repeats them. Values compare as the result table's unique index compares them:
// case-sensitively, NULL equal to NULL.
//
// TKMRDistinctKeys: the set of the distinct rows' keys (their values' bytes) met so far, each
// numbered in the order it came: one block of key bytes and an open-addressed table of slots
// (where a key lies, part of its hash and its number) in it.
//
// TKMRDistinctRows: DISTINCT over an operator's current rows: a row is taken unless it repeats
// the row before it (TKMRDistinctFilter's test) or its key (TKMRRowKey) was met already. The keys
// met stay in memory (TKMRDistinctKeys) while their bytes stay within the temporary database's
// memory bound (TemporaryItemsInMemory, measured when the rows are made); beyond it they all move
// to a table of the temporary database (TKMRSpilledDistinctKeys), deleted with the rows. When every
// distinct column is read in place, the row before is kept as its key and compared on its bytes:
// equal bytes are equal values of texts, whole numbers, dates, times and logicals; different bytes
// are different values of whole numbers, dates and times; any other case compares the values.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/sql/algebra/KMRRowKey.h"
#include "engine/values/variant/KMRVariant.h"

class TKMRAO;
class TKMRSpilledDistinctKeys;

class TKMRDistinctFilter {
 public:
  explicit TKMRDistinctFilter(int32_t columnCount);

  // Takes the row's values (one per distinct column) as the previous row's; true when they all
  // equal the previous row's (never for the first row).
  bool RepeatsPrevious(const std::vector<const TKMRVariant*>& row);

 private:
  std::vector<std::unique_ptr<TKMRVariant>> previous_;
  bool havePrevious_ = false;
};

class TKMRDistinctKeys {
 public:
  // numberKeys: the keys are mostly TKMRRowKey keys of one whole number. Such a key first goes to
  // the slot of its number, so that near numbers lie near one another, until a key has to search
  // far for its slot: then every key goes to the slot of its number's hash.
  explicit TKMRDistinctKeys(bool numberKeys = false) : numberKeys_(numberKeys), byNumber_(numberKeys) {}
  // Adds key; false when it was there already.
  bool Insert(std::string_view key) { return Add(key).second; }
  // The key's number (0 for the first key added, and so on), and whether it was added now.
  std::pair<size_t, bool> Add(std::string_view key);
  size_t Size() const { return count_; }
  // The bytes the set holds in memory.
  size_t MemoryBytes() const { return bytes_.capacity() + slots_.capacity() * sizeof(Slot); }
  // Calls f(key, HashOf(key)) for every key, in the order they were added.
  template <typename F>
  void ForEachKey(F f) const;
  // Empties the set and lets its memory go.
  void Clear();
  // The hash a key is placed by.
  uint32_t HashOf(std::string_view key) const;

 private:
  // Offset: of the key's length (4 bytes) and bytes in bytes_; Hash: the key's hash (HashOf), from
  // which Home gives the slot it goes in first; Id: the key's number + 1, 0 for an empty slot (the
  // keys memory can hold do not number 2^32).
  struct Slot {
    uint64_t Offset = 0;
    uint32_t Hash = 0;
    uint32_t Id = 0;
  };
  size_t Home(uint32_t hash) const;
  // Places the slots in a table of 2^bits slots.
  void Rebuild(int bits);
  void Grow();

  std::string bytes_;
  std::vector<Slot> slots_;
  int bits_ = 0;
  size_t count_ = 0;
  const bool numberKeys_;
  bool byNumber_;  // keys of numbers go to their numbers' slots
};

template <typename F>
void TKMRDistinctKeys::ForEachKey(F f) const {
  for (size_t at = 0; at < bytes_.size();) {
    uint32_t length;
    std::memcpy(&length, bytes_.data() + at, sizeof length);
    const std::string_view key(bytes_.data() + at + sizeof length, length);
    f(key, HashOf(key));
    at += sizeof length + length;
  }
}

class TKMRDistinctRows {
 public:
  // The distinct columns of op; op's links must stay as they are while rows are taken.
  TKMRDistinctRows(TKMRAO& op, const std::vector<int32_t>& columns);
  ~TKMRDistinctRows();
  // Whether op's current row is taken: not a repeat of the row before nor of an earlier row.
  bool Take();

 private:
  // Adds the key to the keys met; false when it was met already.
  bool Insert(std::string_view key);
  // Moves the keys met to the temporary database.
  void Spill();

  // Whether the keys read in place a (this row's) and b (the row before) are of equal rows.
  bool SameRow(const std::string& a, const std::string& b) const;

  TKMRAO& op_;
  std::vector<int32_t> columns_;
  TKMRRowKey rowKey_;
  TKMRDistinctKeys keys_;
  // Once the keys outgrow bound_ (bytes), the set they moved to; keys_ is empty then.
  std::unique_ptr<TKMRSpilledDistinctKeys> spilled_;
  size_t bound_;
  std::string key_;
  // Read in place: the previous row's key, and what the column types let bytes decide.
  std::string previous_;
  bool havePrevious_ = false;
  bool sameBytesEqual_ = true;
  bool otherBytesDiffer_ = true;
  // Otherwise: the values read through the operator and the test on them.
  std::vector<std::unique_ptr<TKMRVariant>> values_;
  std::vector<const TKMRVariant*> pointers_;
  TKMRDistinctFilter adjacent_;
};
