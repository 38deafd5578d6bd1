/*
 * Sets up, copies, stores and reads the definition of one table field. BaseType and Size are the
 * inputs from which CalculateSizes derives the two record sizes, so it has to run after either
 * changes. The parsed default is likewise derived from DefaultValue and is rebuilt after a load or
 * a copy. Neither the sizes nor the parsed default is written to the stream.
 */
#include "engine/values/definitions/KMRFieldDef.h"

#include <typeinfo>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/definitions/KMRTableDefStream.h"
#include "engine/values/variant/KMRTypesRoutines.h"

namespace {
constexpr int32_t kStoredBlobReferenceSize = 6;
}

void TKMRFieldDef::SetDataType(TKMRAdvancedFieldType type, int32_t size) {
  AdvancedType = type;
  BaseType = AdvancedToBaseType(type);
  // At this point BaseType is already bftUnknown while Size and both derived sizes still have
  // their former values, so a caller that catches the error holds a mixed definition.
  if (BaseType == bftUnknown) RaiseKMR(30007, "Unsupported data type '%s'", {AdvancedTypeName(type)});
  Size = size;
  CalculateSizes();
}

void TKMRFieldDef::CalculateSizes() {
  MemorySize = GetDataTypeSize(BaseType, Size);
  StoredSize = IsBlobBaseType(BaseType) ? kStoredBlobReferenceSize : MemorySize;
}

// The leading :: selects the free function; the plain name would find this member, which takes no
// argument.
void TKMRFieldDef::UpdateDefaultExpression() { ::UpdateDefaultExpression(*this); }

void TKMRFieldDef::Assign(const TKMRMetaObjectDef& source) {
  TKMRMetaObjectDef::Assign(source);
  // The class is final: a type compare, cheaper than a cast search, tells a field definition (a
  // table's definitions are copied at every open).
  if (typeid(source) != typeid(TKMRFieldDef) || &source == this) return;
  const auto* s = static_cast<const TKMRFieldDef*>(&source);
  BaseType = s->BaseType;
  AdvancedType = s->AdvancedType;
  Size = s->Size;
  // Both sizes are copied as they stand, not recalculated, and the offsets follow them.
  StoredSize = s->StoredSize;
  MemorySize = s->MemorySize;
  StoredOffset = s->StoredOffset;
  MemoryOffset = s->MemoryOffset;
  DefaultValue.Assign(s->DefaultValue, true);
  // Most fields have no default, and a NULL one is never an expression: a table's definitions
  // are copied at every open, so only a default that is there is judged.
  if (DefaultValue.IsNull())
    DefaultExpression.reset();
  else
    UpdateDefaultExpression();
  BlobCompressionAlgorithm = s->BlobCompressionAlgorithm;
  BlobCompressionMode = s->BlobCompressionMode;
  BlobBlockSize = s->BlobBlockSize;
  AutoincIncrement = s->AutoincIncrement;
  AutoincInitialValue = s->AutoincInitialValue;
  AutoincMinValue = s->AutoincMinValue;
  AutoincMaxValue = s->AutoincMaxValue;
  AutoincCycled = s->AutoincCycled;
}

void TKMRFieldDef::LoadFromStream(rtl::TStream& stream) {
  TKMRMetaObjectDef::LoadFromStream(stream);
  BaseType = ReadDefValue<uint8_t>(stream, 10187);
  AdvancedType = ReadDefValue<uint8_t>(stream, 10188);
  Size = ReadDefValue<int32_t>(stream, 10189);
  // Rejected before CalculateSizes at the end of this method works from it.
  if (Size < 0 || Size > kMaxDeclaredSize) RaiseStoredValueError(stream, Size, 10189);
  // BaseType has to be read by now, since it alone tells whether these 6 bytes are present. For
  // other types the three settings keep what the object held before, which in a new definition
  // means the defaults.
  if (IsBlobBaseType(BaseType)) {
    BlobCompressionAlgorithm = ReadDefValue<uint8_t>(stream, 10192);
    BlobCompressionMode = ReadDefValue<uint8_t>(stream, 10193);
    BlobBlockSize = ReadDefValue<int32_t>(stream, 10194);
  }
  // The counter settings take 33 bytes, four int64 values and one byte, and are present for every
  // field, whatever its type.
  AutoincIncrement = ReadDefValue<int64_t>(stream, 30407);
  AutoincInitialValue = ReadDefValue<int64_t>(stream, 30408);
  AutoincMinValue = ReadDefValue<int64_t>(stream, 30409);
  AutoincMaxValue = ReadDefValue<int64_t>(stream, 30410);
  AutoincCycled = ReadDefValue<uint8_t>(stream, 30411);
  DefaultValue.LoadFromStream(stream);
  // Must follow the load of DefaultValue, from which the expression is rebuilt; otherwise the
  // previous default's expression would remain.
  UpdateDefaultExpression();
  CalculateSizes();
}

void TKMRFieldDef::SaveToStream(rtl::TStream& stream) const {
  TKMRMetaObjectDef::SaveToStream(stream);
  WriteDefValue(stream, BaseType, 10170);
  WriteDefValue(stream, AdvancedType, 10171);
  WriteDefValue(stream, Size, 10172);
  // This condition must stay the same as the one in LoadFromStream, or everything after it would
  // be read from the wrong position.
  if (IsBlobBaseType(BaseType)) {
    WriteDefValue(stream, BlobCompressionAlgorithm, 10175);
    WriteDefValue(stream, BlobCompressionMode, 10176);
    WriteDefValue(stream, BlobBlockSize, 10177);
  }
  WriteDefValue(stream, AutoincIncrement, 30412);
  WriteDefValue(stream, AutoincInitialValue, 30413);
  WriteDefValue(stream, AutoincMinValue, 30414);
  WriteDefValue(stream, AutoincMaxValue, 30415);
  WriteDefValue(stream, AutoincCycled, 30416);
  DefaultValue.SaveToStream(stream);
}
