// The converters between the three ways a dataset component describes a table: the framework's
// field and index definitions (db::TFieldDefs, db::TIndexDefs: what fields and grids see), the
// extended definitions (TKMRAdvFieldDefs, TKMRAdvIndexDefs: what a table component creates or
// restructures a table from) and the engine's definitions (TKMRFieldDefs, TKMRIndexDefs,
// TKMRConstraintDefs: what the storage engine stores). Every converter clears its target first.
//
// Errors (EKMRException):
//   20048 "Invalid index name '%s'" / 20049 "Cannot find index field '%s'"  an extended index
//         without name / without fields
//   20050 "Cannot find index field '%s'"  an index column the field definitions lack
//   30032 / 30031 "Field #%d not found"   a NOT NULL / CHECK constraint on an unknown field id
//   30039 "Not implemented yet"           a constraint of another kind read into extended defs
//   30289 "Unknown DataType: '%s'"         a framework type the engine's catalog lacks
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/algebra/KMRPlainFieldDefs.h"
#include "engine/sql/components/KMRAdvFieldDefs.h"
#include "engine/sql/components/KMRAdvIndexDefs.h"
#include "engine/values/definitions/KMRConstraintDefs.h"
#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/definitions/KMRIndexDefs.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/IndexDefs.h"

// Fields: name (at most 255 characters), declared type and size.
void PlatformFieldDefsToEngine(const db::TFieldDefs& source, TKMRFieldDefs& target);
// Fields: name, declared type, size, required.
void PlatformFieldDefsToAdv(const db::TFieldDefs& source, TKMRAdvFieldDefs& target);
// Fields: name, framework type, size, required.
void AdvFieldDefsToPlatform(const TKMRAdvFieldDefs& source, db::TFieldDefs& target);
// Engine fields with their BLOB and autoincrement settings and defaults; unless noConstraints,
// a NOT NULL constraint per required field and a CHECK constraint per field with a range; then
// the constraint of every primary or unique index (IndexToConstraint).
void AdvFieldDefsToEngine(const TKMRAdvFieldDefs& source, const TKMRIndexDefs& indexDefs, bool noConstraints,
                          TKMRFieldDefs& fieldDefs, TKMRConstraintDefs& constraintDefs);
// One extended definition per visible field; NOT NULL and CHECK constraints (found through the
// table's fields by id) give Required and the range.
void EngineFieldDefsToAdv(const TKMRFieldDefs& visible, const TKMRFieldDefs& tableFields,
                          const TKMRConstraintDefs& constraints, TKMRAdvFieldDefs& target);
// Framework definitions; a NOT NULL constraint makes its field required (not an AutoInc one).
void EngineFieldDefsToPlatform(const TKMRFieldDefs& source, const TKMRConstraintDefs& constraints,
                               db::TFieldDefs& target);

void AdvIndexDefToEngine(const TKMRAdvIndexDef& source, const db::TFieldDefs& fields, TKMRIndexDef& target);
void AdvIndexDefsToEngine(const TKMRAdvIndexDefs& source, const db::TFieldDefs& fields, TKMRIndexDefs& target);
void EngineIndexDefToAdv(const TKMRIndexDef& source, TKMRAdvIndexDef& target);
void EngineIndexDefsToAdv(const TKMRIndexDefs& source, TKMRAdvIndexDefs& target);
// The descending (case-insensitive) option is added when the descending (case-insensitive)
// list names exactly the index fields (upper-cased, trimmed).
void AdvIndexDefsToPlatform(const TKMRAdvIndexDefs& source, db::TIndexDefs& target);
void PlatformIndexDefsToAdv(const db::TIndexDefs& source, TKMRAdvIndexDefs& target);

bool PlatformFieldDefExists(const db::TFieldDefs& fields, std::string_view name);

// The entries of an index's ";"-separated list (a "," counts as ";"), trimmed; empty entries keep
// their places, a blank text has none.
std::vector<std::string> SplitIndexList(std::string_view text);

// For a primary index a PRIMARY KEY constraint named "C_PK", for a unique one a UNIQUE
// constraint named "C_Unique", each followed by "$" and every key field's name in key order (cut
// at 255 characters), recording the index's name and id and its columns; nil for other indexes.
TKMRConstraintDef* IndexToConstraint(const TKMRIndexDef& index, TKMRConstraintDefs& constraints);
