// TKMRSpilledDistinctKeys: the set of DISTINCT's keys once it has outgrown its memory bound: a
// table of the temporary database "TEMP" (a TKMRResultStore, whose pages spill to a file beyond
// their own bound) holding each key under its hash, so that memory holds no key.
//
// A key is kept as one or more entries (its parts, of a fixed size but the last, numbered from 0),
// all under the key's hash, its number (the order it came in) and its length; the table's index on (hash, number, part) gives a key's
// parts in order and keys of one hash one after another. A look-up seeks the hash and compares the
// bytes of every key under it with the key asked for, so that keys whose hashes are equal are told
// apart exactly. The table is deleted with the set.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/sql/algebra/KMRResultStore.h"

class TKMRSpilledDistinctKeys {
 public:
  // Makes the set's table on "TEMP", empty.
  TKMRSpilledDistinctKeys();
  TKMRSpilledDistinctKeys(const TKMRSpilledDistinctKeys&) = delete;
  TKMRSpilledDistinctKeys& operator=(const TKMRSpilledDistinctKeys&) = delete;

  // Adds key (of hash, any function of the key's bytes alone); false when it was there already.
  bool Insert(std::string_view key, uint32_t hash);
  // Adds key, known not to be in the set (the keys of a set in memory moved here).
  void Add(std::string_view key, uint32_t hash);

  // For tests: hashes keep only their lowest bits (32: all), so that many keys share one; and how
  // many sets were made so far in the process.
  static void KeepHashBits(int bits);
  static int64_t MadeCount();

 private:
  // Whether key is in the set.
  bool Contains(std::string_view key, uint32_t hash);
  // Reads the cursor's record in mode into record_; false past the end.
  bool Read(TKMRGetRecordMode mode);
  int32_t IntegerField(int32_t fieldNo) const;

  TKMRResultStore table_;
  std::vector<uint8_t> record_;  // the entry read
  std::vector<uint8_t> write_;   // the entry written
  std::vector<uint8_t> search_;  // the key buffer of a seek
  std::vector<uint8_t> part_;    // one part's bytes, zero-filled behind the key's
  int32_t count_ = 0;            // keys in the set
};
