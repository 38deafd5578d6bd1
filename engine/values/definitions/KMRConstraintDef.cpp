/*
 * Copies the part shared by all constraint kinds; a source that is no constraint supplies only
 * what the base Assign takes from it.
 */
#include "engine/values/definitions/KMRConstraintDef.h"

void TKMRConstraintDef::Assign(const TKMRMetaObjectDef& source) {
  TKMRMetaObjectDef::Assign(source);
  const auto* s = dynamic_cast<const TKMRConstraintDef*>(&source);
  if (s == nullptr || s == this) return;
  ConstraintType = s->ConstraintType;
  ReservedName = s->ReservedName;
  ReservedID = s->ReservedID;
  TableName = s->TableName;
  TableID = s->TableID;
  TargetName = s->TargetName;
  TargetID = s->TargetID;
}
