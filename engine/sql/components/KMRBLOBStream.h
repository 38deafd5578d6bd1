// TKMRBLOBStream: the stream through which the framework reads and writes a BLOB, MEMO or
// GRAPHIC field of an engine dataset. It forwards to the engine's BLOB stream of the field on
// the dataset's current record, which it registers with for its life. Opened for writing it
// starts empty (the cut marks the value changed, so freeing it without a write leaves the field
// empty); a stream that was only read marks nothing. When it goes, the engine stream is closed
// and, when changed, the dataset reports the field change.
//
// Errors: EKMRException 10106 "Dataset is in read only mode" for a mode other than read on a
// read-only dataset; those of the engine stream.
#pragma once

#include <functional>

#include "engine/foundation/KMRStream.h"
#include "platform/data/DataSetTypes.h"

class TKMRDataSet;

namespace db {
class TField;
}

class TKMRBLOBStream : public TKMRStream {
 public:
  // onModified runs when a changed stream goes (the dataset marks the field changed).
  TKMRBLOBStream(db::TField& field, TKMRDataSet& dataSet, db::TBlobStreamMode mode, std::function<void()> onModified);
  ~TKMRBLOBStream() override;

  void SetSize(int64_t newSize) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override;

 private:
  db::TField* field_;
  TKMRDataSet& dataSet_;
  TKMRStream* engine_ = nullptr;  // owned by the dataset's cursor
  std::function<void()> onModified_;
};
