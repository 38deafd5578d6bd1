/*
 * Stores and reads back the two constraints on a single field. Both kinds send their common items
 * through SavePairs and LoadPairs and differ there only in the error codes they pass in. CHECK
 * then adds its two limits behind that common part. Nothing in the stream marks where one item
 * ends, so each load method has to read in exactly the order its save method wrote.
 */
#include "engine/values/definitions/KMRConstraintDefField.h"

#include "engine/values/definitions/KMRTableDefStream.h"

namespace {

// A name behind two length bytes: (L + 1) mod 256, then L and the characters.
void WriteDoublePrefixed(rtl::TStream& stream, const std::string& name, int32_t outerCode, int32_t innerCode) {
  const uint8_t length = ShortStringLength(name, outerCode);
  // The cast brings the sum back to one byte: a name of 3 characters gets the outer byte 4 and the
  // inner byte 3.
  WriteDefValue(stream, static_cast<uint8_t>(length + 1), outerCode);
  WriteShortString(stream, name, innerCode, innerCode);
}

std::string ReadDoublePrefixed(rtl::TStream& stream, int32_t outerCode, int32_t innerCode) {
  const uint8_t outer = ReadDefValue<uint8_t>(stream, outerCode);
  const uint8_t length = ReadDefValue<uint8_t>(stream, innerCode);
  // The cast is needed because length + 1 is computed as int: for 255 it gives 256, which would
  // never equal the stored outer byte 0.
  if (outer != static_cast<uint8_t>(length + 1)) RaiseStoredValueError(stream, outer, outerCode);
  return ReadChars(stream, length, innerCode);
}

}  // namespace

void TKMRConstraintDefOnField::SavePairs(rtl::TStream& stream, const Codes& write) const {
  TKMRMetaObjectDef::SaveToStream(stream);
  // All three ids precede the three names, so the pairs are not stored side by side.
  WriteDefValue(stream, ReservedID, write.ReservedID);
  WriteDefValue(stream, TableID, write.TableID);
  WriteDefValue(stream, FieldID, write.FieldID);
  WriteDoublePrefixed(stream, ReservedName, write.Names[0], write.Names[1]);
  WriteDoublePrefixed(stream, TableName, write.Names[2], write.Names[3]);
  WriteDoublePrefixed(stream, FieldName, write.Names[4], write.Names[5]);
}

void TKMRConstraintDefOnField::LoadPairs(rtl::TStream& stream, const Codes& read) {
  TKMRMetaObjectDef::LoadFromStream(stream);
  ReservedID = ReadDefValue<int32_t>(stream, read.ReservedID);
  TableID = ReadDefValue<int32_t>(stream, read.TableID);
  FieldID = ReadDefValue<int32_t>(stream, read.FieldID);
  ReservedName = ReadDoublePrefixed(stream, read.Names[0], read.Names[1]);
  TableName = ReadDoublePrefixed(stream, read.Names[2], read.Names[3]);
  FieldName = ReadDoublePrefixed(stream, read.Names[4], read.Names[5]);
}

void TKMRConstraintDefNotNull::SaveToStream(rtl::TStream& stream) const {
  // The braces fill Codes by position: the three id codes, then an outer and an inner code for
  // each of ReservedName, TableName and FieldName.
  SavePairs(stream, {10240, 10241, 10242, {10243, 10244, 10245, 10246, 10247, 10248}});
}

void TKMRConstraintDefNotNull::LoadFromStream(rtl::TStream& stream) {
  LoadPairs(stream, {10249, 10250, 10251, {10252, 10253, 10254, 10255, 10256, 10257}});
}

void TKMRConstraintDefCheck::Assign(const TKMRMetaObjectDef& source) {
  // This also brings over the constrained field, because FieldName and FieldID are references to
  // the base's TargetName and TargetID.
  TKMRConstraintDef::Assign(source);
  const auto* s = dynamic_cast<const TKMRConstraintDefCheck*>(&source);
  if (s == nullptr || s == this) return;
  MinValue.Assign(s->MinValue, true);
  MaxValue.Assign(s->MaxValue, true);
}

void TKMRConstraintDefCheck::SaveToStream(rtl::TStream& stream) const {
  SavePairs(stream, {10227, 10228, 10229, {10221, 10222, 10223, 10224, 10225, 10226}});
  MinValue.SaveToStream(stream);
  MaxValue.SaveToStream(stream);
}

void TKMRConstraintDefCheck::LoadFromStream(rtl::TStream& stream) {
  LoadPairs(stream, {10230, 10231, 10232, {10233, 10234, 10235, 10236, 10237, 10238}});
  MinValue.LoadFromStream(stream);
  MaxValue.LoadFromStream(stream);
}
