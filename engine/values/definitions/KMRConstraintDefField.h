// The constraints on one field: NOT NULL (TKMRConstraintDefNotNull, type 3) and CHECK
// (TKMRConstraintDefCheck, type 4), a range check between MinValue and MaxValue (a NULL limit
// is not tested). Their third name / id pair (TKMRConstraintDef) is the constrained field,
// TargetName / TargetID, here also named FieldName / FieldID.
//
// Stored form after the base part of TKMRMetaObjectDef (native error codes write / read,
// NOT NULL then CHECK):
//   4      ReservedID, int32                              10240/10249   10227/10230
//   4      TableID, int32                                 10241/10250   10228/10231
//   4      FieldID, int32                                 10242/10251   10229/10232
//   1      (L1 + 1) mod 256, L1 the length of ReservedName 10243/10252  10221/10233
//   L1+1   the byte L1, then the L1 characters            10244/10253   10222/10234
//   1, L2+1  likewise for TableName                       10245-10246/10254-10255   10223-10224/10235-10236
//   1, L3+1  likewise for FieldName                       10247-10248/10256-10257   10225-10226/10237-10238
//   CHECK only: MinValue, then MaxValue, in the value's stored form (10179-10182 / 10183-10186)
// The outer length byte repeats the inner one plus one; for a name of 255 characters it wraps to
// 0, so the reader takes the name's length from the inner byte and only checks that the outer one
// agrees with it (else the outer byte's read code).
#pragma once

#include <cstdint>
#include <string>

#include "engine/values/definitions/KMRConstraintDef.h"
#include "engine/values/variant/KMRVariant.h"

// The common part of the two field constraints.
class TKMRConstraintDefOnField : public TKMRConstraintDef {
 public:
  // The constrained field: other names of TargetName and TargetID.
  std::string& FieldName = TargetName;
  int32_t& FieldID = TargetID;

 protected:
  // The native error codes of the stored items, in the order of the table above.
  struct Codes {
    int32_t ReservedID, TableID, FieldID, Names[6];
  };
  void SavePairs(rtl::TStream& stream, const Codes& write) const;
  void LoadPairs(rtl::TStream& stream, const Codes& read);
};

class TKMRConstraintDefNotNull : public TKMRConstraintDefOnField {
 public:
  TKMRConstraintDefNotNull() { ConstraintType = ctNotNull; }

  void LoadFromStream(rtl::TStream& stream) override;
  void SaveToStream(rtl::TStream& stream) const override;
};

class TKMRConstraintDefCheck : public TKMRConstraintDefOnField {
 public:
  TKMRVariant MinValue;
  TKMRVariant MaxValue;

  TKMRConstraintDefCheck() { ConstraintType = ctCheck; }

  // The pairs and own copies of both limits.
  void Assign(const TKMRMetaObjectDef& source) override;
  void LoadFromStream(rtl::TStream& stream) override;
  void SaveToStream(rtl::TStream& stream) const override;
};
