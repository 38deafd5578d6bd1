/*
 * Copies whole streams block by block through a temporary buffer, reporting progress as it goes.
 * Both copy directions save the two positions, transfer until the wanted bytes are through, and
 * restore the positions only on success. A short read or write ends the copy with an exception,
 * and what was already written stays in the target. The copies do not take the stream's lock, so
 * callers sharing a stream must hold it themselves.
 */
#include "engine/foundation/KMRStream.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryBlock.h"
#include "platform/rtl/Checked.h"

TKMRStream::TKMRStream() = default;

void TKMRStream::Lock() { lock_.lock(); }

void TKMRStream::Unlock() { lock_.unlock(); }

// The handler runs inside the copy loop on the copying thread, so an exception it throws abandons
// the copy with the positions not restored.
void TKMRStream::DoProgress(double percent) {
  if (onProgress_) onProgress_(this, percent);
}

namespace {

const char kReadFormat[] = "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
const char kWriteFormat[] =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";

}  // namespace

void TKMRStream::CopyToStream(rtl::TStream& dest) {
  const int32_t blockSize = blockSize_;
  if (blockSize <= 0) RaiseKMR(10418, "Stream block size = 0 is not allowed");
  const int64_t ownPosition = Position();
  const int64_t destPosition = dest.Position();
  SetPosition(0);
  DoProgress(0);
  const int64_t total = Size();
  TKMRMemoryBlock buffer(blockSize);
  int64_t copied = 0;
  // With 250000 bytes and the default block size the chunks are 102400, 102400 and 45200; an empty
  // stream skips the loop and reports only 0 and 100.
  while (copied < total) {
    const int64_t left = rtl::CheckedSub(total, copied);
    const int32_t n = blockSize < left ? blockSize : rtl::CheckedCast<int32_t>(rtl::CheckedSub(Size(), copied));
    const int64_t p = Position();
    const int32_t read = Read(buffer.Get(), n);
    // A stream that shrank under the copy (n of 0 or less) would never finish: a short read too.
    if (read != n || n <= 0) RaiseKMR(10146, kReadFormat, {p, Size(), n, read});
    const int64_t q = dest.Position();
    const int32_t written = dest.Write(buffer.Get(), n);
    if (written != n) RaiseKMR(10147, kWriteFormat, {q, dest.Size(), n, written});
    copied = rtl::CheckedAdd(copied, static_cast<int64_t>(n));
    DoProgress(static_cast<double>(copied) / static_cast<double>(Size()) * 100.0);
  }
  buffer.Free();
  SetPosition(ownPosition);
  // This returns dest to where the copied data begins, not to its end, so a caller that wants to
  // append more must seek first.
  dest.SetPosition(destPosition);
  DoProgress(100);
}

void TKMRStream::CopyAllFromStream(rtl::TStream& source) { CopyFromStream(source, source.Size(), 0); }

void TKMRStream::CopyFromStream(rtl::TStream& source, int64_t count, int64_t fromPosition) {
  const int32_t blockSize = blockSize_;
  if (blockSize <= 0) RaiseKMR(10419, "Stream block size = 0 is not allowed");
  const int64_t ownPosition = Position();
  const int64_t sourcePosition = source.Position();
  source.SetPosition(fromPosition);
  // The old content is gone before the first byte is read, so a failed copy cannot bring it back,
  // and source must not be this same stream.
  SetSize(0);
  SetPosition(0);
  DoProgress(0);
  TKMRMemoryBlock buffer(blockSize);
  const int64_t end = rtl::CheckedAdd(fromPosition, count);
  // A start the source cannot reach (a negative one, say) would copy from wherever the source
  // stood: it is a read that falls short before the first byte.
  if (count > 0 && source.Position() != fromPosition)
    RaiseKMR(10148, kReadFormat, {fromPosition, source.Size(), count < blockSize ? count : int64_t{blockSize}, 0});
  for (int64_t at = source.Position(); at < end; at = source.Position()) {
    const int64_t left = rtl::CheckedSub(end, at);
    const auto n = static_cast<int32_t>(left < blockSize ? left : blockSize);
    const int32_t read = source.Read(buffer.Get(), n);
    if (read != n) RaiseKMR(10148, kReadFormat, {at, source.Size(), n, read});
    const int64_t q = Position();
    const int32_t written = Write(buffer.Get(), n);
    if (written != n) RaiseKMR(10149, kWriteFormat, {q, Size(), n, written});
    // The percentage is the place in the whole source, not the share of count: copying 200 bytes
    // from position 500 of 1000 in blocks of 100 reports 60, then 70, then the final 100.
    DoProgress(static_cast<double>(source.Position()) / static_cast<double>(source.Size()) * 100.0);
  }
  buffer.Free();
  source.SetPosition(sourcePosition);
  SetPosition(ownPosition);
  DoProgress(100);
}
