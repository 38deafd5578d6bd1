/*
 * Turns column descriptions into engine field definitions in steps the caller runs in order.
 * StoredFieldSize works out the size, CheckFieldDefinition raises on what cannot be stored,
 * AddPlainFieldDef appends the field, and CheckPlainFieldNames looks through the finished list for
 * names that cutting made equal.
 */
#include "engine/sql/algebra/KMRPlainFieldDefs.h"

#include <string>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "platform/data/FieldType.h"

int32_t StoredFieldSize(TKMRAdvancedFieldType type, int32_t size) {
  // Tested before the base type, so the declared size of a GUID is ignored.
  if (type == aftGuid) return db::kGuidSize;
  const TKMRBaseFieldType base = AdvancedToBaseType(type);
  return IsStringBaseType(base) || base == bftBytes || base == bftVarBytes ? size : 0;
}

void CheckFieldDefinition(int32_t n, const std::string& name, TKMRAdvancedFieldType type, int32_t size,
                          uint8_t blobCompressionAlgorithm, uint8_t blobCompressionMode, const std::string& table) {
  if (name.empty()) RaiseKMR(30499, "Missing field name. FieldNo=%d, table '%s'", {n, table});
  if ((IsStringAdvancedType(type) || IsBytesAdvancedType(type)) && size <= 0)
    RaiseKMR(30453, "Cannot create table '%s' with field: %s %s(%d)",
             {table, name, BaseTypeName(AdvancedToBaseType(type)), size});
  // With algorithm 0 the mode has no use and may hold any value.
  if (IsBlobAdvancedType(type) && blobCompressionAlgorithm != 0 && (blobCompressionMode < 1 || blobCompressionMode > 9))
    RaiseKMR(20257, "Invalid BlobCompressionMode (must be in 1..9 range) for blob field '%s'. Cannot create table '%s'",
             {name, table});
}

void AddPlainFieldDef(TKMRFieldDefs& target, const std::string& name,
                      TKMRAdvancedFieldType type, int32_t storedSize, uint8_t blobCompressionAlgorithm,
                      uint8_t blobCompressionMode, int32_t blobBlockSize) {
  TKMRFieldDef* f = target.AddFieldDef();
  f->Name = name.size() > kKMRMaxFieldNameLength ? name.substr(0, kKMRMaxFieldNameLength) : name;
  f->SetDataType(type, storedSize);
  f->BlobCompressionAlgorithm = blobCompressionAlgorithm;
  f->BlobCompressionMode = blobCompressionMode;
  f->BlobBlockSize = blobBlockSize > 0 ? blobBlockSize : TKMRFieldDef::kDefaultBlobBlockSize;
}

// A name of exactly 255 characters is not cut yet gives false, since a longer name cut to 255
// could equal it.
bool KeepsFieldNameWhole(std::string_view name) { return name.size() < kKMRMaxFieldNameLength; }

void CheckPlainFieldNames(const TKMRFieldDefs& fields) {
  for (int32_t i = 0; i < fields.GetCount(); ++i)
    if (fields.GetItem(i)->Name.size() >= kKMRMaxFieldNameLength) {
      // The copy is thrown away: Assign is called for the duplicate check it makes. It covers the
      // whole list, so the first long name settles it.
      TKMRFieldDefs copy;
      copy.Assign(fields);
      return;
    }
}
