/*
 * Streams a file through positional reads and writes, keeping the current position in the object
 * rather than in the descriptor. The constructor either creates or opens the file and raises if no
 * usable handle results. Read, Write, Seek and SetSize then all work from position_ and update it.
 */
#include "engine/foundation/KMRFileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/foundation/KMRExcept.h"
#include "platform/rtl/OSError.h"

namespace {

// A directory opens on this platform but is no file to stream.
bool IsRegularOrDevice(const rtl::FileHandle& handle) {
  struct stat st;
  return ::fstat(handle.Fd(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int AccessFlags(uint16_t mode) {
  switch (mode & 3) {
    case 0:
      return O_RDONLY;
    case 1:
      return O_WRONLY;
    case 2:
      return O_RDWR;
    // Access value 3 has no open flag; -1 makes the constructor skip the open, and the closed
    // handle then raises 10105.
    default:
      return -1;
  }
}

}  // namespace

TKMRFileStream::TKMRFileStream(const std::string& fileName, uint16_t mode, bool isTemporary)
    : fileName_(fileName), mode_(mode), isTemporary_(isTemporary) {
  int error = 0;
  // The whole word is compared before any bits are masked, because 0xFFFF & 3 is 3, which
  // AccessFlags rejects.
  if (mode == kCreateMode) {
    handle_ = rtl::FileHandle::TryOpen(fileName, O_RDWR | O_CREAT | O_TRUNC, 0666, error);
    if (!handle_.IsOpen() || !IsRegularOrDevice(handle_)) RaiseKMR(10104, "Cannot create file. FileName = %s", {fileName});
    // An unlinked file lives on until its last descriptor closes, so the stream stays usable. Only
    // this branch acts on isTemporary; an existing file opened with it keeps its name.
    if (isTemporary) ::unlink(fileName.c_str());
  } else {
    const int flags = AccessFlags(mode);
    if (flags >= 0) handle_ = rtl::FileHandle::TryOpen(fileName, flags, 0, error);
    if (!handle_.IsOpen() || !IsRegularOrDevice(handle_))
      RaiseKMR(10105, "Cannot open file. FileName = %s, Mode = %d", {fileName, mode});
  }
  SetBlockSize(kDefaultBlockSize);
}

TKMRFileStream::~TKMRFileStream() = default;

int64_t TKMRFileStream::GetSize() { return handle_.Size(); }

void TKMRFileStream::SetSize(int64_t newSize) {
  const int64_t position = position_;
  if (!handle_.Truncate(newSize)) rtl::RaiseLastOSError();
  // Shrinking pulls the position back to the new end: position 100 with newSize 40 becomes 40.
  // Growing leaves it alone.
  position_ = newSize < position ? newSize : position;
}

int32_t TKMRFileStream::Read(void* buffer, int32_t count) {
  if (count < 1) return 0;
  const int64_t n = handle_.ReadAt(buffer, count, position_);
  if (n <= 0) return 0;
  // The position moves by the bytes actually transferred, so after a short read the next call
  // continues where this one stopped.
  position_ += n;
  return static_cast<int32_t>(n);
}

int32_t TKMRFileStream::Write(const void* buffer, int32_t count) {
  if (count < 1) return 0;
  int64_t end;
  // A write whose end would pass the int64_t range is refused before any byte goes out.
  if (__builtin_add_overflow(position_, static_cast<int64_t>(count), &end)) return 0;
  const int64_t n = handle_.WriteAt(buffer, count, position_);
  if (n <= 0) return 0;
  position_ += n;
  return static_cast<int32_t>(n);
}

int64_t TKMRFileStream::Seek(int64_t offset, rtl::TSeekOrigin origin) {
  const int64_t target = rtl::SeekTarget(offset, origin, position_, [this] { return handle_.Size(); });
  if (target >= 0) position_ = target;
  return target;
}
