// The stored form of an engine value (part of the table metadata in the database file):
//   offset 0  1 byte   DataType                                   write 10179 / read 10183
//   offset 1  1 byte   NULL byte: 255 NULL, 0 not NULL            write 10180 / read 10184
//   offset 2  4 bytes  DataSize, int32 little-endian (not NULL)   write 10181 / read 10185
//   offset 6  DataSize bytes in the native form (not NULL)       write 10182 / read 10186
// A stored size that is negative or larger than what is left in the stream raises 10186 with the
// stream's read message before anything is allocated.
#include <cstdint>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryBlock.h"
#include "engine/foundation/KMRStreamChecked.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/Stream.h"

void TKMRVariant::SaveToStream(rtl::TStream& stream) const {
  WriteStreamChecked(&DataType, 1, stream, 10179);
  // A value without a buffer is stored as NULL whatever its flag says.
  const uint8_t nullByte = IsNull() ? (NullFlag != 0 ? NullFlag : kNull) : 0;
  WriteStreamChecked(&nullByte, 1, stream, 10180);
  if (nullByte != 0) return;
  const int32_t size = DataSize;
  WriteStreamChecked(&size, 4, stream, 10181);
  WriteStreamChecked(Data, size, stream, 10182);
}

void TKMRVariant::LoadFromStream(rtl::TStream& stream) {
  Clear(bftUnknown);
  uint8_t type = 0, nullByte = 0;
  ReadStreamChecked(&type, 1, stream, 10183);
  DataType = type;
  ReadStreamChecked(&nullByte, 1, stream, 10184);
  if (nullByte != 0) return;
  int32_t size = 0;
  ReadStreamChecked(&size, 4, stream, 10185);
  if (size == 0) return;  // nothing stored: the value has no buffer and reads as NULL
  const int64_t position = stream.Position();
  const int64_t streamSize = stream.Size();
  if (size < 0 || size > streamSize - position)
    RaiseKMR(10186, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
             {position, streamSize, size, 0});
  TKMRMemoryBlock block(size);
  ReadStreamChecked(block.Get(), size, stream, 10186);
  Data = block.Release();
  DataSize = size;
  NullFlag = 0;
}
