// Test helpers of the B-tree tests, independent of the tree's own classes:
// - KeyOracle: the key order of a record index, from the column values (each column by
//   TKMRVariant's comparison of the whole values, NULL first, case folded when asked, descending
//   reversed; the record id last), and the stored key bytes of a record as the file format
//   describes them. From stored keys alone a prefix column is known only where both texts ended
//   inside the prefix; otherwise it counts as a tie.
// - CheckTree: reads a tree from its page bytes and checks every invariant of the format: order
//   by (key, reference), separators between their children, leaves at one depth, previous and
//   next chains equal to the in-order sequence of each level, no page reached twice, none
//   overfull, no empty page but the root. It reports failures through gtest and returns what it
//   saw, for the caller to compare with its model.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/file/KMRPageManager.h"
#include "tests/engine/storage/support/StorageTestSupport.h"
#include "engine/values/definitions/KMRRecordLayout.h"
#include "engine/values/variant/KMRFieldTypes.h"

namespace btreetest {

struct OracleColumn {
  int32_t FieldNo = 0;
  int32_t RecordOffset = 0;
  int32_t MemorySize = 0;
  TKMRBaseFieldType Type = bftUnknown;
  int32_t MaxLength = -1;  // -1: the whole value is stored
  bool Descending = false;
  bool CaseInsensitive = false;

  int32_t PartSize() const { return MaxLength >= 0 ? MaxLength + 3 : MemorySize + 1; }
};

class KeyOracle {
 public:
  std::vector<OracleColumn> Columns;

  int32_t KeySize() const;
  std::vector<uint8_t> StoredKey(const uint8_t* record) const;
  // The same into key (KeySize bytes).
  void StoredKeyInto(const uint8_t* record, uint8_t* key) const;
  // Full order of two records, record ids last (nil ids: the values alone).
  int CompareRecords(const uint8_t* a, const TKMRRecordID* ida, const uint8_t* b, const TKMRRecordID* idb) const;
  // Order of two stored keys without reading records: a prefix column with a text that may go on
  // past the prefix ends the comparison as equal.
  int CompareStored(const uint8_t* a, const uint8_t* b) const;
};

struct TreeEntry {
  static constexpr size_t kMaxKey = 64;
  std::array<uint8_t, kMaxKey> Key{};  // the first key size bytes
  std::array<uint8_t, 8> Ref{};        // the first reference size bytes
};

struct TreeShape {
  int32_t Depth = 0;                       // levels, 1 for a root leaf
  std::vector<TreeEntry> Entries;          // leaf entries in order
  std::set<int32_t> Pages;                 // every page reached
};

// entryOrder: the full order of two leaf entries (nil: the caller compares the entries with its
// model); keyOrder: the order of a separator and a key.
TreeShape CheckTree(TKMRPageManager& pm, int32_t sessionID, int32_t rootPageNo, int32_t keySize, int32_t refSize,
                    const std::function<int(const TreeEntry&, const TreeEntry&)>& entryOrder,
                    const std::function<int(const uint8_t*, const uint8_t*)>& keyOrder);

// A page-number tree (4-byte keys, 2-byte values) against its model, page number -> value, with
// exact page accounting: the pages in use are the tree's. Returns the tree's depth.
int32_t CheckPageTree(storagetest::MemoryPageManager& pm, int32_t sessionID, int32_t rootPageNo,
                      const std::map<int32_t, uint16_t>& model);

// The raw data bytes of a page (a copy), through the page manager.
std::vector<uint8_t> PageData(TKMRPageManager& pm, int32_t sessionID, int32_t pageNo);
// Writes raw data bytes into a page (marked modified), for damage by hand.
void WritePageData(TKMRPageManager& pm, int32_t sessionID, int32_t pageNo, const std::vector<uint8_t>& data);

}  // namespace btreetest
