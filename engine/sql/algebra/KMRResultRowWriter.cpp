#include "engine/sql/algebra/KMRResultRowWriter.h"

#include <algorithm>

#include "engine/sql/components/KMRCursorBufferScope.h"
#include "engine/sql/components/KMREngineError.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariant.h"

// A row kept for KeepFirst: its record buffer (owned) and its place in the written order.
struct TKMRResultRowWriter::Kept {
  TKMRCursor& Cursor;
  void* Buffer;
  int64_t Sequence;
  Kept(TKMRCursor& cursor, void* buffer, int64_t sequence) : Cursor(cursor), Buffer(buffer), Sequence(sequence) {}
  ~Kept() {
    if (Buffer == nullptr) return;
    try {
      Cursor.FreeRecordBuffer(Buffer);
    } catch (...) {
      // The buffer holds no BLOB: freeing it cannot fail in a way the caller could act on.
    }
  }
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;
};

TKMRResultRowWriter::TKMRResultRowWriter(TKMRTable& table) : table_(table) {
  TKMRCursor* cursor = table.Cursor();
  if (!table.Temporary() || cursor == nullptr || cursor->ProjectionActive) return;
  for (int32_t i = 0; i < cursor->VisibleFieldDefs.Count(); ++i)
    if (IsBlobAdvancedType(cursor->VisibleFieldDefs.GetItem(i)->AdvancedType)) return;
  buffer_ = cursor->AllocRecordBuffer();
  cursor_ = cursor;
}

TKMRResultRowWriter::~TKMRResultRowWriter() {
  kept_.clear();
  if (buffer_ == nullptr) return;
  try {
    cursor_->FreeRecordBuffer(buffer_);
  } catch (...) {
    // The buffer holds no BLOB: freeing it cannot fail in a way the caller could act on.
  }
}

bool TKMRResultRowWriter::KeepFirst(const std::vector<int32_t>& fields, const std::vector<bool>& descending,
                                    int64_t keep) {
  if (cursor_ == nullptr || keep < 0 || fields.empty() || fields.size() != descending.size()) return false;
  for (int32_t field : fields) {
    if (field < 0 || field >= cursor_->FieldDefs.Count()) return false;
    const TKMRBaseFieldType type = cursor_->FieldDefs.GetItem(field)->BaseType;
    if (!IsNumericBaseType(type) && !IsDateTimeBaseType(type) && type != bftChar && type != bftString) return false;
  }
  orderFields_ = fields;
  descending_ = descending;
  keep_ = keep;
  return true;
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

bool TKMRResultRowWriter::Before(void* a, int64_t aSequence, void* b, int64_t bSequence) {
  TKMRVariant x, y;  // borrow the buffers' bytes
  for (size_t i = 0; i < orderFields_.size(); ++i) {
    {
      TKMRCursorBufferScope scope(*cursor_, a);
      cursor_->GetFieldValue(x, orderFields_[i], true);
    }
    {
      TKMRCursorBufferScope scope(*cursor_, b);
      cursor_->GetFieldValue(y, orderFields_[i], true);
    }
    const TKMRCompareResult c = x.Compare(y, false, false, false);
    if (c != crEqual) return descending_[i] ? c == crGreater : c == crLess;
  }
  return aSequence < bSequence;
}

bool TKMRResultRowWriter::Before(const Kept& a, const Kept& b) {
  return Before(a.Buffer, a.Sequence, b.Buffer, b.Sequence);
}

bool TKMRResultRowWriter::MayKeep() {
  if (cursor_ == nullptr || keep_ < 0) return true;
  if (keep_ == 0) return false;
  if (static_cast<int64_t>(kept_.size()) < keep_) return true;
  // Written after every row kept: it goes before the last one kept only by its values.
  return Before(buffer_, written_, kept_.front()->Buffer, kept_.front()->Sequence);
}

void TKMRResultRowWriter::Skip() { ++written_; }

void TKMRResultRowWriter::PostBuffer(void* buffer) {
  {
    TKMRCursorBufferScope scope(*cursor_, buffer);
    cursor_->Post(true);
  }
  CheckEngineResult(cursor_->LastResult, cursor_->LastErrorText);
}

void TKMRResultRowWriter::Post() {
  if (cursor_ == nullptr) {
    table_.Post();
    return;
  }
  if (keep_ < 0) {
    PostBuffer(buffer_);
    return;
  }
  const int64_t sequence = written_++;
  if (keep_ == 0) return;
  auto later = [this](const std::unique_ptr<Kept>& a, const std::unique_ptr<Kept>& b) { return Before(*a, *b); };
  auto row = std::make_unique<Kept>(*cursor_, buffer_, sequence);
  buffer_ = nullptr;
  if (static_cast<int64_t>(kept_.size()) < keep_) {
    kept_.push_back(std::move(row));
    std::push_heap(kept_.begin(), kept_.end(), later);
  } else if (Before(*row, *kept_.front())) {
    std::pop_heap(kept_.begin(), kept_.end(), later);
    std::swap(kept_.back(), row);
    std::push_heap(kept_.begin(), kept_.end(), later);
  }
  // The row let go gives its buffer to the next row.
  if (row) std::swap(buffer_, row->Buffer);
  if (buffer_ == nullptr) buffer_ = cursor_->AllocRecordBuffer();
}

void TKMRResultRowWriter::Finish() {
  if (keep_ < 0) return;
  std::sort(kept_.begin(), kept_.end(), [this](const std::unique_ptr<Kept>& a, const std::unique_ptr<Kept>& b) {
    return Before(*a, *b);
  });
  for (const auto& row : kept_) PostBuffer(row->Buffer);
  kept_.clear();
}
