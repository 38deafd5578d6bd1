/*
 * Moves the stored columns of an operator's current row into the writer's record buffer as raw
 * bytes where it can, and returns the numbers of the fields the caller still has to set by value.
 * The constructor decides the route of a field once: from a dataset's record, from a buffered-row
 * source, or left to the caller. If one source record has exactly the target's layout, the row is
 * copied as a single block. The per-row calls then follow these routes, falling back to the caller
 * when a row has no record or its bytes do not fit.
 */
#include "engine/sql/algebra/KMRRowCopy.h"

#include <array>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "engine/sql/algebra/KMRAO.h"
#include "engine/sql/algebra/KMRAOSQLTopRowCount.h"
#include "engine/sql/algebra/KMRAOTable.h"
#include "engine/sql/algebra/KMRAOTableExpr.h"
#include "engine/sql/algebra/KMRBufferedRows.h"
#include "engine/sql/algebra/KMROperandTable.h"
#include "engine/sql/algebra/KMRResultRowWriter.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"

namespace {

// Operators whose columns read exactly what they link to (no override of the column read).
bool ReadsColumnsAsLinked(const TKMRAO& op) {
  // typeid compares the exact dynamic type, so a class derived from one of these three does not
  // match: it might override the column read.
  const std::type_info& type = typeid(op);
  return type == typeid(TKMRAOTableExpr) || type == typeid(TKMRAOTable) || type == typeid(TKMRAOSQLTopRowCount);
}

// What a row's columns meet in the few operators they pass through: whether an operator reads its
// columns as linked, and the buffered-row source it is, each asked once of the first ones met.
class OperatorKinds {
 public:
  bool Linked(const TKMRAO& op) { return Find(op).linked; }
  TKMRBufferedRowSource* Buffered(TKMRAO& op) {
    Kind& kind = Find(op);
    if (!kind.bufferedKnown) {
      kind.buffered = dynamic_cast<TKMRBufferedRowSource*>(&op);
      kind.bufferedKnown = true;
    }
    return kind.buffered;
  }

 private:
  struct Kind {
    const TKMRAO* op = nullptr;
    bool linked = false;
    bool bufferedKnown = false;
    TKMRBufferedRowSource* buffered = nullptr;
  };
  // The reference returned is into known_. From the fifth operator on it is the last slot, which
  // the next new operator overwrites, so it must not be kept across another Find.
  Kind& Find(const TKMRAO& op) {
    for (size_t i = 0; i < count_; ++i)
      if (known_[i].op == &op) return known_[i];
    Kind kind;
    kind.op = &op;
    kind.linked = ReadsColumnsAsLinked(op);
    if (count_ < known_.size()) return known_[count_++] = kind;
    // Past the few kept: the last slot answers for the operator asked now.
    return known_.back() = kind;
  }

  std::array<Kind, 4> known_{};
  size_t count_ = 0;
};

// Follows column n down through operators that read as linked until a link names a dataset. An
// expression, an operator of another kind or a column out of range ends the walk with nil. The
// link returned lies in the Columns of the operator where the walk ended, so it is valid only
// while that list is unchanged.
template <typename Linked>
const TKMRFieldLink* DatasetFieldThrough(TKMRAO& op, int32_t n, Linked&& linked) {
  TKMRAO* at = &op;
  while (linked(*at) && n >= 0 && n < static_cast<int32_t>(at->Columns.size())) {
    const TKMRFieldLink& column = at->Columns[static_cast<size_t>(n)];
    if (column.Expression) return nullptr;
    if (column.SourceDataset != nullptr) return column.SourceColumn >= 0 ? &column : nullptr;
    if (column.SourceOperator == nullptr) return nullptr;
    n = column.SourceColumn;
    at = column.SourceOperator;
  }
  return nullptr;
}

}  // namespace

const TKMRFieldLink* DatasetFieldOf(TKMRAO& op, int32_t n) { return DatasetFieldThrough(op, n, ReadsColumnsAsLinked); }

namespace {

// The buffered-row operator and its column that column n of op reads unchanged, or nil.
TKMRBufferedRowSource* BufferedColumnOf(TKMRAO& op, int32_t& n, OperatorKinds& kinds) {
  // n is rewritten at each step down and on success is the column within the source returned.
  // After a nil result it may hold a number from partway down, so callers pass a copy. The
  // buffered test comes before the linked one because the source itself need not read its columns
  // as linked.
  TKMRAO* at = &op;
  while (n >= 0 && n < static_cast<int32_t>(at->Columns.size())) {
    if (TKMRBufferedRowSource* source = kinds.Buffered(*at)) return source;
    const TKMRFieldLink& column = at->Columns[static_cast<size_t>(n)];
    if (!kinds.Linked(*at) || column.Expression || column.SourceDataset != nullptr ||
        column.SourceOperator == nullptr)
      return nullptr;
    n = column.SourceColumn;
    at = column.SourceOperator;
  }
  return nullptr;
}

}  // namespace

TKMRRowCopy::TKMRRowCopy(TKMRAO& op, const std::vector<int32_t>& stored, TKMRResultRowWriter& writer)
    : writer_(writer), count_(static_cast<int32_t>(stored.size())) {
  const TKMRCursor* target = writer.RowCursor();
  OperatorKinds kinds;
  for (int32_t field = 0; field < count_; ++field) {
    const TKMRFieldLink* source =
        target == nullptr ? nullptr
                          : DatasetFieldThrough(op, stored[static_cast<size_t>(field)],
                                                [&kinds](const TKMRAO& at) { return kinds.Linked(at); });
    Field copied{source == nullptr ? nullptr : source->SourceDataset, TKMRBoundField(), field, 0};
    // The bytes are copied without conversion, so base type and size must equal the target's. A
    // dataset field failing this goes to others_, since the buffered route is tried only when no
    // dataset field was found.
    bool copies = source != nullptr && copied.Bound.BindTo(*copied.Source, source->SourceColumn) &&
                  field < target->FieldDefs.GetCount();
    if (copies) {
      const TKMRFieldDef& def = *target->FieldDefs.GetItem(field);
      copies = !IsBlobAdvancedType(def.AdvancedType) && def.BaseType == copied.Bound.BaseType &&
               def.MemorySize == copied.Bound.Size;
      copied.TargetOffset = def.MemoryOffset;
    }
    if (copies) {
      // Room for the fields from here on, made once a field is copied at all.
      if (fields_.empty()) fields_.reserve(static_cast<size_t>(count_ - field));
      fields_.push_back(copied);
      continue;
    }
    int32_t column = stored[static_cast<size_t>(field)];
    TKMRBufferedRowSource* buffered =
        target == nullptr || source != nullptr ? nullptr : BufferedColumnOf(op, column, kinds);
    if (buffered != nullptr && field < target->FieldDefs.GetCount()) {
      const TKMRFieldDef& def = *target->FieldDefs.GetItem(field);
      if (!IsBlobAdvancedType(def.AdvancedType)) {
        // Type and size are kept here rather than compared, because a buffered source reports them
        // with the bytes of the current row; Copy compares them then.
        buffered_.push_back({buffered, column, field, def.MemoryOffset, def.MemorySize, def.BaseType});
        continue;
      }
    }
    others_.push_back(field);
  }
  // Must follow the loop: SameLayout judges the finished lists.
  if (target != nullptr && SameLayout(*target)) wholeSize_ = target->DataEnd;
}

const std::vector<int32_t>& TKMRRowCopy::All() {
  if (static_cast<int32_t>(all_.size()) != count_) {
    all_.resize(static_cast<size_t>(count_));
    for (int32_t field = 0; field < count_; ++field) all_[static_cast<size_t>(field)] = field;
  }
  return all_;
}

bool TKMRRowCopy::ReadCopied(int32_t field, TKMRVariant& value) {
  const TKMRBoundField* bound = nullptr;
  const uint8_t* record = PlaceOfCopied(field, bound);
  if (record == nullptr) return false;
  bound->Read(record, value);
  return true;
}

// Covers only fields copied from a dataset, not buffered ones. On nil, bound is left as it was.
// The NULL bit is not tested here.
const uint8_t* TKMRRowCopy::PlaceOfCopied(int32_t field, const TKMRBoundField*& bound) {
  if (writer_.RowBuffer() == nullptr || field < 0 || field >= count_ || fields_.empty()) return nullptr;
  if (copiedAt_.empty()) {
    // Maps a target field to its index in fields_, -1 when it is not copied: with targets 0 and 2
    // of three fields it becomes 0, -1, 1.
    copiedAt_.assign(static_cast<size_t>(count_), -1);
    for (size_t i = 0; i < fields_.size(); ++i) copiedAt_[static_cast<size_t>(fields_[i].Target)] = static_cast<int32_t>(i);
  }
  if (copiedAt_[static_cast<size_t>(field)] < 0) return nullptr;
  const Field& f = fields_[static_cast<size_t>(copiedAt_[static_cast<size_t>(field)])];
  const uint8_t* record = f.Source->ShownRecord();
  if (record == nullptr) return nullptr;
  bound = &f.Bound;
  return record;
}

// True when a block copy of the record gives the same row as copying field by field. The offsets
// must run without a gap: with a one-byte bitmap and sizes 4, 8 and 2 the fields start at 1, 5 and
// 13, and the data end must be 15.
bool TKMRRowCopy::SameLayout(const TKMRCursor& target) const {
  const int32_t count = target.FieldDefs.GetCount();
  if (!others_.empty() || !buffered_.empty() || count == 0 || static_cast<int32_t>(fields_.size()) != count) return false;
  const TKMRCursor* source = fields_.front().Bound.Cursor;
  if (source->FieldDefs.GetCount() != count || source->DataEnd != target.DataEnd) return false;
  // Packed from the end of the NULL bitmap to the data end, each field where the source has it.
  int32_t end = target.FieldDefs.GetNullBitmapSize();
  for (int32_t i = 0; i < count; ++i) {
    const Field& f = fields_[static_cast<size_t>(i)];
    if (f.Source != fields_.front().Source || f.Bound.Cursor != source || f.Target != i || f.Bound.FieldNo != i ||
        f.Bound.Offset != end || f.TargetOffset != end)
      return false;
    end += f.Bound.Size;
  }
  return end == target.DataEnd;
}

// Bytes under a NULL bit are zeroed after the copy, so that whatever the source record held there
// does not reach the target.
void TKMRRowCopy::CopyWhole(uint8_t* buffer, const uint8_t* record) const {
  std::memcpy(buffer, record, static_cast<size_t>(wholeSize_));
  const int32_t count = static_cast<int32_t>(fields_.size());
  // The NULL fields, a bitmap byte at a time: most rows have none.
  for (int32_t first = 0; first < count; first += 8) {
    if (buffer[first / 8] == 0) continue;
    for (int32_t i = first; i < count && i < first + 8; ++i) {
      const Field& f = fields_[static_cast<size_t>(i)];
      if (IsNullBit(i, buffer)) std::memset(buffer + f.TargetOffset, 0, static_cast<size_t>(f.Bound.Size));
    }
  }
  // Sets the bitmap bits past the last field, whatever the source had in them: for 10 fields, byte
  // 1 is combined with 0xFC. Done after the loop, as otherwise the last byte would never be zero
  // and its fields would be tested on every row. A multiple of 8 leaves no spare bits.
  if (count % 8 != 0) buffer[count / 8] = static_cast<uint8_t>(buffer[count / 8] | (0xFFu << (count % 8)));
}

// A positive wholeSize_ implies that SameLayout held, hence that fields_ is not empty and has a
// single source. Nil also when that source shows no row.
const uint8_t* TKMRRowCopy::WholeRecord() const {
  if (wholeSize_ <= 0) return nullptr;
  TKMROperandTable& only = *fields_.front().Source;
  return only.ShownRecord();
}

// Without a whole record to copy, the row is begun first, since Copy writes only the fields it can
// and leaves the rest as Begin set them.
const std::vector<int32_t>& TKMRRowCopy::BeginAndCopy() {
  // The row begun is NULL bitmap and data up to the data end, all of which CopyWhole writes.
  auto* buffer = static_cast<uint8_t*>(writer_.RowBuffer());
  if (buffer != nullptr)
    if (const uint8_t* record = WholeRecord()) {
      CopyWhole(buffer, record);
      return others_;
    }
  writer_.Begin();
  return Copy();
}

// Needs a row already begun. The list returned is a member of this object and may be rebuilt by
// the next call, so it must be used before then.
const std::vector<int32_t>& TKMRRowCopy::Copy() {
  auto* buffer = static_cast<uint8_t*>(writer_.RowBuffer());
  if (buffer == nullptr) return All();
  if (fields_.empty() && buffered_.empty()) return others_;
  if (wholeSize_ > 0) {
    const uint8_t* record = WholeRecord();
    // others_ is empty when the layouts match, so an empty dataset has to return the full list for
    // its fields to be set at all.
    if (record == nullptr) return All();
    CopyWhole(buffer, record);
    return others_;
  }
  // The fields left: those never copied, and those of a row that could not be copied (only then
  // is the list made anew).
  const std::vector<int32_t>* left = &others_;
  // The first field left in a row starts left_ from others_, which stays intact for later rows.
  // Fields are appended, so the list need not be ascending: others_ of 3 with field 1 left gives
  // 3, 1.
  const auto leave = [&](int32_t target) {
    if (left != &left_) {
      left_ = others_;
      left = &left_;
    }
    left_.push_back(target);
  };
  // Neighbouring fields of one dataset share a single ShownRecord call.
  TKMROperandTable* source = nullptr;
  const uint8_t* record = nullptr;
  for (const Field& f : fields_) {
    if (f.Source != source) {
      source = f.Source;
      // An empty dataset's fields read NULL, through the dataset.
      record = source->ShownRecord();
    }
    if (record == nullptr) {
      leave(f.Target);
      continue;
    }
    if (IsNullBit(f.Bound.FieldNo, record)) {
      SetNullBit(true, f.Target, buffer);
      continue;
    }
    uint8_t* to = buffer + f.TargetOffset;
    const uint8_t* from = record + f.Bound.Offset;
    // The common widths as one move each.
    switch (f.Bound.Size) {
      case 2: std::memcpy(to, from, 2); break;
      case 4: std::memcpy(to, from, 4); break;
      case 8: std::memcpy(to, from, 8); break;
      default: std::memcpy(to, from, static_cast<size_t>(f.Bound.Size));
    }
    // The row begun has its fields NULL, so the bit must be cleared for the copied bytes to count
    // as a value.
    SetNullBit(false, f.Target, buffer);
  }
  TKMRBufferedRows::Bytes bytes;
  for (const Buffered& f : buffered_) {
    // A NULL is taken whatever type the source reports, as no bytes are copied for it. A value of
    // another type or size is left to the caller, to be set through a variant.
    const bool read = f.Source->CurrentBytes(f.Column, bytes);
    if (read && bytes.Null) {
      SetNullBit(true, f.Target, buffer);
    } else if (read && bytes.Type == f.Type && bytes.Size == f.Size) {
      std::memcpy(buffer + f.TargetOffset, bytes.Data, static_cast<size_t>(f.Size));
      SetNullBit(false, f.Target, buffer);
    } else {
      leave(f.Target);
    }
  }
  return *left;
}
