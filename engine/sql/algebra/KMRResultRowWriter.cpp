#include "engine/sql/algebra/KMRResultRowWriter.h"

#include "engine/sql/components/KMRCursorBufferScope.h"
#include "engine/sql/components/KMREngineError.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"

TKMRResultRowWriter::TKMRResultRowWriter(TKMRTable& table) : table_(table) {
  TKMRCursor* cursor = table.Cursor();
  if (!table.Temporary() || cursor == nullptr || cursor->ProjectionActive) return;
  for (int32_t i = 0; i < cursor->VisibleFieldDefs.Count(); ++i)
    if (IsBlobAdvancedType(cursor->VisibleFieldDefs.GetItem(i)->AdvancedType)) return;
  buffer_ = cursor->AllocRecordBuffer();
  cursor_ = cursor;
}

TKMRResultRowWriter::~TKMRResultRowWriter() {
  if (buffer_ == nullptr) return;
  try {
    cursor_->FreeRecordBuffer(buffer_);
  } catch (...) {
    // The buffer holds no BLOB: freeing it cannot fail in a way the caller could act on.
  }
}

void TKMRResultRowWriter::Begin() {
  if (cursor_ == nullptr) {
    table_.Append();
    return;
  }
  cursor_->InitRecord(buffer_, false);
}

void TKMRResultRowWriter::Set(int32_t field, const TKMRVariant& value) {
  if (cursor_ == nullptr)
    table_.WriteFieldValue(value, field, true);
  else
    cursor_->SetFieldValue(value, field, buffer_, true);
}

void TKMRResultRowWriter::Post() {
  if (cursor_ == nullptr) {
    table_.Post();
    return;
  }
  {
    TKMRCursorBufferScope scope(*cursor_, buffer_);
    cursor_->Post(true);
  }
  CheckEngineResult(cursor_->LastResult, cursor_->LastErrorText);
}
