// TKMRLocalBLOBStream: the stream a cursor reads and writes a BLOB, MEMO or WIDEMEMO field
// through, the same for every back end. It owns a temporary stream holding the field's stored
// bytes and the compressed BLOB stream over it (with the field's block size and compression),
// and enforces the open mode: 0 write (starts empty), 1 read (writes and size changes refused:
// 10115 / 10116 "Cannot write to read only stream"), 2 read and write.
//
// Open builds it: the stream starts empty for mode 0, without a record buffer, or for a NULL
// field; otherwise the back end's fill writes the stored bytes into the underlying stream and
// gives the block count and size. The table object takes a changed stream back into the record
// buffer when the cursor closes it (the stream's Modified flag says whether it changed).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/foundation/KMRCompressedBLOBStream.h"
#include "engine/foundation/KMRTemporaryStream.h"

class TKMRCursor;
class TKMRFieldDef;

class TKMRLocalBLOBStream : public TKMRStream {
 public:
  static constexpr uint8_t kOpenWrite = 0;
  static constexpr uint8_t kOpenRead = 1;
  static constexpr uint8_t kOpenReadWrite = 2;

  // Writes the stored bytes into the underlying stream and sets the block count and size.
  using FillFunction = std::function<void(rtl::TStream& underlying, int64_t& blockCount, int64_t& uncompressedSize)>;

  // The stream of field fieldNo; startEmpty: no stored value to read (no buffer, NULL field).
  // zeroBlockSizeCode: the back end's code for a field whose block size is 0 ("Stream block size
  // = 0 is not allowed").
  static std::unique_ptr<TKMRLocalBLOBStream> Open(const TKMRFieldDef& field, TKMRCursor* cursor, int32_t fieldNo,
                                                   uint8_t openMode, bool memoryOnly, bool startEmpty,
                                                   const FillFunction& fill, int32_t zeroBlockSizeCode);

  ~TKMRLocalBLOBStream() override;

  uint8_t OpenMode;
  rtl::TStream* Owner = nullptr;  // the component stream wrapping this one, not owned
  int32_t FieldNo;
  TKMRCursor* Cursor;  // not owned

  TKMRCompressedBLOBStream& BlobStream() const { return *blobStream_; }
  TKMRTemporaryStream& Underlying() const { return *underlying_; }

  void SetSize(int64_t newSize) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override;

 private:
  TKMRLocalBLOBStream(std::unique_ptr<TKMRTemporaryStream> underlying, const TKMRBlobStreamDescriptor& descriptor,
                      bool isNew, TKMRCursor* cursor, uint8_t openMode, int32_t fieldNo);

  std::unique_ptr<TKMRTemporaryStream> underlying_;
  TKMRBlobStreamDescriptor descriptor_;
  std::unique_ptr<TKMRCompressedBLOBStream> blobStream_;
};
