// TKMRConstraintDef: the base of a table's constraint definitions: a named definition with its
// ConstraintType and the three name / id pairs every constraint carries. The concrete kinds are
// NOT NULL and CHECK on one field (KMRConstraintDefField.h) and UNIQUE and PRIMARY KEY through an
// index (KMRConstraintDefUnique.h); types 1 and above 4 have no class. A new constraint has an
// empty name and ObjectID 0 until the storage engine numbers it.
//
// The pairs: ReservedName / ReservedID (never set by the engine; stored and copied), TableName /
// TableID (the table's name, filled in by the storage engine; the id stays 0) and TargetName /
// TargetID, the constrained field of a NOT NULL or CHECK constraint (also known there as
// FieldName / FieldID) or the enforcing index of a UNIQUE or PRIMARY KEY constraint (IndexName /
// IndexID). The storage engine reaches every kind through these names.
#pragma once

#include <cstdint>
#include <string>

#include "engine/values/definitions/KMRTableDefMetaObject.h"

using TKMRConstraintType = uint8_t;
inline constexpr TKMRConstraintType ctPrimary = 0;
inline constexpr TKMRConstraintType ctUnique = 2;
inline constexpr TKMRConstraintType ctNotNull = 3;
inline constexpr TKMRConstraintType ctCheck = 4;

class TKMRConstraintDef : public TKMRMetaObjectDef {
 public:
  TKMRConstraintType ConstraintType = 0;
  std::string ReservedName;
  int32_t ReservedID = 0;
  std::string TableName;
  int32_t TableID = 0;
  std::string TargetName;
  int32_t TargetID = 0;

  // The base part, ConstraintType and the three pairs.
  void Assign(const TKMRMetaObjectDef& source) override;
};
