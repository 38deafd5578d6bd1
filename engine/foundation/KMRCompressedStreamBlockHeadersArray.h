// TKMRCompressedStreamBlockHeadersArray: the block directory of a compressed BLOB value. A
// compressed value is stored as blocks one after another, each a 20-byte header (below) followed
// by its compressed bytes; the directory holds every block's header together with the offset of
// that header in the underlying stream, in block order, so that a block is found without reading
// the ones before it. Capacity grows by steps that double (20, 60, 140, 300, ...) up to 10000
// entries per step, and shrinks by doubling steps as well.
//
// Stored header (TKMRCompressedStreamBlockHeader), 20 bytes, little-endian, no padding:
//   0 int32 CompSize     compressed bytes that follow the header
//   4 int32 UncompSize   uncompressed bytes in the block
//   8 uint32 Crc32       CalcCRC32(0, ...) of the uncompressed bytes
//  12 int64 BlockLength  CompSize + 20, the distance from this header to the next
#pragma once

#include <cstdint>
#include <vector>

struct TKMRCompressedStreamBlockHeader {
  static constexpr int32_t kStoredSize = 20;

  int32_t CompSize = 0;
  int32_t UncompSize = 0;
  uint32_t Crc32 = 0;
  int64_t BlockLength = 0;

  // The 20 stored bytes.
  void Store(uint8_t* p) const noexcept;
  static TKMRCompressedStreamBlockHeader Load(const uint8_t* p) noexcept;
};

class TKMRCompressedStreamBlockHeadersArray {
 public:
  TKMRCompressedStreamBlockHeadersArray() = default;
  ~TKMRCompressedStreamBlockHeadersArray() { SetSize(0); }
  TKMRCompressedStreamBlockHeadersArray(const TKMRCompressedStreamBlockHeadersArray&) = delete;
  TKMRCompressedStreamBlockHeadersArray& operator=(const TKMRCompressedStreamBlockHeadersArray&) = delete;

  // Sets the number of entries in use; new entries are zero. 0 empties both arrays. A negative
  // count raises rtl::Exception "Invalid block count".
  void SetSize(int64_t newCount);
  // Adds an entry at the end.
  void Append(const TKMRCompressedStreamBlockHeader& header, int64_t position);
  // The index of the last entry whose stored offset is at most offset; 0 when there is none.
  int32_t FindBlock(int64_t offset) const noexcept;

  int64_t GrowStep = 10;
  int64_t ShrinkStep = 10;
  int64_t MaxStep = 10000;
  int64_t Capacity = 0;
  std::vector<TKMRCompressedStreamBlockHeader> Headers;  // Capacity entries, Count in use
  std::vector<int64_t> Positions;                        // offset of each header, as Headers
  int64_t Count = 0;
};
