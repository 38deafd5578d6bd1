// TKMRStream: the base of the engine's streams (memory, file, temporary, compressed BLOB and the
// storage engine's BLOB streams). Positions and sizes are 64-bit. It adds to the run-time stream
// whole-stream copies in chunks of BlockSize bytes (102400 unless a descendant sets another)
// with a progress event, a lock for callers that share a stream, and a modified flag.
//
// Copies raise EKMRException:
//   10418 / 10419  "Stream block size = 0 is not allowed" (CopyToStream / CopyFromStream; also
//                  for a negative block size)
//   10146 / 10148  "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d,
//                  Bytes Read = %d" (short read in CopyToStream / CopyFromStream; also a
//                  start position the source cannot reach, with 0 bytes read)
//   10147 / 10149  "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d,
//                  Bytes Write = %d" (short write in CopyToStream / CopyFromStream)
// Positions are put back after a copy, not after a raised error. Chunk sums trap on overflow.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/rtl/Stream.h"

class TKMRStream;

// Progress of a copy: Sender and Percent (0 at the start, 100 at the end).
using TKMRProgressEvent = std::function<void(TKMRStream* sender, double percent)>;

class TKMRStream : public rtl::TStream {
 public:
  static constexpr int32_t kDefaultBlockSize = 102400;

  TKMRStream();

  // The stream's lock (recursive); nothing in the engine takes it on its own.
  virtual void Lock();
  virtual void Unlock();

  int32_t BlockSize() const noexcept { return blockSize_; }
  void SetBlockSize(int32_t blockSize) noexcept { blockSize_ = blockSize; }
  uint8_t Modified() const noexcept { return modified_; }
  void SetModified(uint8_t modified) noexcept { modified_ = modified; }
  const TKMRProgressEvent& OnProgress() const noexcept { return onProgress_; }
  void SetOnProgress(TKMRProgressEvent handler) { onProgress_ = std::move(handler); }

  // Calls OnProgress when one is assigned.
  void DoProgress(double percent);

  // Writes the whole content of this stream into dest at dest's current position.
  void CopyToStream(rtl::TStream& dest);
  // CopyFromStream(source, source's size, 0).
  void CopyAllFromStream(rtl::TStream& source);
  // Replaces the content of this stream by count bytes of source read from fromPosition.
  void CopyFromStream(rtl::TStream& source, int64_t count, int64_t fromPosition);

 private:
  std::recursive_mutex lock_;
  int32_t blockSize_ = kDefaultBlockSize;
  uint8_t modified_ = 0;
  TKMRProgressEvent onProgress_;
};
