// TSQLFieldDef: one column definition of CREATE TABLE or ALTER TABLE ADD / MODIFY as written.
// Each attribute carries whether it was given: only given attributes are copied into the table
// component's extended field definition, so MODIFY changes just what it names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/variant/KMRFieldTypes.h"
#include "engine/values/variant/KMRVariant.h"

class TKMRAdvFieldDef;

template <typename T>
struct TSQLGiven {
  T Value{};
  bool Given = false;
  void Set(T value) {
    Value = value;
    Given = true;
  }
};

class TSQLFieldDef {
 public:
  std::string Name;
  uint8_t IfNotExists = 0;
  TSQLGiven<TKMRAdvancedFieldType> AdvancedType;
  TSQLGiven<int32_t> Size;
  TSQLGiven<bool> Required;
  TSQLGiven<int64_t> AutoincIncrement, AutoincInitialValue, AutoincMinValue, AutoincMaxValue;
  TSQLGiven<bool> AutoincCycled;
  TSQLGiven<int32_t> BlobBlockSize;
  TSQLGiven<uint8_t> BlobCompressionAlgorithm, BlobCompressionMode;
  // Values, NULL until given.
  TKMRVariant DefaultValue, MinValue, MaxValue;
  bool DefaultGiven = false, MinGiven = false, MaxGiven = false;

  // Copies the name and every given attribute into def.
  void CopyTo(TKMRAdvFieldDef& def) const;
};

using TSQLFieldDefs = std::vector<std::unique_ptr<TSQLFieldDef>>;
