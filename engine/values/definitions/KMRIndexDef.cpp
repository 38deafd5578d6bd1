/*
 * Fills an index definition's key columns from parallel word lists, from another definition or
 * from a stream, and writes them back to a stream. Each way of filling sizes the column list first
 * and then overwrites the columns in place. Values are stored in a fixed order, so loading and
 * saving must change together. The session data of a temporary index travels with Assign but not
 * through the stream.
 */
#include "engine/values/definitions/KMRIndexDef.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/values/definitions/KMRTableDefStream.h"
#include "platform/rtl/List.h"

namespace {
// A column with an empty name: 1 length byte, 1 + 1 flag bytes and 4 bytes of MaxIndexedSize.
constexpr int64_t kMinStoredColumnSize = 7;
}

void TKMRIndexColumn::Assign(const TKMRIndexColumn& source) {
  FieldName = source.FieldName;
  Descending = source.Descending;
  CaseInsensitive = source.CaseInsensitive;
  MaxIndexedSize = source.MaxIndexedSize;
}

void TKMRIndexColumn::LoadFromStream(rtl::TStream& stream) {
  FieldName = ReadShortString(stream, 10358, 10359);
  Descending = ReadDefValue<uint8_t>(stream, 10360);
  CaseInsensitive = ReadDefValue<uint8_t>(stream, 10361);
  MaxIndexedSize = ReadDefValue<int32_t>(stream, 20168);
  if (MaxIndexedSize < 0) RaiseStoredValueError(stream, MaxIndexedSize, 20168);
}

void TKMRIndexColumn::SaveToStream(rtl::TStream& stream) const {
  WriteShortString(stream, FieldName, 10354, 10355);
  WriteDefValue(stream, Descending, 10356);
  WriteDefValue(stream, CaseInsensitive, 10357);
  WriteDefValue(stream, MaxIndexedSize, 20169);
}

const TKMRIndexColumn* TKMRIndexDef::GetColumn(int32_t index) const {
  if (index < 0 || index >= GetColumnCount()) throw rtl::EListError(index);
  return columns_[static_cast<size_t>(index)].get();
}

void TKMRIndexDef::SetColumnCount(int32_t n) {
  if (n < 0) throw rtl::EListError(n);
  if (n < GetColumnCount()) {
    // Frees the dropped columns, so pointers GetColumn gave for them dangle. Columns that stay
    // keep their addresses, also when the list grows, as each is allocated on its own.
    columns_.resize(static_cast<size_t>(n));
    return;
  }
  columns_.reserve(static_cast<size_t>(n));
  while (GetColumnCount() < n) columns_.push_back(std::make_unique<TKMRIndexColumn>());
}

void TKMRIndexDef::BuildFromLists(const std::vector<std::string>& fieldNames, const std::vector<std::string>& ascDesc,
                                  const std::vector<std::string>& cases) {
  // Both lengths are checked before a column is touched: a mismatch leaves the index as it was,
  // and the loop can use one position for all three lists.
  if (ascDesc.size() != fieldNames.size())
    RaiseKMR(10278, "Error - different list lengths. L1 = %d, L2 = %d", {fieldNames.size(), ascDesc.size()});
  if (cases.size() != fieldNames.size())
    RaiseKMR(10279, "Error - different list lengths. L1 = %d, L2 = %d", {fieldNames.size(), cases.size()});
  SetColumnCount(static_cast<int32_t>(fieldNames.size()));
  for (size_t i = 0; i < fieldNames.size(); ++i) {
    TKMRIndexColumn& c = *columns_[i];
    c.FieldName = fieldNames[i];
    // Other words, "desc" in lower case included, give an ascending column. Both flags are written
    // either way, because a column kept from an earlier build still holds its old values.
    c.Descending = ascDesc[i] == "DESC" ? 1 : 0;
    c.CaseInsensitive = cases[i] == "NO_CASE" ? 1 : 0;
    c.MaxIndexedSize = kListMaxIndexedSize;
  }
}

void TKMRIndexDef::Assign(const TKMRMetaObjectDef& source) {
  TKMRMetaObjectDef::Assign(source);
  const auto* s = dynamic_cast<const TKMRIndexDef*>(&source);
  // A source of another type hands over its base part only.
  if (s == nullptr || s == this) return;
  ReservedByte = s->ReservedByte;
  Unique = s->Unique;
  Primary = s->Primary;
  RootPage = s->RootPage;
  SetColumnCount(s->GetColumnCount());
  for (int32_t i = 0; i < s->GetColumnCount(); ++i) columns_[static_cast<size_t>(i)]->Assign(*s->GetColumn(i));
  Temporary = s->Temporary;
  SessionID = s->SessionID;
  ChangeCounter = s->ChangeCounter;
}

void TKMRIndexDef::LoadFromStream(rtl::TStream& stream) {
  TKMRMetaObjectDef::LoadFromStream(stream);
  ReservedByte = ReadDefValue<uint8_t>(stream, 10349);
  Unique = ReadDefValue<uint8_t>(stream, 10350);
  Primary = ReadDefValue<uint8_t>(stream, 10351);
  const int32_t count = ReadDefValue<int32_t>(stream, 10352);
  RootPage = ReadDefValue<int32_t>(stream, 10353);
  // Checked before SetColumnCount, so that a damaged count fails before columns are allocated for
  // it. A count of 4, for example, needs at least 28 more bytes.
  CheckStoredCount(stream, count, kMinStoredColumnSize, 10352);
  // The stored form has no such value, so an object that was temporary before loading must be
  // reset here.
  Temporary = 0;
  SetColumnCount(count);
  for (auto& c : columns_) c->LoadFromStream(stream);
}

void TKMRIndexDef::SaveToStream(rtl::TStream& stream) const {
  TKMRMetaObjectDef::SaveToStream(stream);
  WriteDefValue(stream, ReservedByte, 10344);
  WriteDefValue(stream, Unique, 10345);
  WriteDefValue(stream, Primary, 10346);
  WriteDefValue(stream, GetColumnCount(), 10347);
  WriteDefValue(stream, RootPage, 10348);
  for (const auto& c : columns_) c->SaveToStream(stream);
}
