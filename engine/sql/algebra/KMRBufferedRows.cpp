#include "engine/sql/algebra/KMRBufferedRows.h"

#include <algorithm>
#include <cstring>

#include "engine/sql/algebra/KMRAO.h"
#include "engine/sql/algebra/KMRBoundField.h"
#include "engine/sql/algebra/KMROperandTable.h"
#include "engine/sql/algebra/KMRRowCopy.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/expressions/KMRExprNodeArithmetic.h"

namespace {

// The number an integer of type holds in bytes (type one of bftShortInt .. bftCardinal).
int64_t IntegerAt(const void* bytes, TKMRBaseFieldType type) {
  switch (type) {
    case bftShortInt: { int8_t v; std::memcpy(&v, bytes, sizeof v); return v; }
    case bftSmallInt: { int16_t v; std::memcpy(&v, bytes, sizeof v); return v; }
    case bftInteger: { int32_t v; std::memcpy(&v, bytes, sizeof v); return v; }
    case bftLargeInt: { int64_t v; std::memcpy(&v, bytes, sizeof v); return v; }
    case bftByte: { uint8_t v; std::memcpy(&v, bytes, sizeof v); return v; }
    case bftWord: { uint16_t v; std::memcpy(&v, bytes, sizeof v); return v; }
    default: { uint32_t v; std::memcpy(&v, bytes, sizeof v); return v; }
  }
}

// The stored size an integer type has.
int32_t IntegerSize(TKMRBaseFieldType type) {
  switch (type) {
    case bftShortInt:
    case bftByte: return 1;
    case bftSmallInt:
    case bftWord: return 2;
    case bftLargeInt: return 8;
    default: return 4;
  }
}

}  // namespace

void TKMRBufferedRows::Append(const TKMRVariant& value) {
  if (value.IsNull())
    PushCell(0, CellRest(0, value.DataType, 1, 0));
  else
    Append(value.Data, value.DataSize, value.DataType);
}

void TKMRBufferedRows::AppendLong(const void* data, int32_t dataSize, TKMRBaseFieldType type) {
  const size_t size = static_cast<size_t>(dataSize);
  const uint64_t at = bytes_.size();
  bytes_.resize(bytes_.size() + (size + 7) / 8);
  std::memcpy(bytes_.data() + at, data, size);
  PushCell(at, CellRest(dataSize, type, 0, 0));
}

void TKMRBufferedRows::Read(TKMRAO& input, const std::vector<int32_t>& columns, const std::vector<int32_t>& keys,
                            const std::vector<TKMRBaseFieldType>& keyTypes, const KeyTest& keep) {
  width_ = columns.size() + keys.size();
  count_ = 0;
  cells_.clear();
  bytes_.clear();
  slots_.assign(width_, -1);
  std::vector<int32_t> read;  // the columns read, in storing order
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i] >= 0) {
      slots_[i] = static_cast<int32_t>(read.size());
      read.push_back(columns[i]);
    }
  for (size_t k = 0; k < keys.size(); ++k) slots_[columns.size() + k] = static_cast<int32_t>(read.size() + k);
  stored_ = read.size() + keys.size();
  // The columns that are plain fields of a dataset the input passes on unchanged are read from
  // that dataset's record in place, as the input would read them.
  struct Source {
    TKMROperandTable* Table;
    const uint8_t* Record;     // of the current row; nil: read through the input
    const TKMRCursor* Cursor;  // the dataset's cursor for the current row
  };
  struct Direct {
    int32_t Source = -1;  // -1: read through the input
    int32_t FieldNo = -1;
    TKMRBoundField Bound;
  };
  std::vector<Source> sources;
  std::vector<Direct> direct(read.size());
  for (size_t i = 0; i < read.size(); ++i) {
    const TKMRFieldLink* link = DatasetFieldOf(input, read[i]);
    if (link == nullptr) continue;
    size_t s = 0;
    while (s < sources.size() && sources[s].Table != link->SourceDataset) ++s;
    if (s == sources.size()) sources.push_back({link->SourceDataset, nullptr, nullptr});
    direct[i].Source = static_cast<int32_t>(s);
    direct[i].FieldNo = link->SourceColumn;
  }
  TKMRVariant value;  // may borrow the input's record buffer, or this store's bytes
  TKMRVariant key;
  // Whether read column i of the current row is read from its dataset's record in place.
  auto inPlace = [&](size_t i) {
    Direct& d = direct[i];
    const Source* source = d.Source < 0 ? nullptr : &sources[static_cast<size_t>(d.Source)];
    // Bound anew only when the dataset's cursor is another.
    return source != nullptr && source->Record != nullptr &&
           (d.Bound.Cursor == source->Cursor ? d.Bound.Plain : d.Bound.BindTo(*source->Table, d.FieldNo));
  };
  // Whether the current row stays: keep asked with its keys, when each is a field read in place
  // (a value computed by the input is not computed twice); a NULL key pairs with nothing.
  std::vector<TKMRVariant> tested(keep ? keys.size() : 0);
  auto kept = [&]() {
    for (size_t k = 0; k < keys.size(); ++k) {
      const int32_t slot = slots_[static_cast<size_t>(keys[k])];
      if (slot < 0 || !inPlace(static_cast<size_t>(slot))) return true;
      const Direct& d = direct[static_cast<size_t>(slot)];
      const uint8_t* record = sources[static_cast<size_t>(d.Source)].Record;
      if (IsNullBit(d.Bound.FieldNo, record)) return false;
      TKMRVariant& cast = tested[k];
      cast.SetData(record + d.Bound.Offset, d.Bound.Size, true, d.Bound.BaseType);
      if (cast.DataType != keyTypes[k]) cast.ConvertTo(keyTypes[k]);
      if (cast.IsNull()) return false;
    }
    return keep(tested);
  };
  for (input.First(); !input.Eof(); input.Next()) {
    const size_t row = Count();
    for (Source& source : sources) {
      source.Record = source.Table->ShownRecord();
      source.Cursor = source.Table->Cursor();
    }
    if (keep && !kept()) continue;
    for (size_t i = 0; i < read.size(); ++i) {
      Direct& d = direct[i];
      if (inPlace(i)) {
        const uint8_t* record = sources[static_cast<size_t>(d.Source)].Record;
        if (IsNullBit(d.Bound.FieldNo, record))
          PushCell(0, CellRest(0, d.Bound.BaseType, 1, 0));
        else
          Append(record + d.Bound.Offset, d.Bound.Size, d.Bound.BaseType);
        continue;
      }
      input.GetFieldValue(read[i], value);
      Append(value);
    }
    // The row's cells so far are addressed directly: it counts once its keys are in.
    for (size_t k = 0; k < keys.size(); ++k) {
      const int32_t slot = slots_[static_cast<size_t>(keys[k])];
      static constexpr Cell kNull{0, 0, bftUnknown, 1, 0};
      const size_t at = row * stored_ + static_cast<size_t>(slot);
      const Cell& cell = slot < 0 ? kNull : cells_[at];
      if (cell.Null == 0 && cell.Type == keyTypes[k]) {
        // Already of the key's type: the key is the column's value.
        PushCopy(at);
        continue;
      }
      // Copied before any cell is appended.
      if (cell.Null != 0)
        key.Clear(cell.Type);
      else
        key.SetData(BytesOf(cell), cell.Size, true, cell.Type);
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
  value.SetData(BytesOf(cell), cell.Size, copy, cell.Type);
}

TKMRCompareResult TKMRBufferedRows::Compare(size_t a, size_t i, const TKMRBufferedRows& other, size_t b, size_t j,
                                            bool rawCodes) const {
  Borrow(a, i, first_);
  other.Borrow(b, j, second_);
  return first_.Compare(second_, rawCodes, false, false);
}

template <typename T, typename Accepts, typename Take>
bool TKMRBufferedRows::Column(size_t i, std::vector<T>& values, std::vector<uint8_t>& nulls, TKMRBaseFieldType& type,
                              Accepts accepts, Take take) const {
  values.assign(count_, T());
  nulls.assign(count_, 0);
  type = bftUnknown;
  for (size_t row = 0; row < count_; ++row) {
    const Cell& cell = At(row, i);
    if (cell.Null != 0) {
      nulls[row] = 1;
      continue;
    }
    if (!accepts(cell) || (type != bftUnknown && cell.Type != type)) return false;
    type = cell.Type;
    values[row] = take(cell);
  }
  return true;
}

bool TKMRBufferedRows::IntegerColumn(size_t i, std::vector<int64_t>& values, std::vector<uint8_t>& nulls,
                                     TKMRBaseFieldType& type) const {
  return Column(
      i, values, nulls, type,
      [](const Cell& cell) {
        return cell.Type >= bftShortInt && cell.Type <= bftCardinal && cell.Size >= IntegerSize(cell.Type);
      },
      [this](const Cell& cell) { return IntegerAt(BytesOf(cell), cell.Type); });
}

bool TKMRBufferedRows::TextColumn(size_t i, std::vector<std::string_view>& texts, std::vector<uint8_t>& nulls,
                                  TKMRBaseFieldType& type) const {
  return Column(
      i, texts, nulls, type,
      [](const Cell& cell) { return (cell.Type == bftString || cell.Type == bftChar) && cell.Size >= 0; },
      [this](const Cell& cell) {
        const char* text = static_cast<const char*>(BytesOf(cell));
        return std::string_view(text, strnlen(text, static_cast<size_t>(cell.Size)));
      });
}
