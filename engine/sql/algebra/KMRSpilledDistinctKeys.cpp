/*
 * Tells new keys from known ones with a temporary table instead of memory, each key cut into parts
 * of 64 bytes. Insert reduces the hash, looks the key up through the index and, when it is
 * missing, has Add write its parts; Add called alone skips the look-up. Reading and writing go
 * through buffers held by the object, so each call overwrites what the last one left there and two
 * threads cannot use one set at once.
 */
#include "engine/sql/algebra/KMRSpilledDistinctKeys.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/algebra/KMRPlainFieldDefs.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/cursor/KMRCursorBufferScope.h"
#include "engine/values/cursor/KMRScanCondition.h"
#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/variant/KMRUniqueName.h"

namespace {

// The table's fields, by number.
enum : int32_t { kHashField, kEntryField, kPartField, kLengthField, kBytesField };
// The bytes of one part: most keys of a few columns fit in one.
constexpr int32_t kPartSize = 64;

// Shared by the whole process and read at each Insert and Add. Changing it while a set holds keys
// can make a look-up seek another hash than the one a key was stored under, and so miss the key.
std::atomic<int> keptHashBits{32};
std::atomic<int64_t> madeCount{0};

// With 3 bits the mask is 7, so hash 29 becomes 5. All 32 bits are a case of their own because
// shifting a 32-bit value by 32 is undefined. Reducing twice changes nothing, which lets Insert
// pass its reduced hash on to Add.
uint32_t KeptHash(uint32_t hash) {
  const int bits = keptHashBits.load(std::memory_order_relaxed);
  return bits >= 32 ? hash : hash & ((uint32_t{1} << bits) - 1);
}

}  // namespace

void TKMRSpilledDistinctKeys::KeepHashBits(int bits) { keptHashBits.store(std::clamp(bits, 1, 32)); }

int64_t TKMRSpilledDistinctKeys::MadeCount() { return madeCount.load(); }

TKMRSpilledDistinctKeys::TKMRSpilledDistinctKeys() {
  auto fields = std::make_shared<TKMRFieldDefs>();
  for (const char* name : {"HASH", "ENTRY", "PART", "LENGTH"})
    AddPlainFieldDef(*fields, name, aftInteger, StoredFieldSize(aftInteger, 0), 0, 0, 0);
  AddPlainFieldDef(*fields, "BYTES", aftBytes, StoredFieldSize(aftBytes, kPartSize), 0, 0, 0);
  table_.SetTableName(MakeUniqueName("TEMPORARY_TABLE_"));
  table_.CreateAndOpen(std::move(fields));
  table_.AddIndex("KEYS", "HASH;ENTRY;PART", 0, "", "");
  table_.SetIndexName("KEYS");
  // The buffers take their sizes from the open cursor, so the table must be created and opened
  // first.
  const TKMRCursor& cursor = *table_.Cursor();
  record_.assign(static_cast<size_t>(cursor.RecordBufferSize), 0);
  write_.assign(static_cast<size_t>(cursor.RecordBufferSize), 0);
  search_.assign(static_cast<size_t>(cursor.KeyBufferSize), 0);
  // A field's buffer may hold more than its bytes.
  part_.assign(static_cast<size_t>(std::max(kPartSize, cursor.FieldDefs.GetItem(kBytesField)->MemorySize)), 0);
  madeCount.fetch_add(1);
}

// Reads from record_, so the value belongs to the entry of the last successful Read.
int32_t TKMRSpilledDistinctKeys::IntegerField(int32_t fieldNo) const {
  int32_t value = 0;
  table_.Cursor()->GetFieldData(fieldNo, &value, record_.data());
  return value;
}

bool TKMRSpilledDistinctKeys::Read(TKMRGetRecordMode mode) {
  TKMRCursor& cursor = *table_.Cursor();
  TKMRGetRecordResult result;
  {
    TKMRCursorBufferScope scope(cursor, record_.data());
    result = cursor.GetRecord(mode);
  }
  if (result == grOK) return true;
  if (result == grEOF || result == grBOF) return false;
  throw EKMRException(10026, "Cannot retrieve record");
}

// Expects a hash already reduced by KeptHash, as Insert passes it; a full hash would miss keys
// stored under fewer bits.
bool TKMRSpilledDistinctKeys::Contains(std::string_view key, uint32_t hash) {
  TKMRCursor& cursor = *table_.Cursor();
  const auto stored = static_cast<int32_t>(hash);
  cursor.InitKeyBuffer(search_.data());
  cursor.SetFieldData(kHashField, &stored, search_.data());
  // The first entry of the hash in the index's order; none: no record is read.
  bool more = SeekKeyFor(cursor, search_.data(), 1, scanEqual) && Read(grmCurrent);
  // Each key under the hash: its parts in order, compared while they match.
  while (more && IntegerField(kHashField) == stored) {
    // Number and length are kept aside because the next Read overwrites record_.
    const int32_t entry = IntegerField(kEntryField);
    const auto length = static_cast<size_t>(IntegerField(kLengthField));
    bool same = length == key.size();
    size_t at = 0;
    // After a mismatch the loop still reads the key's remaining parts, without comparing them, to
    // reach the next key. An empty key has one part of size 0 and matches at once when the lengths
    // agree.
    do {
      if (same) {
        const size_t size = std::min(length - at, static_cast<size_t>(kPartSize));
        cursor.GetFieldData(kBytesField, part_.data(), record_.data());
        same = std::memcmp(part_.data(), key.data() + at, size) == 0;
        at += size;
        if (same && at == length) return true;
      }
      more = Read(grmNext);
    } while (more && IntegerField(kHashField) == stored && IntegerField(kEntryField) == entry);
  }
  return false;
}

bool TKMRSpilledDistinctKeys::Insert(std::string_view key, uint32_t hash) {
  hash = KeptHash(hash);
  if (Contains(key, hash)) return false;
  Add(key, hash);
  return true;
}

void TKMRSpilledDistinctKeys::Add(std::string_view key, uint32_t hash) {
  hash = KeptHash(hash);
  TKMRCursor& cursor = *table_.Cursor();
  const auto stored = static_cast<int32_t>(hash);
  const int32_t entry = count_;
  const auto length = static_cast<int32_t>(key.size());
  size_t at = 0;
  // A key of 150 bytes gives parts of 64, 64 and 22; one of 128 gives two. The test for part 0
  // makes an empty key write one entry too, without which it could never be found again.
  for (int32_t part = 0; part == 0 || at < key.size(); ++part) {
    const size_t size = std::min(key.size() - at, static_cast<size_t>(kPartSize));
    // Clears what a longer part left behind, so that the tail after a short part is zero.
    std::fill(part_.begin(), part_.end(), 0);
    std::memcpy(part_.data(), key.data() + at, size);
    uint8_t* record = write_.data();
    cursor.InitRecord(record, false);
    std::memset(record + cursor.RecordIDOffset, 0, sizeof(TKMRRecordID) + 1);
    cursor.SetFieldData(kHashField, &stored, record);
    cursor.SetFieldData(kEntryField, &entry, record);
    cursor.SetFieldData(kPartField, &part, record);
    cursor.SetFieldData(kLengthField, &length, record);
    cursor.SetFieldData(kBytesField, part_.data(), record);
    table_.PostToPrivateTable(record);
    at += size;
  }
  ++count_;
}
