#include "engine/foundation/KMRTemporaryStream.h"

#include <unistd.h>

#include "platform/rtl/TempFile.h"

std::string MakeTempFileName() { return rtl::MakeTempFile("KMR"); }

TKMRTemporaryStream::TKMRTemporaryStream(bool memoryOnly)
    : memoryStream_(std::make_unique<TKMRMemoryStream>()), memoryOnly_(memoryOnly) {
  SetBlockSize(kDefaultBlockSize);
}

TKMRTemporaryStream::~TKMRTemporaryStream() = default;

TKMRStream& TKMRTemporaryStream::Inner() noexcept {
  if (inMemory_) return *memoryStream_;
  return *fileStream_;
}

int64_t TKMRTemporaryStream::GetSize() { return Inner().GetSize(); }

void TKMRTemporaryStream::SetSize(int64_t newSize) { Inner().SetSize(newSize); }

int32_t TKMRTemporaryStream::Read(void* buffer, int32_t count) { return Inner().Read(buffer, count); }

int64_t TKMRTemporaryStream::Seek(int64_t offset, rtl::TSeekOrigin origin) { return Inner().Seek(offset, origin); }

int32_t TKMRTemporaryStream::Write(const void* buffer, int32_t count) {
  if (inMemory_ && !memoryOnly_ && memoryStream_->GetSize() + count > memoryThreshold_) MoveToFile();
  return Inner().Write(buffer, count);
}

void TKMRTemporaryStream::MoveToFile() {
  std::string name = MakeTempFileName();
  std::unique_ptr<TKMRFileStream> file;
  try {
    file = std::make_unique<TKMRFileStream>(name, TKMRFileStream::kCreateMode, true);
  } catch (...) {
    // The name was taken by creating an empty file; it must not stay behind.
    ::unlink(name.c_str());
    throw;
  }
  const int64_t position = memoryStream_->Position();
  try {
    file->CopyAllFromStream(*memoryStream_);
  } catch (...) {
    // A copy that fails (a full disk) leaves the content where it was, at the same position;
    // the file, already unlinked, goes with its stream.
    memoryStream_->SetPosition(position);
    throw;
  }
  file->SetPosition(position);
  fileName_ = std::move(name);
  fileStream_ = std::move(file);
  memoryStream_.reset();
  inMemory_ = false;
}
