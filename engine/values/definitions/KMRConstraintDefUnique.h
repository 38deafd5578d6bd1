// The constraints kept through an index: UNIQUE (TKMRConstraintDefUnique, type 2) and PRIMARY
// KEY (TKMRConstraintDefPrimary, type 0, otherwise the same). Their third name / id pair
// (TKMRConstraintDef) is the enforcing index, TargetName / TargetID, here also named IndexName /
// IndexID; then come the key fields in key order.
//
// Stored form after the base part of TKMRMetaObjectDef (native error codes write / read; the
// codes repeat as the file format has them):
//   4      ReservedID, int32                   30313 / 30303
//   4      TableID, int32                      30314 / 30304
//   4      IndexID, int32                      30318 / 30317
//   4      L1 + 1, int32, L1 the length of ReservedName   30315 / 30305
//   L1+1   the byte L1, then the characters    30316 / 30306
//   4, L2+1  likewise for TableName            30317 / 30307, 30318 / 30308
//   4, L3+1  likewise for IndexName            30323 / 30321, 30324 / 30322
//   4      number of columns, int32            30319 / 30309
//   per column: 4 FieldID, int32               30320 / 30310
//               4 L + 1, int32, then L + 1 bytes as above   30321 / 30311, 30322 / 30312
// A name read back is at most 255 characters (the inner length byte, within the outer length);
// an outer length below 1 or beyond the stream, or a column count the stream cannot hold, raises
// its read code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/values/definitions/KMRConstraintDef.h"

struct TKMRConstraintDefColumn {
  std::string FieldName;
  int32_t FieldID = 0;
};

class TKMRConstraintDefUnique : public TKMRConstraintDef {
 public:
  // The enforcing index: other names of TargetName and TargetID.
  std::string& IndexName = TargetName;
  int32_t& IndexID = TargetID;
  std::vector<TKMRConstraintDefColumn> Columns;

  TKMRConstraintDefUnique() { ConstraintType = ctUnique; }

  void Assign(const TKMRMetaObjectDef& source) override;
  void LoadFromStream(rtl::TStream& stream) override;
  void SaveToStream(rtl::TStream& stream) const override;
};

class TKMRConstraintDefPrimary : public TKMRConstraintDefUnique {
 public:
  TKMRConstraintDefPrimary() { ConstraintType = ctPrimary; }
};
