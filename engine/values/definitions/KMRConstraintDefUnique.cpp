/*
 * Copies, stores and reads the constraints that are enforced by an index, together with their key
 * columns. UNIQUE and PRIMARY KEY share this code unchanged. The stream carries the ids, the three
 * names, the column count and then the columns, and loading depends on that same order. Names go
 * through the two helpers below, which use a 32-bit outer length.
 */
#include "engine/values/definitions/KMRConstraintDefUnique.h"

#include <algorithm>

#include "engine/values/definitions/KMRTableDefStream.h"

namespace {

// The least a column can take, with an empty name: 4 bytes of FieldID, 4 of outer length and 1 of
// inner length.
constexpr int64_t kMinStoredColumnSize = 9;

// A name behind a 32-bit length L + 1, then the byte L and the characters.
void WriteLongPrefixed(rtl::TStream& stream, const std::string& name, int32_t outerCode, int32_t innerCode) {
  const uint8_t length = ShortStringLength(name, outerCode);
  // Widened before the addition, so a length of 255 is stored as 256 and does not wrap to 0.
  WriteDefValue(stream, static_cast<int32_t>(length) + 1, outerCode);
  WriteShortString(stream, name, innerCode, innerCode);
}

std::string ReadLongPrefixed(rtl::TStream& stream, int32_t outerCode, int32_t innerCode) {
  const int32_t outer = ReadDefValue<int32_t>(stream, outerCode);
  if (outer < 1) RaiseStoredValueError(stream, outer, outerCode);
  CheckStoredCount(stream, outer, 1, outerCode);
  const uint8_t length = ReadDefValue<uint8_t>(stream, innerCode);
  // The outer length decides how many bytes are consumed, which keeps the stream at the next item
  // even if the inner length differs. With outer 11 and inner 4, ten characters are read and four
  // kept; with outer 3 and inner 9, both characters read are kept.
  std::string chars = ReadChars(stream, outer - 1, innerCode);
  chars.resize(std::min<size_t>(chars.size(), length));
  return chars;
}

}  // namespace

void TKMRConstraintDefUnique::Assign(const TKMRMetaObjectDef& source) {
  TKMRConstraintDef::Assign(source);
  // A PRIMARY KEY source passes this cast too, as its class derives from this one.
  const auto* s = dynamic_cast<const TKMRConstraintDefUnique*>(&source);
  if (s == nullptr || s == this) return;
  Columns = s->Columns;
}

void TKMRConstraintDefUnique::SaveToStream(rtl::TStream& stream) const {
  TKMRMetaObjectDef::SaveToStream(stream);
  WriteDefValue(stream, ReservedID, 30313);
  WriteDefValue(stream, TableID, 30314);
  WriteDefValue(stream, IndexID, 30318);
  WriteLongPrefixed(stream, ReservedName, 30315, 30316);
  WriteLongPrefixed(stream, TableName, 30317, 30318);
  WriteLongPrefixed(stream, IndexName, 30323, 30324);
  WriteDefValue(stream, static_cast<int32_t>(Columns.size()), 30319);
  for (const TKMRConstraintDefColumn& c : Columns) {
    WriteDefValue(stream, c.FieldID, 30320);
    WriteLongPrefixed(stream, c.FieldName, 30321, 30322);
  }
}

void TKMRConstraintDefUnique::LoadFromStream(rtl::TStream& stream) {
  TKMRMetaObjectDef::LoadFromStream(stream);
  ReservedID = ReadDefValue<int32_t>(stream, 30303);
  TableID = ReadDefValue<int32_t>(stream, 30304);
  IndexID = ReadDefValue<int32_t>(stream, 30317);
  ReservedName = ReadLongPrefixed(stream, 30305, 30306);
  TableName = ReadLongPrefixed(stream, 30307, 30308);
  IndexName = ReadLongPrefixed(stream, 30321, 30322);
  const int32_t count = ReadDefValue<int32_t>(stream, 30309);
  // The count is tested before it sizes the vector, so a damaged count raises an error here and
  // does not lead to a huge allocation.
  CheckStoredCount(stream, count, kMinStoredColumnSize, 30309);
  // Replaces columns from an earlier load with default ones; a count of 0 leaves the list empty.
  Columns.assign(static_cast<size_t>(count), {});
  for (TKMRConstraintDefColumn& c : Columns) {
    c.FieldID = ReadDefValue<int32_t>(stream, 30310);
    c.FieldName = ReadLongPrefixed(stream, 30311, 30312);
  }
}
