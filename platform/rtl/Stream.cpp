/*
 * Builds the size query and the exact-count transfers on a descendant's virtual Seek, Read and
 * Write, all working through the stream's one position.
 */
#include "platform/rtl/Stream.h"

#include <algorithm>
#include <limits>

#include "platform/rtl/Exception.h"

namespace rtl {

int64_t TStream::GetSize() {
  const int64_t position = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

namespace {
constexpr int64_t kMaxPiece = std::numeric_limits<int32_t>::max();
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count < 0) throw EReadError();
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    // A count of 3,000,000,000 goes as 2,147,483,647 and then 852,516,353 bytes, since Read takes
    // an int32.
    const auto piece = static_cast<int32_t>(std::min(count, kMaxPiece));
    if (Read(p, piece) != piece) throw EReadError();
    p += piece;
    count -= piece;
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0) throw EWriteError();
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    const auto piece = static_cast<int32_t>(std::min(count, kMaxPiece));
    // Nothing is rolled back here when a later piece falls short.
    if (Write(p, piece) != piece) throw EWriteError();
    p += piece;
    count -= piece;
  }
}

}  // namespace rtl
