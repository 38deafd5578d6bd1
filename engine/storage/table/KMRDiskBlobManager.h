// TKMRDiskBlobManager: the BLOB store of one disk table. A BLOB, MEMO or WIDEMEMO field keeps a
// 6-byte reference in its record (int32 PageNo, int16 BlobID; PageNo 0 or -1: no value), and the
// stored value (the bytes of the compressed BLOB stream) in pages of type 11:
//  - small values (StoredSize + 24 < PageDataSize) share small-BLOB pages (KMRSmallBlobPage.h),
//    listed with their used bytes in the table's BLOB page index;
//  - a large value (BlobID -1) has pages of its own: the first holds the 22-byte header, the
//    10-byte locator (int32 ListPageNo, uint16 ListOffset, int32 PageCount) and the value from
//    offset 32; further pages hold the value from 0; then the list of the PageCount data page
//    numbers, right after the value's last byte (on a new page when the value ends at a page
//    end), list pages chained through the header's next-page field.
//
// In a memory record buffer the field's 10 bytes are the reference and a 32-bit handle of the
// field's cache entry (0: none). Handles are never reused, and an entry is found only through the
// handle and for the field it was made for, so a copied or stale buffer never reaches a freed or
// foreign entry. An entry holds a value read once from pages or set by the user (Modified) and
// not yet posted.
//
// Damaged pages are never trusted: small-BLOB pages are walked within their data, a large value's
// header, locator, page count, list and stored size must agree (and name pages of the file)
// before anything is read or freed; otherwise kBlobDamagedCode. A reference with BlobID 255 is
// small exactly when its page is a well-formed small-BLOB page with an entry of that id; new
// small values never get id 255.
//
// Posting (StoreRecordBlobs) writes the new values and the new references into the buffer but
// keeps the Modified entries and hands back the old references: after a failed post the caller
// puts the old references back (RestoreReferences) and may retry; after a successful one it calls
// ReleasePostedBlobs.
//
// Errors: 20150 "Blob cache not released" (CheckCacheReleased), 20161 "Pointer is nil", 20162 /
// 20291 "Cannot read BLOB field value", 20171 "Cannot find blob field", 20172 "Invalid blob field
// ID", 20290 "Cannot add blob. Page is full: ...".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/storage/btree/KMRBTreePageIndex.h"
#include "engine/storage/table/KMRSmallBlobPage.h"
#include "platform/rtl/Stream.h"

class TKMRBaseFieldManager;
class TKMRCursor;
class TKMRLocalBLOBStream;
class TKMRBaseRecordManager;
class TKMRPageManager;

// The exchange header of a stored value between the table objects and the BLOB streams.
struct TKMRBlobValueHeader {
  int32_t BlockCount = 0;
  int64_t UncompressedSize = 0;
  int64_t StoredSize = 0;
};

#pragma pack(push, 1)
struct TKMRBlobRef {
  int32_t PageNo = -1;
  int16_t BlobID = -1;
  bool HasValue() const { return PageNo != 0 && PageNo != -1; }
};
#pragma pack(pop)
static_assert(sizeof(TKMRBlobRef) == 6, "a BLOB reference takes 6 bytes");

struct TKMRBlobCacheEntry {
  int32_t FieldNo = -1;  // the field the entry was made for
  int32_t BlockCount = 0;
  int64_t UncompressedSize = 0;
  bool Modified = false;
  std::vector<uint8_t> Data;  // the stored bytes
};

// What a post changed in one field: the reference before it.
struct TKMRPostedBlob {
  int32_t FieldNo;
  TKMRBlobRef OldRef;
};

class TKMRDiskBlobManager {
 public:
  TKMRDiskBlobManager(TKMRPageManager* pageManager, TKMRBaseFieldManager* fieldManager,
                      TKMRBaseRecordManager* recordManager);
  // Frees what is left in the cache without a word: call CheckCacheReleased when closing.
  ~TKMRDiskBlobManager();
  TKMRDiskBlobManager(const TKMRDiskBlobManager&) = delete;
  TKMRDiskBlobManager& operator=(const TKMRDiskBlobManager&) = delete;

  TKMRPageManager* PageManager;
  TKMRBaseFieldManager* FieldManager;
  TKMRBaseRecordManager* RecordManager;
  std::unique_ptr<TKMRBTreeBlobPageIndex> BlobPageIndex;

  // 20150 when cache entries are left.
  void CheckCacheReleased() const;
  size_t CachedCount() const { return cache_.size(); }

  void LoadBlobPageIndexRoot(rtl::TStream& stream);
  void SaveBlobPageIndexRoot(rtl::TStream& stream) const;
  void CreateBlobPageIndex();

  std::vector<TKMRPostedBlob> StoreRecordBlobs(int32_t sessionID, uint8_t* buffer);
  void RestoreReferences(uint8_t* buffer, const std::vector<TKMRPostedBlob>& posted);
  void ReleasePostedBlobs(uint8_t* buffer, const std::vector<TKMRPostedBlob>& posted);
  void FreeRecordBlobs(int32_t sessionID, uint8_t* buffer);
  void FreeAllBlobs(int32_t sessionID);
  void DropBlobs(int32_t sessionID);

  // The stored bytes of the field into the stream; the descriptor's BlockCount and size.
  void ReadBlobToStream(int32_t sessionID, uint8_t* buffer, int32_t fieldNo, int64_t& blockCount,
                        int64_t& uncompressedSize, rtl::TStream& stream);
  // A stream over field fieldNo of the buffer (nil buffer: an empty stream); 20149 for a field
  // whose block size is 0.
  std::unique_ptr<TKMRLocalBLOBStream> CreateBlobStream(int32_t sessionID, TKMRCursor* cursor, uint8_t* buffer,
                                                        int32_t fieldNo, uint8_t openMode, bool memoryOnly);
  // A changed stream's content becomes the field's value (Modified); nothing for an unchanged
  // one. The field is NULL when the stream is empty.
  void WriteBlobStream(uint8_t* buffer, int32_t fieldNo, TKMRLocalBLOBStream& stream);
  // The field's value (the entry's bytes, not a copy; nil for none) and its header.
  const uint8_t* GetBlobData(int32_t sessionID, uint8_t* buffer, int32_t fieldNo, TKMRBlobValueHeader& header);
  // The field's new value, Modified; NULL when StoredSize is 0.
  void SetBlobData(uint8_t* buffer, int32_t fieldNo, const TKMRBlobValueHeader& header, const uint8_t* data);
  void FreeCacheEntry(uint8_t* buffer, int32_t fieldNo, bool force);
  void ReleaseFieldBlob(uint8_t* buffer, int32_t fieldNo, bool force);
  // The entry the buffer's field names, nil when none (or a stale or foreign handle).
  TKMRBlobCacheEntry* GetFieldBlob(const uint8_t* buffer, int32_t fieldNo) const;

  // Page-level operations on stored values.
  TKMRBlobRef WriteBlob(int32_t sessionID, const TKMRBlobCacheEntry& entry);
  // False when a small value's id is not on its page (the entry is left as it was).
  bool ReadBlob(int32_t sessionID, TKMRBlobCacheEntry& entry, const TKMRBlobRef& ref);
  void FreeBlob(int32_t sessionID, TKMRBlobRef& ref);
  // Whether a reference of id 255 names a large value.
  bool IsLargeBlob(int32_t sessionID, const TKMRBlobRef& ref);

 private:
  struct LargeLayout {
    TKMRBlobHeader Header;
    std::vector<int32_t> DataPages;
    std::vector<int32_t> ListPages;
  };
  int32_t DataSize() const;
  TKMRBlobRef FieldRef(const uint8_t* buffer, int32_t fieldNo) const;
  void SetFieldRef(uint8_t* buffer, int32_t fieldNo, const TKMRBlobRef& ref) const;
  void SetHandle(uint8_t* buffer, int32_t fieldNo, uint32_t handle) const;
  TKMRBlobCacheEntry& NewCacheEntry(uint8_t* buffer, int32_t fieldNo);
  void LoadFieldBlob(int32_t sessionID, uint8_t* buffer, int32_t fieldNo);
  bool IsBlobField(int32_t fieldNo) const;
  bool IsSmallEntry(int32_t sessionID, const TKMRBlobRef& ref);
  LargeLayout ReadLargeLayout(int32_t sessionID, int32_t firstPageNo);
  bool ReadSmallBlob(int32_t sessionID, TKMRBlobCacheEntry& entry, const TKMRBlobRef& ref);
  void ReadLargeBlob(int32_t sessionID, TKMRBlobCacheEntry& entry, const TKMRBlobRef& ref);
  TKMRBlobRef WriteSmallBlob(int32_t sessionID, const TKMRBlobCacheEntry& entry);
  TKMRBlobRef WriteLargeBlob(int32_t sessionID, const TKMRBlobCacheEntry& entry);
  void FreeSmallBlob(int32_t sessionID, const TKMRBlobRef& ref);
  void FreeLargeBlob(int32_t sessionID, const TKMRBlobRef& ref);

  std::map<uint32_t, std::unique_ptr<TKMRBlobCacheEntry>> cache_;
  uint32_t nextHandle_ = 1;
};
