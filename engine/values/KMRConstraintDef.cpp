/*
 * Copies constraint definitions; ConstraintType changes only when the source is a constraint too.
 */
#include "engine/values/KMRConstraintDef.h"

void TKMRConstraintDef::Assign(const TKMRMetaObjectDef& source) {
  TKMRMetaObjectDef::Assign(source);
  if (const auto* s = dynamic_cast<const TKMRConstraintDef*>(&source)) ConstraintType = s->ConstraintType;
}
