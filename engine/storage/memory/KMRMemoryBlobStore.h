// TKMRMemoryBlobStore: the BLOB values of one in-memory table. A record (stored or in a record
// buffer) names a value by a 4-byte handle in the field's first bytes; 0 names none. Handles count
// up from 1 and are never handed out again, so a handle left in an old buffer can only name its
// own value or a dead one, never another record's.
//
// Values are immutable (copy on write): a change of a field makes a new value with a new handle,
// a draft that only the buffer being edited knows, and the stored record keeps its old value until
// the change is posted. A draft replaced again before the post, or left by a cancel, is freed at
// once (ReleaseDraft); a stored value is never freed through a buffer. The post stores the posted
// buffer's drafts (Store) and frees the stored record's values it no longer names
// (ReleaseReplaced); a delete or emptying frees the record's own. So no buffer, posted or not,
// ever frees a value a stored record still uses, and a stale buffer that names a value freed by
// another cursor's post finds a dead handle, never another value.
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
  bool IsDraft = true;  // known only to the buffer that made it
};

class TKMRMemoryBlobStore {
 public:
  // A new draft value; answers its handle. Raises kMemoryBlobHandleCode when the handles ran out.
  uint32_t Add(int32_t blockCount, int64_t uncompressedSize, const uint8_t* stored, int64_t storedSize);
  // The value of a live handle; a dead or zero one raises nilCode.
  const TKMRMemoryBlobValue& Get(uint32_t handle, int32_t nilCode) const;
  bool IsLive(uint32_t handle) const { return handle != 0 && values_.count(handle) != 0; }
  bool IsDraft(uint32_t handle) const;
  // Frees the value when it is a draft; a stored value stays (zero and dead handles: nothing).
  void ReleaseDraft(uint32_t handle);
  // The drafts among handles become stored values (a post).
  void Store(const std::vector<uint32_t>& handles);
  // Frees every handle of going that staying does not name (zero and dead handles are skipped).
  void ReleaseReplaced(const std::vector<uint32_t>& going, const std::vector<uint32_t>& staying);
  // Frees every value.
  void Clear() { values_.clear(); }
  size_t Count() const { return values_.size(); }

 private:
  std::unordered_map<uint32_t, TKMRMemoryBlobValue> values_;
  uint32_t lastHandle_ = 0;
};
