// CopyFieldValue: copies the current value of one dataset field into another, as the record
// copier, the table component's copy and import and the SQL statements copy rows. By the source
// field's type, first rule that applies:
//   1. VarBytes: Dest is set from Source's value when the two differ.
//   2. Largeint: NULL clears Dest; a Largeint Dest takes the 64-bit value, another Dest the value.
//   3. BLOB to BLOB: streamed. Between engine datasets the bytes are copied exactly as stored.
//      From any other dataset an 8-byte picture header (int16 1, int16 256, int32 the length of
//      the rest) in front of a graphic is left out, as such datasets keep it around the picture.
//   4. WideString into a BLOB: its UTF-16 units, two bytes each, no terminator.
//   5. BLOB into a WideString: the content read as UTF-16 (an odd last byte is dropped).
//   6. Any other source into a Largeint: the 32-bit integer, sign-extended.
//   7. Otherwise the framework's assignment of the value.
// A NULL source always makes Dest NULL (never 0 or an empty text). Errors of the fields and
// streams pass to the caller.
#pragma once

#include "platform/data/Field.h"

void CopyFieldValue(db::TField& source, db::TField& dest);
