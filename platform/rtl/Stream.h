// TStream: the run-time library's stream base. Positions and sizes are 64-bit; single transfers
// (Read, Write) move at most an int32 count. Descendants implement Read, Write, Seek and
// SetSize; GetSize, Position, SetPosition, ReadBuffer and WriteBuffer are built on them.
//
// Contracts every descendant keeps:
//   Read / Write   return the number of bytes moved (0 for a count below 1); they never raise
//                  for a short transfer, the caller compares the count.
//   Seek           returns the new position, or -1 when the position cannot be reached (a
//                  negative or unrepresentable target, an invalid origin, a failed system call);
//                  the position is then unchanged.
//   ReadBuffer / WriteBuffer  move exactly count bytes or raise EReadError ("Stream read error")
//                  / EWriteError ("Stream write error").
#pragma once

#include <cstdint>
#include <limits>

namespace rtl {

// Origin of a seek: the platform's origin word values.
enum TSeekOrigin : uint16_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // The size in bytes. The default seeks to the end, notes the position and seeks back.
  virtual int64_t GetSize();
  virtual void SetSize(int64_t newSize) = 0;
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Size() { return GetSize(); }
  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }

  // Read or write exactly count bytes (in int32 pieces when count is larger); a short transfer
  // or a negative count raises EReadError / EWriteError.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
};

// The position a Seek(offset, origin) reaches for a descendant standing at `position`.
// endSize() gives the size; it is called only for soEnd, and a negative answer is a failure.
// Answers -1 for an invalid origin, a failed size, or a target that overflows, is negative or
// lies past maxTarget; the descendant then keeps its position.
template <typename EndSize>
int64_t SeekTarget(int64_t offset, TSeekOrigin origin, int64_t position, EndSize&& endSize,
                   int64_t maxTarget = std::numeric_limits<int64_t>::max()) {
  int64_t base;
  switch (origin) {
    case soBeginning:
      base = 0;
      break;
    case soCurrent:
      base = position;
      break;
    case soEnd:
      base = endSize();
      if (base < 0) return -1;
      break;
    default:
      return -1;
  }
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0 || target > maxTarget) return -1;
  return target;
}

}  // namespace rtl
