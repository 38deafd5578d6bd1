/*
 * Wraps single stream operations so that an incomplete one raises an error carrying the caller's
 * code. Each function notes the position first, because the operation itself moves it and the
 * message needs the earlier value.
 */
#include "engine/foundation/KMRStreamChecked.h"

#include "engine/foundation/KMRExcept.h"

void ReadStreamChecked(void* buffer, int32_t count, rtl::TStream& stream, int32_t nativeError) {
  const int64_t position = stream.Position();
  const int32_t read = stream.Read(buffer, count);
  // Bytes already read stay in the buffer and the stream is not moved back.
  if (read != count)
    RaiseKMR(nativeError, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
             {position, stream.Size(), count, read});
}

void WriteStreamChecked(const void* buffer, int32_t count, rtl::TStream& stream, int32_t nativeError) {
  const int64_t position = stream.Position();
  const int32_t written = stream.Write(buffer, count);
  if (written != count)
    RaiseKMR(nativeError,
             "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d",
             {position, stream.Size(), count, written});
}

void SetStreamPositionChecked(rtl::TStream& stream, int32_t nativeError, int64_t newPosition) {
  const int64_t position = stream.Position();
  stream.SetPosition(newPosition);
  // SetPosition gives no result here, so the position is read back to learn whether the seek
  // succeeded.
  if (stream.Position() != newPosition)
    RaiseKMR(nativeError, "Cannot set stream position to %d. Position = %d, Size = %d",
             {newPosition, position, stream.Size()});
}
