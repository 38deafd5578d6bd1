/*
 * Copies, loads and saves the base part of a definition; loading must read the name before the
 * ObjectID, because saving writes them in that order without tags.
 */
#include "engine/values/definitions/KMRTableDefMetaObject.h"

#include "engine/values/definitions/KMRTableDefStream.h"

void TKMRMetaObjectDef::Assign(const TKMRMetaObjectDef& source) {
  Name = source.Name;
  ObjectID = source.ObjectID;
}

void TKMRMetaObjectDef::LoadFromStream(rtl::TStream& stream) {
  Name = ReadShortString(stream, 10166, 10167);
  ObjectID = ReadDefValue<int32_t>(stream, 10169);
}

void TKMRMetaObjectDef::SaveToStream(rtl::TStream& stream) const {
  WriteShortString(stream, Name, 10164, 10165);
  WriteDefValue(stream, ObjectID, 10168);
}
