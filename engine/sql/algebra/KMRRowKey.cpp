/*
 * Packs the values of an operator's current row into one byte string and splits such a string
 * again. The constructor settles which columns can be read from a dataset's record, and Read then
 * writes one part per column in that order. LendPart must follow the layout AppendPart writes, so
 * the two change together.
 */
#include "engine/sql/algebra/KMRRowKey.h"

#include <cstring>

#include "engine/sql/algebra/KMRAO.h"
#include "engine/sql/algebra/KMROperandTable.h"
#include "engine/sql/algebra/KMRRowCopy.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRVariant.h"

namespace {

// The size ahead of the data keeps neighbouring parts apart: "ab", "c" and "a", "bc" give
// different keys. A four-byte value takes 10 bytes, its data starting at offset 6.
void AppendPart(std::string& key, TKMRBaseFieldType type, int32_t size, const void* data) {
  char head[6];
  head[0] = '\1';
  head[1] = static_cast<char>(type);
  std::memcpy(head + 2, &size, sizeof size);
  key.append(head, sizeof head);
  key.append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

void AppendKeyPart(std::string& key, const TKMRVariant& value) {
  if (value.IsNull())
    key += '\0';
  else
    AppendPart(key, value.DataType, value.DataSize, value.Data);
}

TKMRRowKey::TKMRRowKey(TKMRAO& op, std::vector<int32_t> columns) : op_(op) {
  for (int32_t n : columns) {
    Column column;
    column.N = n;
    const TKMRFieldLink* field = DatasetFieldOf(op, n);
    if (field != nullptr && column.Bound.BindTo(*field->SourceDataset, field->SourceColumn)) {
      column.Source = field->SourceDataset;
      column.FieldNo = field->SourceColumn;
    } else {
      inPlace_ = false;
    }
    columns_.push_back(column);
  }
}

TKMRBaseFieldType TKMRRowKey::TypeOf(size_t column) const {
  const Column& c = columns_[column];
  return c.Source == nullptr ? bftUnknown : c.Bound.BaseType;
}

void TKMRRowKey::Read(std::string& key) {
  key.clear();
  TKMRVariant value;  // may borrow a record buffer
  for (Column& c : columns_) {
    // As the operator's read: an empty dataset's field is NULL, a field without a record buffer
    // is read by the dataset.
    if (c.Source != nullptr) {
      const uint8_t* record = c.Source->ShownRecord();
      // When binding fails, control falls through to the operator's read, so the column still adds
      // exactly one part.
      if (record != nullptr && c.Bound.BindTo(*c.Source, c.FieldNo)) {
        if (IsNullBit(c.Bound.FieldNo, record))
          key += '\0';
        else
          AppendPart(key, c.Bound.BaseType, c.Bound.Size, record + c.Bound.Offset);
        continue;
      }
    }
    op_.GetFieldValue(c.N, value);
    AppendKeyPart(key, value);
  }
}

size_t TKMRRowKey::LendPart(const std::string& key, size_t at, TKMRBaseFieldType nullType, TKMRVariant& value) {
  if (key[at] == '\0') {
    value.Clear(nullType);
    return at + 1;
  }
  const auto type = static_cast<TKMRBaseFieldType>(key[at + 1]);
  int32_t size;
  // Parts vary in length, so the size may lie unaligned and is copied out.
  std::memcpy(&size, key.data() + at + 2, sizeof size);
  // The value points into key, which must outlive it unchanged.
  value.SetData(key.data() + at + 6, size, false, type);
  return at + 6 + static_cast<size_t>(size);
}
