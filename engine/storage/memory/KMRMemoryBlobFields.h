// TKMRMemoryBlobFields: the BLOB, MEMO and WIDEMEMO fields of an in-memory table on record
// buffers. The field's memory data starts with the 4-byte handle of its value in the table's
// TKMRMemoryBlobStore (0: none; the NULL bit is set then). Every change of a field in a buffer
// makes a draft value; freeing or replacing a field frees only the buffer's own draft, never a
// stored value. The record operations settle the values: PostRecordBlobs when a buffer is
// written over a stored record (or inserted), CancelRecordBlobs when an edit is dropped,
// DeleteRecordBlobs after a stored record is deleted.
//
// Errors: a non-NULL field whose handle is dead raises 10112 (stream opening) or 10511
// (GetBlobData), "Nil pointer occured"; a field whose block size is 0 raises 10420 "Stream block
// size = 0 is not allowed".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/memory/KMRMemoryBlobStore.h"
#include "engine/storage/table/KMRDiskBlobManager.h"
#include "engine/storage/table/KMRLocalBLOBStream.h"
#include "engine/values/definitions/KMRFieldDefs.h"

class TKMRCursor;

class TKMRMemoryBlobFields {
 public:
  TKMRMemoryBlobFields(const TKMRFieldDefs& fieldDefs, TKMRMemoryBlobStore& store) : FieldDefs(fieldDefs), Store(store) {}

  uint32_t Handle(const uint8_t* buffer, int32_t fieldNo) const;
  // The handles of the record's non-NULL BLOB fields.
  std::vector<uint32_t> RecordHandles(const uint8_t* buffer) const;

  // The field becomes NULL; its value is freed when it is the buffer's draft.
  void FreeRecordBlob(uint8_t* buffer, int32_t fieldNo);
  std::unique_ptr<TKMRLocalBLOBStream> CreateBlobStream(TKMRCursor* cursor, const uint8_t* buffer, int32_t fieldNo,
                                                        uint8_t openMode);
  // Takes a changed stream back into the field: a new draft, or NULL for an empty stream.
  void WriteBlobStream(uint8_t* buffer, int32_t fieldNo, TKMRLocalBLOBStream& stream);
  // The field's value (nil with a zero header for NULL).
  const TKMRMemoryBlobValue* GetBlobData(const uint8_t* buffer, int32_t fieldNo, TKMRBlobValueHeader& header) const;
  void SetBlobData(uint8_t* buffer, int32_t fieldNo, const TKMRBlobValueHeader& header, const uint8_t* data);

  // storedRecord: the record as stored before the write (nil for an insert).
  void PostRecordBlobs(const uint8_t* storedRecord, const uint8_t* posted);
  void CancelRecordBlobs(const uint8_t* buffer);
  void DeleteRecordBlobs(const uint8_t* storedRecord);

  const TKMRFieldDefs& FieldDefs;
  TKMRMemoryBlobStore& Store;

 private:
  bool IsBlobField(int32_t fieldNo) const;
  void SetHandle(uint8_t* buffer, int32_t fieldNo, uint32_t handle) const;
};
