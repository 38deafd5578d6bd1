// TKMRMemoryBlobStore: the BLOB values of one in-memory table. A record (stored or in a record
// buffer) names a value by a 4-byte handle in the field's first bytes; 0 names none. Handles count
// up from 1 and are never handed out again, so a handle left in an old buffer can only name its
// own value or a dead one, never another record's.
//
// Values are immutable (copy on write): a change of a field makes a new value with a new handle,
// and the stored record keeps its old one until the change is posted. Whoever replaces or drops
// handles says which set goes and which stays (ReleaseReplaced): a posted update frees the stored
// record's handles the posted buffer no longer names, a cancel frees the buffer's handles the
// stored record does not name, a delete or emptying frees the record's own. A buffer that was
// never posted therefore never frees a value a stored record still uses.
//
// Value layout: BlockCount (int32), UncompressedSize (int64), the stored bytes (StoredSize =
// their count). A dead or zero handle raises the caller's code, "Nil pointer occured".
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct TKMRMemoryBlobValue {
  int32_t BlockCount = 0;
  int64_t UncompressedSize = 0;
  std::vector<uint8_t> Stored;
};

class TKMRMemoryBlobStore {
 public:
  // A new value; answers its handle. Raises kMemoryBlobHandleCode when the handles ran out.
  uint32_t Add(int32_t blockCount, int64_t uncompressedSize, const uint8_t* stored, int64_t storedSize);
  // The value of a live handle; a dead or zero one raises nilCode.
  const TKMRMemoryBlobValue& Get(uint32_t handle, int32_t nilCode) const;
  bool IsLive(uint32_t handle) const { return handle != 0 && values_.count(handle) != 0; }
  // Frees every handle of going that staying does not name (zero and dead handles are skipped).
  void ReleaseReplaced(const std::vector<uint32_t>& going, const std::vector<uint32_t>& staying);
  // Frees every value.
  void Clear() { values_.clear(); }
  size_t Count() const { return values_.size(); }

 private:
  std::unordered_map<uint32_t, TKMRMemoryBlobValue> values_;
  uint32_t lastHandle_ = 0;
};
