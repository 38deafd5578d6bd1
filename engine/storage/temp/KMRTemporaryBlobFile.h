// TKMRTemporaryBlobFile: the BLOB values of one temporary table, appended one after the other to
// one stream (in memory, or a temporary stream that moves to a temporary file beyond 1 MiB; with
// MemoryOnly a memory stream). A value is named by its position: a 20-byte header (BlockCount
// int32, UncompressedSize int64, StoredSize int64, little-endian) followed by the stored bytes.
// Nothing is ever overwritten or removed while the table lives.
//
// Reads check the header against the stream (a negative size or one running past the end raises
// kTemporaryBlobDamagedCode) before they allocate; every transfer raises the caller's code of the
// checked stream helpers when it falls short.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/KMRStream.h"
#include "engine/storage/table/KMRDiskBlobManager.h"

class TKMRTemporaryBlobFile {
 public:
  static constexpr int32_t kHeaderSize = 20;
  static constexpr int32_t kMemoryCapacity = 1048576;

  explicit TKMRTemporaryBlobFile(bool memoryOnly);

  // Appends the header (StoredSize := stored's size) and the whole content of stored; answers the
  // value's position. Codes: seek to the end seekCode, header writeCode.
  int64_t Append(TKMRBlobValueHeader header, TKMRStream& stored, int32_t seekCode, int32_t writeCode);
  // The same from header.StoredSize bytes at data.
  int64_t AppendData(const TKMRBlobValueHeader& header, const uint8_t* data, int32_t seekCode, int32_t writeCode);
  // The header of the value at position.
  TKMRBlobValueHeader ReadHeader(int64_t position, int32_t seekCode, int32_t readCode);
  // Replaces dest's content by the value's stored bytes; answers the header.
  TKMRBlobValueHeader CopyValueTo(int64_t position, TKMRStream& dest, int32_t seekCode, int32_t readCode);
  // The value's stored bytes.
  std::vector<uint8_t> ReadValue(int64_t position, TKMRBlobValueHeader& header, int32_t seekCode, int32_t readCode);

  TKMRStream& Stream() { return *stream_; }

 private:
  std::unique_ptr<TKMRStream> stream_;
};
