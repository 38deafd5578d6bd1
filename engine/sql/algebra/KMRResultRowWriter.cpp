#include "engine/sql/algebra/KMRResultRowWriter.h"

#include <algorithm>
#include <cstring>

#include "engine/sql/algebra/KMRBoundField.h"
#include "engine/sql/algebra/KMROperandTable.h"
#include "engine/sql/algebra/KMRRowSorter.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/cursor/KMRCursorBufferScope.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariant.h"

namespace {

constexpr size_t kHeldChunkRows = 4096;

}  // namespace

// A row kept for KeepFirst: its record buffer (owned) and its place in the written order.
struct TKMRResultRowWriter::Kept {
  TKMRCursor& Cursor;
  void* Buffer;
  int64_t Sequence;
  // The ordering's values of the row, borrowing the buffer's bytes.
  std::unique_ptr<TKMRVariant[]> Keys;
  Kept(TKMRCursor& cursor, void* buffer, int64_t sequence, const std::vector<int32_t>& fields)
      : Cursor(cursor), Buffer(buffer), Sequence(sequence), Keys(std::make_unique<TKMRVariant[]>(fields.size())) {
    TKMRCursorBufferScope scope(cursor, buffer);
    for (size_t i = 0; i < fields.size(); ++i) cursor.GetFieldValue(Keys[i], fields[i], true);
  }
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

TKMRResultRowWriter::TKMRResultRowWriter(TKMROperandTable& table) : table_(table) {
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

bool TKMRResultRowWriter::OrderableFields(const std::vector<int32_t>& fields,
                                          const std::vector<bool>& descending) const {
  if (cursor_ == nullptr || fields.empty() || fields.size() != descending.size()) return false;
  for (int32_t field : fields) {
    if (field < 0 || field >= cursor_->FieldDefs.Count()) return false;
    const TKMRBaseFieldType type = cursor_->FieldDefs.GetItem(field)->BaseType;
    if (!IsNumericBaseType(type) && !IsDateTimeBaseType(type) && type != bftChar && type != bftString) return false;
  }
  return true;
}

bool TKMRResultRowWriter::KeepFirst(const std::vector<int32_t>& fields, const std::vector<bool>& descending,
                                    int64_t keep) {
  if (keep < 0 || sorting_ || !OrderableFields(fields, descending)) return false;
  orderFields_ = fields;
  descending_ = descending;
  keep_ = keep;
  return true;
}

bool TKMRResultRowWriter::SortAll(const std::vector<int32_t>& fields, const std::vector<bool>& descending,
                                  int64_t maxHeldBytes) {
  if (keep_ >= 0 || sorting_ || written_ > 0 || !OrderableFields(fields, descending)) return false;
  maxHeldBytes_ = maxHeldBytes;
  sortFields_ = fields;
  descending_ = descending;
  sorting_ = true;
  return true;
}

void* TKMRResultRowWriter::HeldRow(size_t row) const {
  const size_t size = static_cast<size_t>(cursor_->RecordBufferSize);
  if (row < kFewRows) return fewHeld_.get() + row * size;
  row -= kFewRows;
  return held_[row / kHeldChunkRows].get() + (row % kHeldChunkRows) * size;
}

void TKMRResultRowWriter::ReadHeldKeys(size_t row) {
  if (heldKeys_.empty()) {
    heldValues_ = std::make_unique<TKMRVariant[]>(sortFields_.size());
    for (size_t i = 0; i < sortFields_.size(); ++i) heldKeys_.push_back(&heldValues_[i]);
  }
  TKMRCursorBufferScope scope(*cursor_, HeldRow(row));
  for (size_t i = 0; i < sortFields_.size(); ++i) cursor_->GetFieldValue(heldValues_[i], sortFields_[i], true);
}

void TKMRResultRowWriter::Hold(const std::vector<const TKMRVariant*>* keys) {
  // The buffer holds no BLOB: its bytes are the whole row. A chunk's rows are each written
  // whole before they are read: it needs no zeroing (and its untouched pages cost nothing).
  const size_t size = static_cast<size_t>(cursor_->RecordBufferSize);
  if (heldRows_ < kFewRows) {
    if (!fewHeld_) fewHeld_ = std::make_unique_for_overwrite<uint8_t[]>(kFewRows * size);
  } else if ((heldRows_ - kFewRows) % kHeldChunkRows == 0) {
    held_.push_back(std::make_unique_for_overwrite<uint8_t[]>(kHeldChunkRows * size));
  }
  const size_t row = heldRows_++;
  std::memcpy(HeldRow(row), buffer_, size);
  if (!sorter_ && heldRows_ > kFewRows) {
    // More rows than a few: the keys of those held so far go to a sorter first, in their order.
    sorter_ = std::make_unique<TKMRRowSorter>(descending_);
    for (size_t r = 0; r < row; ++r) {
      ReadHeldKeys(r);
      sorter_->Add(heldKeys_);
    }
  }
  if (sorter_) {
    if (keys == nullptr) {
      ReadHeldKeys(row);
      keys = &heldKeys_;
    }
    sorter_->Add(*keys);
  }
  ++written_;
  // A row's bytes and its keys, roughly.
  heldBytes_ += static_cast<int64_t>(size) + static_cast<int64_t>(sortFields_.size()) * 16;
  if (heldBytes_ <= maxHeldBytes_) return;
  // Too many rows to hold: every row goes as written, and the result table's index orders them.
  sorter_.reset();
  sorting_ = false;
  PostHeldAsWritten();
}

std::vector<uint32_t> TKMRResultRowWriter::FewRowsOrder() {
  // The values of every held row, borrowing the rows' bytes; each row's keys at row x fields.
  const size_t fields = sortFields_.size();
  std::unique_ptr<TKMRVariant[]> values = std::make_unique<TKMRVariant[]>(heldRows_ * fields);
  for (size_t r = 0; r < heldRows_; ++r) {
    TKMRCursorBufferScope scope(*cursor_, HeldRow(r));
    for (size_t i = 0; i < fields; ++i) cursor_->GetFieldValue(values[r * fields + i], sortFields_[i], true);
  }
  // Row a goes before row b (written later) only by its values, as the table's index orders them.
  const auto before = [&](uint32_t a, uint32_t b) {
    for (size_t i = 0; i < fields; ++i) {
      const TKMRCompareResult c = values[a * fields + i].Compare(values[b * fields + i], false, false, false);
      if (c != crEqual) return descending_[i] ? c == crGreater : c == crLess;
    }
    return false;
  };
  std::vector<uint32_t> order(heldRows_);
  for (uint32_t r = 0; r < order.size(); ++r) {
    // Insertion in written order: a row passes only those it goes before, so ties keep that order.
    size_t at = r;
    while (at > 0 && before(r, order[at - 1])) {
      order[at] = order[at - 1];
      --at;
    }
    order[at] = r;
  }
  return order;
}

void TKMRResultRowWriter::PostHeldAsWritten() {
  const size_t size = static_cast<size_t>(cursor_->RecordBufferSize);
  for (size_t row = 0; row < heldRows_; ++row) {
    std::memcpy(buffer_, HeldRow(row), size);
    PostBuffer(buffer_);
  }
  held_.clear();
  heldRows_ = 0;
}

void TKMRResultRowWriter::PostHeldInOrder() {
  const std::vector<uint32_t> order = sorter_ ? sorter_->Order() : FewRowsOrder();
  sorter_.reset();
  sorting_ = false;
  const size_t size = static_cast<size_t>(cursor_->RecordBufferSize);
  constexpr size_t kAhead = 8;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k + kAhead < order.size()) __builtin_prefetch(HeldRow(order[k + kAhead]));
    std::memcpy(buffer_, HeldRow(order[k]), size);
    PostBuffer(buffer_);
  }
  held_.clear();
  heldRows_ = 0;
  postedInOrder_ = true;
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

bool TKMRResultRowWriter::KeysBefore(const TKMRVariant* a, const TKMRVariant* const* b, bool tie) const {
  for (size_t i = 0; i < orderFields_.size(); ++i) {
    const TKMRCompareResult c = a[i].Compare(*b[i], false, false, false);
    if (c != crEqual) return descending_[i] ? c == crLess : c == crGreater;
  }
  return tie;
}

bool TKMRResultRowWriter::Before(const Kept& a, const Kept& b) {
  // a before b: b's keys after a's, or equal with a written first.
  std::vector<const TKMRVariant*>& keys = keyPointers_;
  keys.resize(orderFields_.size());
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = &a.Keys[i];
  return KeysBefore(b.Keys.get(), keys.data(), a.Sequence < b.Sequence);
}

bool TKMRResultRowWriter::Rejects(const std::vector<const TKMRVariant*>& keys) {
  if (cursor_ == nullptr || keep_ < 0) return false;
  if (keep_ == 0) return true;
  if (static_cast<int64_t>(kept_.size()) < keep_ || keys.size() != orderFields_.size()) return false;
  // Written after every row kept: it goes before the last one kept only by its values. The first
  // field nearly always decides: compared here, inline.
  const TKMRVariant* last = kept_.front()->Keys.get();
  const TKMRCompareResult first = last[0].Compare(*keys[0], false, false, false);
  if (first != crEqual) return descending_[0] ? first != crLess : first != crGreater;
  return !KeysBefore(last, keys.data(), false);
}

namespace {

// The order of two numbers of one fixed-size type, read from their bytes: -1, 0 or 1; 2 for a type
// or size the test leaves to the value comparison.
template <typename T>
int OrderOf(const void* a, const void* b) {
  T x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x < y ? -1 : (y < x ? 1 : 0);
}

int OrderInPlace(TKMRBaseFieldType type, int32_t size, const void* a, const void* b) {
  switch (type) {
    case bftInteger:
    case bftDate:
    case bftTime: return size == 4 ? OrderOf<int32_t>(a, b) : 2;
    case bftSmallInt: return size == 2 ? OrderOf<int16_t>(a, b) : 2;
    case bftLargeInt: return size == 8 ? OrderOf<int64_t>(a, b) : 2;
    case bftCardinal: return size == 4 ? OrderOf<uint32_t>(a, b) : 2;
    case bftWord: return size == 2 ? OrderOf<uint16_t>(a, b) : 2;
    case bftFloat:
    case bftCurrency: return size == 8 ? OrderOf<double>(a, b) : 2;
    default: return 2;
  }
}

}  // namespace

int TKMRResultRowWriter::RejectsByFirstInPlace(const uint8_t* record, const TKMRBoundField& bound) const {
  if (cursor_ == nullptr || keep_ < 0) return 0;
  if (keep_ == 0) return 1;
  if (static_cast<int64_t>(kept_.size()) < keep_) return 0;
  if (record == nullptr || !bound.Plain) return -1;
  const TKMRVariant& last = kept_.front()->Keys[0];
  if (last.DataType != bound.BaseType || last.DataSize != bound.Size || last.IsNull() || last.Data == nullptr ||
      IsNullBit(bound.FieldNo, record))
    return -1;
  // As Rejects: last before the row (after it when descending) puts the row after every one kept.
  const int order = OrderInPlace(bound.BaseType, bound.Size, last.Data, record + bound.Offset);
  if (order == 0 || order == 2) return -1;
  return (descending_[0] ? order > 0 : order < 0) ? 1 : 0;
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
  // The result table is the statement's own while it is filled.
  table_.PostToPrivateTable(buffer);
}

void TKMRResultRowWriter::Post() {
  if (cursor_ == nullptr) {
    table_.Post();
    return;
  }
  if (sorting_) {
    Hold();
    return;
  }
  if (keep_ < 0) {
    PostBuffer(buffer_);
    return;
  }
  const int64_t sequence = written_++;
  if (keep_ == 0) return;
  auto later = [this](const std::unique_ptr<Kept>& a, const std::unique_ptr<Kept>& b) { return Before(*a, *b); };
  auto row = std::make_unique<Kept>(*cursor_, buffer_, sequence, orderFields_);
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

void TKMRResultRowWriter::PostWithSortKeys(const std::vector<const TKMRVariant*>& keys) {
  if (cursor_ != nullptr && sorting_ && keys.size() == sortFields_.size())
    Hold(&keys);
  else
    Post();
}

void TKMRResultRowWriter::Finish() {
  if (sorting_) {
    PostHeldInOrder();
    return;
  }
  if (keep_ < 0) return;
  std::sort(kept_.begin(), kept_.end(), [this](const std::unique_ptr<Kept>& a, const std::unique_ptr<Kept>& b) {
    return Before(*a, *b);
  });
  for (const auto& row : kept_) PostBuffer(row->Buffer);
  kept_.clear();
  // Posted in the ordering, ties in the order written: what the table's index would give.
  postedInOrder_ = true;
}
