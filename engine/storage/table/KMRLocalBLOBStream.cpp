/*
 * Gives a cursor a seekable view of one field's value. Open prepares a temporary stream, filled or
 * empty, and hands it to the constructor, which lays the compressed stream over it. Reads and
 * seeks are passed on directly, while writes and size changes first have to pass the open mode
 * check.
 */
#include "engine/storage/table/KMRLocalBLOBStream.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/values/definitions/KMRFieldDef.h"

// The compressed stream is built on *underlying_ and descriptor_, so both members must stay
// declared before blobStream_: members are initialised in declaration order and destroyed in
// reverse.
TKMRLocalBLOBStream::TKMRLocalBLOBStream(std::unique_ptr<TKMRTemporaryStream> underlying,
                                         const TKMRBlobStreamDescriptor& descriptor, bool isNew, TKMRCursor* cursor,
                                         uint8_t openMode, int32_t fieldNo)
    : OpenMode(openMode),
      FieldNo(fieldNo),
      Cursor(cursor),
      underlying_(std::move(underlying)),
      descriptor_(descriptor),
      blobStream_(std::make_unique<TKMRCompressedBLOBStream>(*underlying_, descriptor_, isNew, false)) {}

TKMRLocalBLOBStream::~TKMRLocalBLOBStream() = default;

std::unique_ptr<TKMRLocalBLOBStream> TKMRLocalBLOBStream::Open(const TKMRFieldDef& field, TKMRCursor* cursor,
                                                               int32_t fieldNo, uint8_t openMode, bool memoryOnly,
                                                               bool startEmpty, const FillFunction& fill,
                                                               int32_t zeroBlockSizeCode) {
  if (field.BlobBlockSize == 0) RaiseKMR(zeroBlockSizeCode, "Stream block size = 0 is not allowed");
  TKMRBlobStreamDescriptor descriptor;
  descriptor.BlockSize = field.BlobBlockSize;
  descriptor.CompressionAlgorithm = field.BlobCompressionAlgorithm;
  descriptor.CompressionMode = field.BlobCompressionMode;
  descriptor.StartPosition = 0;
  auto underlying = std::make_unique<TKMRTemporaryStream>(memoryOnly);
  // Write mode discards the old value: with openMode 0 the fill is skipped even when startEmpty is
  // false.
  const bool isNew = startEmpty || openMode == kOpenWrite;
  if (!isNew) {
    // The block count and size must be known before the constructor copies the descriptor.
    fill(*underlying, descriptor.BlockCount, descriptor.UncompressedSize);
    // Filling moves the position past the stored bytes, while the descriptor says they start at 0.
    underlying->SetPosition(0);
  }
  // The constructor is private, so std::make_unique cannot call it.
  return std::unique_ptr<TKMRLocalBLOBStream>(
      new TKMRLocalBLOBStream(std::move(underlying), descriptor, isNew, cursor, openMode, fieldNo));
}

void TKMRLocalBLOBStream::SetSize(int64_t newSize) {
  if (OpenMode == kOpenRead) RaiseKMR(10116, "Cannot write to read only stream");
  blobStream_->SetSize(newSize);
}

int32_t TKMRLocalBLOBStream::Read(void* buffer, int32_t count) { return blobStream_->Read(buffer, count); }

int32_t TKMRLocalBLOBStream::Write(const void* buffer, int32_t count) {
  if (OpenMode == kOpenRead) RaiseKMR(10115, "Cannot write to read only stream");
  return blobStream_->Write(buffer, count);
}

int64_t TKMRLocalBLOBStream::Seek(int64_t offset, rtl::TSeekOrigin origin) { return blobStream_->Seek(offset, origin); }
