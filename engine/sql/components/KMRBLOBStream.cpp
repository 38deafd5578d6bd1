/*
 * Forwards stream calls to the BLOB stream the dataset opens for a field, and answers 0 or does
 * nothing when the dataset gives none. The constructor opens and registers; the destructor takes
 * over the modified mark, unregisters, closes through the dataset and only then reports a change.
 */
#include "engine/sql/components/KMRBLOBStream.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRComponentTexts.h"
#include "engine/sql/components/KMRDataSet.h"
#include "engine/storage/table/KMRLocalBLOBStream.h"
#include "platform/data/ExceptionDisplay.h"
#include "platform/data/Field.h"

TKMRBLOBStream::TKMRBLOBStream(db::TField& field, TKMRDataSet& dataSet, db::TBlobStreamMode mode,
                               std::function<void()> onModified)
    : field_(&field), dataSet_(dataSet), onModified_(std::move(onModified)) {
  if (mode != db::TBlobStreamMode::bmRead && dataSet.ReadOnly()) throw EKMRException(10106, kKMRDataSetReadOnly);
  // The dataset's own field of that name is preferred, and kept so that closing names the same
  // field as opening.
  if (db::TField* own = dataSet.FindField(field.FieldName())) field_ = own;
  engine_ = dataSet.OpenBlob(*field_, mode);
  if (engine_ == nullptr) return;
  SetBlockSize(engine_->BlockSize());
  if (auto* local = dynamic_cast<TKMRLocalBLOBStream*>(engine_)) local->Owner = this;
  if (mode == db::TBlobStreamMode::bmWrite) SetSize(engine_->Position());
}

TKMRBLOBStream::~TKMRBLOBStream() {
  if (engine_ == nullptr) return;
  // The mark is read before CloseBlob, after which the engine stream may be gone.
  SetModified(engine_->Modified());
  if (auto* local = dynamic_cast<TKMRLocalBLOBStream*>(engine_)) local->Owner = nullptr;
  // An exception leaving a destructor would end the program, so it is handed to the handler
  // instead.
  try {
    dataSet_.CloseBlob(*field_);
    if (Modified() && onModified_) onModified_();
  } catch (...) {
    db::HandleCurrentException();
  }
}

void TKMRBLOBStream::SetSize(int64_t newSize) {
  if (engine_ == nullptr) return;
  engine_->SetSize(newSize);
  // A size the engine did not take on leaves the mark as it was.
  if (engine_->Size() == newSize) engine_->SetModified(1);
}

int32_t TKMRBLOBStream::Read(void* buffer, int32_t count) { return engine_ == nullptr ? 0 : engine_->Read(buffer, count); }

int32_t TKMRBLOBStream::Write(const void* buffer, int32_t count) {
  if (engine_ == nullptr) return 0;
  const int32_t written = engine_->Write(buffer, count);
  if (count > 0) engine_->SetModified(1);
  return written;
}

int64_t TKMRBLOBStream::Seek(int64_t offset, rtl::TSeekOrigin origin) {
  return engine_ == nullptr ? 0 : engine_->Seek(offset, origin);
}
