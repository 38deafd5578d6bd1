/*
 * Ties the BLOB fields of a record buffer to values in the table's store, keeping each field's
 * handle and NULL bit in step. A write drops the field's old value and adds the new bytes under a
 * fresh handle, so a stored value is not altered in place. The post, cancel or delete call then
 * settles which values live on.
 */
#include "engine/storage/memory/KMRMemoryBlobFields.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"

bool TKMRMemoryBlobFields::IsBlobField(int32_t fieldNo) const {
  return IsBlobBaseType(FieldDefs.GetItem(fieldNo)->BaseType);
}

uint32_t TKMRMemoryBlobFields::Handle(const uint8_t* buffer, int32_t fieldNo) const {
  return kmr_le::Get<uint32_t>(buffer + FieldDefs.GetItem(fieldNo)->MemoryOffset);
}

void TKMRMemoryBlobFields::SetHandle(uint8_t* buffer, int32_t fieldNo, uint32_t handle) const {
  kmr_le::Put<uint32_t>(buffer + FieldDefs.GetItem(fieldNo)->MemoryOffset, handle);
}

std::vector<uint32_t> TKMRMemoryBlobFields::RecordHandles(const uint8_t* buffer) const {
  std::vector<uint32_t> handles;
  for (int32_t n = 0; n < FieldDefs.GetCount(); ++n) {
    if (IsBlobField(n) && !IsNullBit(n, buffer)) handles.push_back(Handle(buffer, n));
  }
  return handles;
}

// Erases a draft, but merely forgets a stored value, which stays in the store until
// PostRecordBlobs finds it replaced. The early return on NULL makes a second call harmless.
void TKMRMemoryBlobFields::FreeRecordBlob(uint8_t* buffer, int32_t fieldNo) {
  if (IsNullBit(fieldNo, buffer)) return;
  Store.ReleaseDraft(Handle(buffer, fieldNo));
  SetHandle(buffer, fieldNo, 0);
  SetNullBit(true, fieldNo, buffer);
}

std::unique_ptr<TKMRLocalBLOBStream> TKMRMemoryBlobFields::CreateBlobStream(TKMRCursor* cursor, const uint8_t* buffer,
                                                                           int32_t fieldNo, uint8_t openMode) {
  // Testing the buffer first keeps IsNullBit from reading through a null pointer.
  const bool startEmpty = !buffer || IsNullBit(fieldNo, buffer);
  auto fill = [&](rtl::TStream& underlying, int64_t& blockCount, int64_t& size) {
    const TKMRMemoryBlobValue& value = Store.Get(Handle(buffer, fieldNo), 10112);
    if (!value.Stored.empty()) underlying.WriteBuffer(value.Stored.data(), static_cast<int64_t>(value.Stored.size()));
    blockCount = value.BlockCount;
    size = value.UncompressedSize;
  };
  return TKMRLocalBLOBStream::Open(*FieldDefs.GetItem(fieldNo), cursor, fieldNo, openMode, true, startEmpty, fill, 10420);
}

void TKMRMemoryBlobFields::WriteBlobStream(uint8_t* buffer, int32_t fieldNo, TKMRLocalBLOBStream& stream) {
  if (!stream.Modified()) return;
  TKMRCompressedBLOBStream& blob = stream.BlobStream();
  const int64_t size = blob.GetSize();
  std::vector<uint8_t> data;
  // size counts uncompressed bytes, while data takes the bytes as stored. They are read out before
  // the old value is freed, so a failing read leaves the field as it was.
  if (size > 0) {
    TKMRTemporaryStream& underlying = stream.Underlying();
    data.resize(static_cast<size_t>(underlying.GetSize()));
    underlying.SetPosition(0);
    if (!data.empty()) underlying.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  }
  FreeRecordBlob(buffer, fieldNo);
  if (size == 0) return;
  SetHandle(buffer, fieldNo, Store.Add(blob.BlockCount(), size, data.data(), static_cast<int64_t>(data.size())));
  SetNullBit(false, fieldNo, buffer);
}

// The pointer leads into the store and holds until that value is erased; adding other values does
// not move it.
const TKMRMemoryBlobValue* TKMRMemoryBlobFields::GetBlobData(const uint8_t* buffer, int32_t fieldNo,
                                                             TKMRBlobValueHeader& header) const {
  header = {};
  if (IsNullBit(fieldNo, buffer)) return nullptr;
  const TKMRMemoryBlobValue& value = Store.Get(Handle(buffer, fieldNo), 10511);
  header = {value.BlockCount, value.UncompressedSize, static_cast<int64_t>(value.Stored.size())};
  return &value;
}

void TKMRMemoryBlobFields::SetBlobData(uint8_t* buffer, int32_t fieldNo, const TKMRBlobValueHeader& header,
                                       const uint8_t* data) {
  // data must not point into the field's own draft, which is erased here before the bytes are
  // copied.
  FreeRecordBlob(buffer, fieldNo);
  if (header.StoredSize <= 0) return;
  SetHandle(buffer, fieldNo, Store.Add(header.BlockCount, header.UncompressedSize, data, header.StoredSize));
  SetNullBit(false, fieldNo, buffer);
}

// storedRecord must still hold the old bytes. If it names 3 and 4 and the posted buffer names 3
// and 9, then 9 becomes stored, 4 is freed and 3 stays.
void TKMRMemoryBlobFields::PostRecordBlobs(const uint8_t* storedRecord, const uint8_t* posted) {
  std::vector<uint32_t> now = RecordHandles(posted);
  Store.Store(now);
  if (storedRecord) Store.ReleaseReplaced(RecordHandles(storedRecord), now);
}

void TKMRMemoryBlobFields::CancelRecordBlobs(const uint8_t* buffer) {
  for (uint32_t handle : RecordHandles(buffer)) Store.ReleaseDraft(handle);
}

void TKMRMemoryBlobFields::DeleteRecordBlobs(const uint8_t* storedRecord) {
  Store.ReleaseReplaced(RecordHandles(storedRecord), {});
}
