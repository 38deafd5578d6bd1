// TKMRFileStream: a stream on an operating-system file.
//
// Mode 0xFFFF (kCreateMode) creates the file, replacing an existing one, for reading and
// writing; with IsTemporary the file is deleted when the stream closes (its name is removed at
// once, so nothing is left on disk even if the process dies). Any other Mode opens an existing
// file with the platform's open-mode word: the low two bits give the access (0 read, 1 write,
// 2 read and write), the share bits are accepted and not enforced.
//   10104 "Cannot create file. FileName = %s"
//   10105 "Cannot open file. FileName = %s, Mode = %d"
// Read and Write never raise: a failed system call answers 0 (or the bytes moved before it).
// Seek answers -1 for a negative target and leaves the position unchanged. SetSize raises the
// platform's EOSError when the system refuses the new size.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/KMRStream.h"
#include "platform/rtl/FileHandle.h"

class TKMRFileStream : public TKMRStream {
 public:
  static constexpr uint16_t kCreateMode = 0xFFFF;
  // The platform's open-mode bits.
  static constexpr uint16_t fmOpenRead = 0x0000;
  static constexpr uint16_t fmOpenWrite = 0x0001;
  static constexpr uint16_t fmOpenReadWrite = 0x0002;
  static constexpr uint16_t fmShareExclusive = 0x0010;
  static constexpr uint16_t fmShareDenyWrite = 0x0020;
  static constexpr uint16_t fmShareDenyNone = 0x0040;

  TKMRFileStream(const std::string& fileName, uint16_t mode, bool isTemporary);
  ~TKMRFileStream() override;

  int64_t GetSize() override;
  void SetSize(int64_t newSize) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override;

  // The descriptor; negative when none.
  int Handle() const noexcept { return handle_.Fd(); }
  const std::string& FileName() const noexcept { return fileName_; }
  uint16_t Mode() const noexcept { return mode_; }
  bool IsTemporary() const noexcept { return isTemporary_; }

 private:
  rtl::FileHandle handle_;
  std::string fileName_;
  uint16_t mode_;
  bool isTemporary_;
  int64_t position_ = 0;
};
