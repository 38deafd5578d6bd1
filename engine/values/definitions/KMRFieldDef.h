// TKMRFieldDef: the definition of one field of a table: its declared and storage types and
// size, its place in a stored record and in a record buffer in memory (set by
// TKMRFieldDefs::CalculateOffsets), its default value, the compression settings of its BLOB data
// and the settings of its autoincrement counter.
//
// Sizes (CalculateSizes): MemorySize is GetDataTypeSize(BaseType, Size) (KMRTypesRoutines.h);
// StoredSize equals it except for BLOB, MEMO and WIDEMEMO, which take 6 bytes in a stored record
// (the stored BLOB reference) and 10 in memory.
//
// Stored form after the base part of TKMRMetaObjectDef (native error codes write / read):
//   1  BaseType                                    10170 / 10187
//   1  AdvancedType                                10171 / 10188
//   4  Size, int32                                 10172 / 10189
//   1  BlobCompressionAlgorithm  (BLOB, MEMO, WIDEMEMO only)  10175 / 10192
//   1  BlobCompressionMode       (likewise)        10176 / 10193
//   4  BlobBlockSize, int32      (likewise)        10177 / 10194
//   8  AutoincIncrement, int64                     30412 / 30407
//   8  AutoincInitialValue, int64                  30413 / 30408
//   8  AutoincMinValue, int64                      30414 / 30409
//   8  AutoincMaxValue, int64                      30415 / 30410
//   1  AutoincCycled                               30416 / 30411
//   .. DefaultValue in the value's stored form     10179-10182 / 10183-10186
// Reading computes the sizes again; the offsets are the list's. A stored size that is negative
// or too large for a record raises 10189.
//
// DefaultExpression holds the parsed form of a default whose text is an expression (such as
// SYSDATE, or 05, whose value differs from its text); UpdateDefaultExpression rebuilds it from
// DefaultValue, and Assign and LoadFromStream run it whenever they replace DefaultValue, so that
// every copy of a definition carries its parsed default. Errors of evaluating the default text
// while it is tested pass to the caller. The pointer carries the function that frees it
// (TKMROwnedExpression serves every owner of an expression below the expression layer).
//
// Errors: 30007 "Unsupported data type '%s'" (SetDataType with a type the catalog lacks; the
// declared type stays set), the stream codes above, and 30050 from GetDataTypeSize for a storage
// type without a size.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "engine/values/variant/KMRFieldTypes.h"
#include "engine/values/definitions/KMRTableDefMetaObject.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/BlockRecycler.h"

class TKMRExpression;

using TKMROwnedExpression = std::unique_ptr<TKMRExpression, void (*)(TKMRExpression*)>;

// A table's definitions are made and freed by the dozen at every open: their blocks are kept for
// the next ones.
class TKMRFieldDef final : public TKMRMetaObjectDef, public rtl::TRecycledObject<TKMRFieldDef> {
 public:
  static constexpr int32_t kDefaultBlobBlockSize = 102400;
  // The largest declared size a stored definition may carry: a wide text of this many characters
  // still has a size that fits int32.
  static constexpr int32_t kMaxDeclaredSize = 0x3FFFFFFE;

  TKMRBaseFieldType BaseType = bftUnknown;
  TKMRAdvancedFieldType AdvancedType = aftUnknown;
  int32_t Size = 0;
  int32_t StoredSize = 0;
  int32_t MemorySize = 0;
  int32_t StoredOffset = 0;
  int32_t MemoryOffset = 0;
  // In a cursor's list of visible fields: the physical number of the field shown.
  int32_t FieldNo = 0;
  TKMRVariant DefaultValue;
  TKMROwnedExpression DefaultExpression{nullptr, nullptr};
  uint8_t BlobCompressionAlgorithm = 0;
  uint8_t BlobCompressionMode = 0;
  int32_t BlobBlockSize = kDefaultBlobBlockSize;
  int64_t AutoincIncrement = 1;
  int64_t AutoincInitialValue = 0;
  int64_t AutoincMinValue = 0;
  int64_t AutoincMaxValue = std::numeric_limits<int64_t>::max();
  uint8_t AutoincCycled = 0;

  TKMRFieldDef() { ObjectID = -1; }

  // AdvancedType := type, BaseType from the catalog, Size := size, then CalculateSizes.
  void SetDataType(TKMRAdvancedFieldType type, int32_t size);
  void CalculateSizes();
  // DefaultExpression := the parsed default when DefaultValue's text is an expression, else nil.
  void UpdateDefaultExpression();

  // Copies everything but FieldNo; the default value is an own copy, parsed again.
  void Assign(const TKMRMetaObjectDef& source) override;
  void LoadFromStream(rtl::TStream& stream) override;
  void SaveToStream(rtl::TStream& stream) const override;
};
