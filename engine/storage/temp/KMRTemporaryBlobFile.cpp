/*
 * Stores values back to back in one growing stream and finds them again by the offset of their
 * header. Both append methods seek to the end, write header and bytes, and answer the former
 * stream size as the position. Reads go through ReadHeader, which checks the sizes before the
 * bytes are fetched. The calls share the stream's single current position, so two of them must not
 * interleave.
 */
#include "engine/storage/temp/KMRTemporaryBlobFile.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/foundation/KMRMemoryStream.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/foundation/KMRStreamChecked.h"
#include "engine/foundation/KMRTemporaryStream.h"

namespace {

// Offsets 0, 4 and 12 fill the 20 bytes exactly (4 + 8 + 8) and must match those in ReadHeader.
// Writing field by field keeps struct padding out of the stream.
void PutHeader(uint8_t* bytes, const TKMRBlobValueHeader& header) {
  kmr_le::Put<int32_t>(bytes, header.BlockCount);
  kmr_le::Put<int64_t>(bytes + 4, header.UncompressedSize);
  kmr_le::Put<int64_t>(bytes + 12, header.StoredSize);
}

}  // namespace

TKMRTemporaryBlobFile::TKMRTemporaryBlobFile(bool memoryOnly) {
  if (memoryOnly) {
    stream_ = std::make_unique<TKMRMemoryStream>(nullptr, kMemoryCapacity);
  } else {
    stream_ = std::make_unique<TKMRTemporaryStream>(false);
  }
}

int64_t TKMRTemporaryBlobFile::Append(TKMRBlobValueHeader header, TKMRStream& stored, int32_t seekCode, int32_t writeCode) {
  // The header is a by-value copy, so the caller's StoredSize is neither used nor changed.
  header.StoredSize = stored.Size();
  // A first value of 5 stored bytes takes 20 + 5 bytes at position 0, so the next one gets
  // position 25.
  int64_t position = stream_->Size();
  SetStreamPositionChecked(*stream_, seekCode, position);
  uint8_t bytes[kHeaderSize];
  PutHeader(bytes, header);
  WriteStreamChecked(bytes, kHeaderSize, *stream_, writeCode);
  stored.CopyToStream(*stream_);
  return position;
}

int64_t TKMRTemporaryBlobFile::AppendData(const TKMRBlobValueHeader& header, const uint8_t* data, int32_t seekCode,
                                          int32_t writeCode) {
  // The length is cast to int32 for the write below, so a larger one would be cut. Checking before
  // the first write leaves the stream unchanged when a value is refused.
  if (header.StoredSize < 0 || header.StoredSize > INT32_MAX) {
    RaiseKMR(kTemporaryBlobDamagedCode, "BLOB value is damaged: %s", {"stored size out of range"});
  }
  int64_t position = stream_->Size();
  SetStreamPositionChecked(*stream_, seekCode, position);
  uint8_t bytes[kHeaderSize];
  PutHeader(bytes, header);
  WriteStreamChecked(bytes, kHeaderSize, *stream_, writeCode);
  WriteStreamChecked(data, static_cast<int32_t>(header.StoredSize), *stream_, writeCode);
  return position;
}

TKMRBlobValueHeader TKMRTemporaryBlobFile::ReadHeader(int64_t position, int32_t seekCode, int32_t readCode) {
  SetStreamPositionChecked(*stream_, seekCode, position);
  uint8_t bytes[kHeaderSize];
  ReadStreamChecked(bytes, kHeaderSize, *stream_, readCode);
  TKMRBlobValueHeader header;
  header.BlockCount = kmr_le::Get<int32_t>(bytes);
  header.UncompressedSize = kmr_le::Get<int64_t>(bytes + 4);
  header.StoredSize = kmr_le::Get<int64_t>(bytes + 12);
  // In a 50-byte stream, a header at 25 leaves 50 - 25 - 20 = 5 bytes, so a StoredSize of 6
  // raises. The INT32_MAX limit keeps the cast in ReadValue in range.
  int64_t left = stream_->Size() - position - kHeaderSize;
  if (header.StoredSize < 0 || header.StoredSize > left || header.StoredSize > INT32_MAX || header.BlockCount < 0) {
    RaiseKMR(kTemporaryBlobDamagedCode, "BLOB value is damaged: %s", {"header at " + std::to_string(position)});
  }
  return header;
}

TKMRBlobValueHeader TKMRTemporaryBlobFile::CopyValueTo(int64_t position, TKMRStream& dest, int32_t seekCode,
                                                       int32_t readCode) {
  TKMRBlobValueHeader header = ReadHeader(position, seekCode, readCode);
  dest.CopyFromStream(*stream_, header.StoredSize, position + kHeaderSize);
  return header;
}

std::vector<uint8_t> TKMRTemporaryBlobFile::ReadValue(int64_t position, TKMRBlobValueHeader& header, int32_t seekCode,
                                                      int32_t readCode) {
  header = ReadHeader(position, seekCode, readCode);
  std::vector<uint8_t> data(static_cast<size_t>(header.StoredSize));
  // Relies on ReadHeader leaving the stream just after the header; a seek in between would fetch
  // other bytes.
  if (!data.empty()) ReadStreamChecked(data.data(), static_cast<int32_t>(data.size()), *stream_, readCode);
  return data;
}
