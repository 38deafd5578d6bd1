// TKMRConstraintDef: the base of a table's constraint definitions: a named definition with its
// ConstraintType. The concrete kinds are NOT NULL and CHECK on one field
// (KMRConstraintDefField.h) and UNIQUE and PRIMARY KEY through an index
// (KMRConstraintDefUnique.h); types 1 and above 4 have no class. A new constraint has an empty
// name and ObjectID 0 until the storage engine numbers it.
#pragma once

#include <cstdint>

#include "engine/values/KMRTableDefMetaObject.h"

using TKMRConstraintType = uint8_t;
inline constexpr TKMRConstraintType ctPrimary = 0;
inline constexpr TKMRConstraintType ctUnique = 2;
inline constexpr TKMRConstraintType ctNotNull = 3;
inline constexpr TKMRConstraintType ctCheck = 4;

class TKMRConstraintDef : public TKMRMetaObjectDef {
 public:
  TKMRConstraintType ConstraintType = 0;

  // The base part and ConstraintType.
  void Assign(const TKMRMetaObjectDef& source) override;
};
