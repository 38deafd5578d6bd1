// TKMRCompressedBLOBStream: presents one BLOB value, stored in an underlying stream from
// StartPosition on, as a plain stream of its uncompressed bytes. With the algorithm NONE the bytes
// pass through unchanged. Otherwise the value is a sequence of independently compressed blocks
// (see TKMRCompressedStreamBlockHeadersArray for the 20-byte block header): every block but the
// last holds exactly BlockSize uncompressed bytes, the last 1 to BlockSize. A compressed value
// only grows at its end: a write inside it writes nothing and answers 0; a seek past the end
// followed by a write fills the gap with zeros. Every write and size change keeps the caller's
// descriptor's BlockCount and UncompressedSize current. The underlying stream is not owned.
//
// A block size of 0 or below gets the default for the mode (0: 102400; 1-3: 524288; 4-6: 1048576;
// 7 and above: 1572864), for a new value and for a stored one alike. Opening a stored value
// checks every header against the stream and the block size, and every read checks its block's
// decompressed size and checksum, so damaged stored bytes raise EKMRException and never make the
// stream read outside its buffers or allocate more than a block:
//   10080 / 10103  the underlying stream cannot be set to StartPosition (set-position format)
//   10081  NONE: fewer stored bytes than UncompressedSize; 10082: a header or its block's bytes
//          run past the end of the stream ("Stream size = %d too small. Should be at least = %d")
//   10083  a header whose sizes do not fit (CompSize below 1, BlockLength not CompSize + 20)
//   10085  a block does not compress; 10086 its stored bytes cannot be read
//   10087  a block does not decompress; 10088 its size differs from its header (also a header
//          whose UncompSize is not BlockSize for an inner block or not 1 to BlockSize for the last)
//   10089  checksum mismatch; 10090 read of a non-positive piece
//   10091, 10092, 10097, 10098  extension failed; 10093 to 10096 truncation failed;
//   10099 to 10102  a block cannot be placed or written
// With Tolerant, a stored value shorter than its descriptor says is cut to the whole blocks
// present instead of raising 10081 / 10082.
#pragma once

#include <cstdint>

#include "engine/foundation/KMRCompressedStreamBlockHeadersArray.h"
#include "engine/foundation/KMRCompression.h"
#include "engine/foundation/KMRStream.h"

struct TKMRBlobStreamDescriptor {
  int32_t BlockSize = 0;         // uncompressed bytes per block; 0: the default for the mode
  int64_t BlockCount = 0;        // blocks stored
  int64_t UncompressedSize = 0;  // size of the value (read only for NONE)
  int64_t StartPosition = 0;     // offset of the first block in the underlying stream
  uint8_t CompressionAlgorithm = caNone;
  uint8_t CompressionMode = 0;
};

class TKMRCompressedBLOBStream : public TKMRStream {
 public:
  // The default block size for a compression mode.
  static int32_t DefaultBlockSize(uint8_t mode) noexcept;

  // isNew: an empty value is started and nothing is read from underlying. The descriptor must
  // outlive the stream; the stream writes its block size, block count and size back into it.
  TKMRCompressedBLOBStream(rtl::TStream& underlying, TKMRBlobStreamDescriptor& descriptor, bool isNew,
                           bool tolerant);
  ~TKMRCompressedBLOBStream() override = default;

  // Compressed: the logical size; NONE: as the base class (seek to the end).
  int64_t GetSize() override;
  void SetSize(int64_t newSize) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  // Compressed: a target of 0 or below gives 0; any target beyond the end is allowed.
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override;

  // The size of the underlying stream (the stored value with its headers when StartPosition is 0).
  int64_t GetCompressedSize();

  rtl::TStream& Underlying() const noexcept { return underlying_; }
  const TKMRBlobStreamDescriptor& Descriptor() const noexcept { return descriptor_; }
  TKMRCompressionAlgorithm Algorithm() const noexcept { return alg_; }
  uint8_t Mode() const noexcept { return mode_; }
  bool Tolerant() const noexcept { return tolerant_; }
  int32_t BlockCount() const noexcept { return static_cast<int32_t>(directory_.Count); }
  int64_t UncompressedSize() const noexcept { return uncompressedSize_; }
  int32_t CurrentBlock() const noexcept { return currentBlock_; }
  const TKMRCompressedStreamBlockHeadersArray& Directory() const noexcept { return directory_; }

 private:
  bool Compressed() const noexcept { return alg_ != caNone; }
  void LoadHeaders();
  // Block i decompressed and checked; holds exactly its UncompSize bytes.
  TKMRCompressionBuffer ReadBlock(int32_t i);
  // Compresses size bytes into the header of entry currentBlock_ and stores header and bytes at
  // that entry's position.
  void WriteBlock(const uint8_t* data, int32_t size);
  // Compresses data into header (CompSize, UncompSize, Crc32, BlockLength); 10085 on failure.
  void CompressBlock(const uint8_t* data, int32_t size, TKMRCompressedStreamBlockHeader& header,
                     TKMRCompressionBuffer& out);
  void Extend(int64_t newSize);
  void Truncate(int64_t newSize);
  void SyncDescriptor() noexcept;

  rtl::TStream& underlying_;
  TKMRBlobStreamDescriptor& descriptor_;
  TKMRCompressionAlgorithm alg_;
  uint8_t mode_;
  bool tolerant_;
  TKMRCompressedStreamBlockHeadersArray directory_;
  int64_t uncompressedSize_ = 0;
  int32_t currentBlock_ = 0;
  int64_t position_ = 0;
};
