// TKMRTemporaryStream: a stream that starts in memory and moves, once and for good, into a
// delete-on-close temporary file ("KMR" prefix, in the temporary directory) when a write would
// make its content larger than MemoryThreshold (1048576 bytes). The test counts the size of the
// content plus the bytes written, not where they land. With MemoryOnly it never moves. Exactly
// one inner stream exists at a time and the temporary stream owns it; Read, Seek and SetSize go
// to it. If the move fails (no temporary file can be made, or the copy into it falls short) the
// content and the position stay in memory, nothing is left on disk, and the error is raised.
//
// MakeTempFileName: a new unique name in the temporary directory with the prefix "KMR"; the
// empty file is created at once, so the name is not handed out twice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/KMRFileStream.h"
#include "engine/foundation/KMRMemoryStream.h"
#include "engine/foundation/KMRStream.h"

std::string MakeTempFileName();

class TKMRTemporaryStream : public TKMRStream {
 public:
  static constexpr int32_t kMemoryThreshold = 1048576;

  explicit TKMRTemporaryStream(bool memoryOnly = false);
  ~TKMRTemporaryStream() override;

  int64_t GetSize() override;
  void SetSize(int64_t newSize) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override;

  int32_t MemoryThreshold() const noexcept { return memoryThreshold_; }
  bool InMemory() const noexcept { return inMemory_; }
  bool MemoryOnly() const noexcept { return memoryOnly_; }
  // The temporary file's name once the content moved there, else empty.
  const std::string& FileName() const noexcept { return fileName_; }
  // The inner stream that exists (the other one is nil).
  TKMRMemoryStream* MemoryStream() const noexcept { return memoryStream_.get(); }
  TKMRFileStream* FileStream() const noexcept { return fileStream_.get(); }

 private:
  TKMRStream& Inner() noexcept;
  void MoveToFile();

  int32_t memoryThreshold_ = kMemoryThreshold;
  std::unique_ptr<TKMRMemoryStream> memoryStream_;
  std::unique_ptr<TKMRFileStream> fileStream_;
  std::string fileName_;
  bool inMemory_ = true;
  bool memoryOnly_;
};
