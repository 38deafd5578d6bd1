/*
 * Moves BLOB values between record buffers and the table's append-only BLOB file. A record holds
 * only a NULL bit and the position of its value: writing appends the value, stores the position
 * and then clears the bit, while reading tests the bit before it follows the position. A stream
 * works on a copy of the stored bytes, and its changes reach the record only through
 * WriteBlobStream.
 */
#include "engine/storage/temp/KMRTemporaryBlobFields.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/values/definitions/KMRNullBits.h"

// Callers pass their own code, so the error number tells which operation met the missing file.
TKMRTemporaryBlobFile& TKMRTemporaryBlobFields::File(int32_t nilCode) {
  if (!BlobFile) RaiseKMR(nilCode, "Nil pointer occured");
  return *BlobFile;
}

int64_t TKMRTemporaryBlobFields::Position(const uint8_t* buffer, int32_t fieldNo) const {
  return kmr_le::Get<int64_t>(buffer + FieldDefs.GetItem(fieldNo)->MemoryOffset);
}

void TKMRTemporaryBlobFields::SetPosition(uint8_t* buffer, int32_t fieldNo, int64_t position) const {
  kmr_le::Put<int64_t>(buffer + FieldDefs.GetItem(fieldNo)->MemoryOffset, position);
}

std::unique_ptr<TKMRLocalBLOBStream> TKMRTemporaryBlobFields::CreateBlobStream(TKMRCursor* cursor, const uint8_t* buffer,
                                                                              bool inserting, int32_t fieldNo,
                                                                              uint8_t openMode) {
  TKMRTemporaryBlobFile& file = File(10140);
  // These are the cases without a position to follow; the null test must precede IsNullBit, which
  // reads the buffer.
  const bool startEmpty = inserting || !buffer || IsNullBit(fieldNo, buffer);
  // Captures this call's locals by reference, so it must not be kept beyond the call.
  auto fill = [&](rtl::TStream& underlying, int64_t& blockCount, int64_t& size) {
    TKMRBlobValueHeader header;
    std::vector<uint8_t> data = file.ReadValue(Position(buffer, fieldNo), header, 10141, 10142);
    if (!data.empty()) underlying.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    blockCount = header.BlockCount;
    size = header.UncompressedSize;
  };
  return TKMRLocalBLOBStream::Open(*FieldDefs.GetItem(fieldNo), cursor, fieldNo, openMode, MemoryOnly, startEmpty, fill,
                                   10149);
}

void TKMRTemporaryBlobFields::WriteBlobStream(uint8_t* buffer, int32_t fieldNo, TKMRLocalBLOBStream& stream) {
  TKMRTemporaryBlobFile& file = File(10144);
  if (!stream.Modified()) return;
  TKMRCompressedBLOBStream& blob = stream.BlobStream();
  const int64_t size = blob.GetSize();
  // The old position may stay in the buffer, since CreateBlobStream and GetBlobData test the NULL
  // bit first.
  if (size == 0) {
    SetNullBit(true, fieldNo, buffer);
    return;
  }
  TKMRBlobValueHeader header;
  header.BlockCount = blob.BlockCount();
  header.UncompressedSize = size;
  TKMRTemporaryStream& underlying = stream.Underlying();
  underlying.SetPosition(0);
  // Append finishes before the buffer is touched, so a write that raises leaves the old position
  // and NULL bit in place.
  SetPosition(buffer, fieldNo, file.Append(header, underlying, 10422, 10145));
  SetNullBit(false, fieldNo, buffer);
}

std::vector<uint8_t> TKMRTemporaryBlobFields::GetBlobData(const uint8_t* buffer, int32_t fieldNo,
                                                          TKMRBlobValueHeader& header) {
  header = {};
  // Returns before File is called, so a NULL field reads as empty even without a BLOB file.
  if (IsNullBit(fieldNo, buffer)) return {};
  return File(10509).ReadValue(Position(buffer, fieldNo), header, 10509, 10510);
}

void TKMRTemporaryBlobFields::SetBlobData(uint8_t* buffer, int32_t fieldNo, const TKMRBlobValueHeader& header,
                                          const uint8_t* data) {
  TKMRTemporaryBlobFile& file = File(10506);
  // The uncompressed size alone decides: at 0 the field becomes NULL and data is not read,
  // whatever StoredSize says.
  if (header.UncompressedSize == 0) {
    SetNullBit(true, fieldNo, buffer);
    return;
  }
  SetPosition(buffer, fieldNo, file.AppendData(header, data, 10507, 10508));
  SetNullBit(false, fieldNo, buffer);
}
