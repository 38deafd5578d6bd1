// TKMRAdvFieldDef: the extended definition of one field, between the framework's field
// definitions and the engine's: everything a table component needs to create or restructure a
// table (declared type, required flag, default and range values, autoincrement and BLOB
// settings). FieldID keeps the engine field's object id, so that a restructure can follow a
// field that was renamed or moved; -1 for a field the engine does not know yet.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "engine/values/definitions/KMRFieldDef.h"
#include "engine/values/variant/KMRFieldTypes.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/BlockRecycler.h"

// Made and freed by the dozen at every open of a table: the blocks are kept for the next ones.
class TKMRAdvFieldDef : public rtl::TRecycledObject<TKMRAdvFieldDef> {
 public:
  std::string Name;
  int32_t FieldID = -1;
  TKMRAdvancedFieldType AdvancedType = aftUnknown;
  bool Required = false;
  // Declared size (0 for a GUID field read from the engine).
  int32_t Size = 0;
  // Owned values; NULL when unset.
  TKMRVariant DefaultValue;
  TKMRVariant MinValue;
  TKMRVariant MaxValue;
  int64_t AutoincIncrement = 1;
  int64_t AutoincInitialValue = 0;
  int64_t AutoincMinValue = 0;
  int64_t AutoincMaxValue = std::numeric_limits<int64_t>::max();
  bool AutoincCycled = false;
  // 0 none, 1 ZLIB, 2 BZIP, 3 PPM.
  uint8_t BlobCompressionAlgorithm = 0;
  uint8_t BlobCompressionMode = 0;
  int32_t BlobBlockSize = TKMRFieldDef::kDefaultBlobBlockSize;

  TKMRAdvFieldDef() = default;
  TKMRAdvFieldDef(const TKMRAdvFieldDef&) = delete;
  TKMRAdvFieldDef& operator=(const TKMRAdvFieldDef&) = delete;

  // Copies every field; the three values as own copies.
  void Assign(const TKMRAdvFieldDef& source);
};
