// Checked stream transfers: read, write or seek, and raise EKMRException with the caller's own
// native error code when the stream moves fewer bytes than asked or does not reach the position:
//   ReadStreamChecked   "Cannot read from stream. Position = %d, Stream size = %d,
//                        Block size = %d, Bytes Read = %d"
//   WriteStreamChecked  "Cannot write to stream. Position = %d, Stream size = %d,
//                        Block size = %d, Bytes Write = %d"
//                       (position before the transfer, the stream's size, count, bytes moved)
//   SetStreamPositionChecked  "Cannot set stream position to %d. Position = %d, Size = %d"
//                       (the position asked for, the position before the call, the size)
// A negative count always falls short.
#pragma once

#include <cstdint>

#include "platform/rtl/Stream.h"

void ReadStreamChecked(void* buffer, int32_t count, rtl::TStream& stream, int32_t nativeError);
void WriteStreamChecked(const void* buffer, int32_t count, rtl::TStream& stream, int32_t nativeError);
void SetStreamPositionChecked(rtl::TStream& stream, int32_t nativeError, int64_t newPosition);
