// The engine's field definitions of a table made without the extended definitions: a result
// table's fields made straight from an operator's columns, and the checks and sizes a table's
// creation applies to each field. Field names are kept to kKMRMaxFieldNameLength characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/variant/KMRFieldTypes.h"

inline constexpr size_t kKMRMaxFieldNameLength = 255;

// The size a table stores for a field declared with type and size: the size for a text or bytes
// type, the GUID's own for a GUID, else 0.
int32_t StoredFieldSize(TKMRAdvancedFieldType type, int32_t size);
// The checks field number n of a table passes before the table is created (EKMRException): 30499
// without a name, 30453 a text or bytes type without a size, 20257 a compressed BLOB whose
// compression mode is outside 1..9.
void CheckFieldDefinition(int32_t n, const std::string& name, TKMRAdvancedFieldType type, int32_t size,
                          uint8_t blobCompressionAlgorithm, uint8_t blobCompressionMode, const std::string& table);
// Appends a field to the engine's definitions as a table stores an extended definition that has
// no default, limits, NOT NULL or autoincrement settings: the name cut to 255 characters, the
// BLOB settings (a block size of 0 or less: the default one). storedSize is the size the table
// keeps, StoredFieldSize(type, declared size). Unchecked: the caller checks the field first
// (CheckFieldDefinition, with the stored size).
void AddPlainFieldDef(TKMRFieldDefs& target, const std::string& name,
                      TKMRAdvancedFieldType type, int32_t storedSize, uint8_t blobCompressionAlgorithm,
                      uint8_t blobCompressionMode, int32_t blobBlockSize);
// Whether AddPlainFieldDef keeps name whole (a longer one is cut) and CheckPlainFieldNames need
// not look at it.
bool KeepsFieldNameWhole(std::string_view name);
// Raises 10424 "Duplicate field name" as a table's creation does when two names of fields (made
// by AddPlainFieldDef) are the same; names that differ can meet only once cut to 255 characters,
// so only a list with a name of that length is looked at.
void CheckPlainFieldNames(const TKMRFieldDefs& fields);

// The size and the BLOB compression algorithm of the extended definition made from an engine
// field definition (EngineFieldDefsToAdv): no size for a GUID, an algorithm outside 1..3 as none.
// Inline: a table operator takes both for each column at every open.
inline int32_t AdvFieldSizeOf(const TKMRFieldDef& field) { return field.AdvancedType == aftGuid ? 0 : field.Size; }
inline uint8_t AdvBlobCompressionAlgorithmOf(const TKMRFieldDef& field) {
  return field.BlobCompressionAlgorithm >= 1 && field.BlobCompressionAlgorithm <= 3 ? field.BlobCompressionAlgorithm
                                                                                     : 0;
}
