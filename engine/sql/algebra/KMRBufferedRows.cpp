#include "engine/sql/algebra/KMRBufferedRows.h"

#include <algorithm>
#include <cstring>

#include "engine/sql/algebra/KMRAO.h"
#include "engine/values/expressions/KMRExprNodeArithmetic.h"

void TKMRBufferedRows::Append(const TKMRVariant& value) {
  Cell cell{0, 0, value.DataType, 1};
  if (!value.IsNull()) {
    cell.Null = 0;
    cell.Size = value.DataSize;
    cell.Offset = bytes_.size();
    // At least one word, so that even an empty value has bytes of its own.
    const size_t size = static_cast<size_t>(std::max(value.DataSize, 0));
    bytes_.resize(bytes_.size() + std::max<size_t>((size + 7) / 8, 1), 0);
    if (size > 0) std::memcpy(bytes_.data() + cell.Offset, value.Data, size);
  }
  cells_.push_back(cell);
}

void TKMRBufferedRows::Read(TKMRAO& input, const std::vector<int32_t>& columns, const std::vector<int32_t>& keys,
                            const std::vector<TKMRBaseFieldType>& keyTypes) {
  width_ = columns.size() + keys.size();
  count_ = 0;
  cells_.clear();
  bytes_.clear();
  TKMRVariant read;  // may borrow the input's record buffer, or this store's bytes
  TKMRVariant key;
  for (input.First(); !input.Eof(); input.Next()) {
    const size_t row = Count();
    for (int32_t n : columns) {
      if (n < 0)
        read.Clear(bftUnknown);
      else
        input.GetFieldValue(n, read);
      Append(read);
    }
    // The row's cells so far are addressed directly: it counts once its keys are in.
    for (size_t k = 0; k < keys.size(); ++k) {
      const Cell& cell = cells_[row * width_ + static_cast<size_t>(keys[k])];
      if (cell.Null != 0)
        key.Clear(cell.Type);
      else
        key.SetData(bytes_.data() + cell.Offset, cell.Size, true, cell.Type);
      key.ConvertTo(keyTypes[k]);
      Append(key);
    }
    ++count_;
  }
}

void TKMRBufferedRows::Give(size_t row, size_t i, TKMRVariant& value, bool copy) const {
  const Cell& cell = At(row, i);
  if (cell.Null != 0) {
    value.Clear(cell.Type);
    return;
  }
  value.SetData(bytes_.data() + cell.Offset, cell.Size, copy, cell.Type);
}

TKMRCompareResult TKMRBufferedRows::Compare(size_t a, size_t i, const TKMRBufferedRows& other, size_t b, size_t j,
                                            bool rawCodes) const {
  Borrow(a, i, first_);
  other.Borrow(b, j, second_);
  return first_.Compare(second_, rawCodes, false, false);
}

bool TKMRBufferedRows::IntegerColumn(size_t i, std::vector<int64_t>& values, std::vector<uint8_t>& nulls) const {
  values.assign(count_, 0);
  nulls.assign(count_, 0);
  TKMRBaseFieldType type = bftUnknown;
  TKMRVariant value;
  for (size_t row = 0; row < count_; ++row) {
    const Cell& cell = At(row, i);
    if (cell.Null != 0) {
      nulls[row] = 1;
      continue;
    }
    if (cell.Type < bftShortInt || cell.Type > bftCardinal || (type != bftUnknown && cell.Type != type)) return false;
    type = cell.Type;
    Borrow(row, i, value);
    values[row] = value.GetAsLargeInt();
  }
  return true;
}
