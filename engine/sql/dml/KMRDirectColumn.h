// TKMRDirectColumn: one column of a table a statement writes, stored straight into a record
// buffer of the table's cursor, exactly as the column's field object would store the same value
// (AssignVariantToField followed by the dataset's field write), but without the field object.
//
// Only the plain cases are taken: NULL; whole numbers into SMALLINT, INTEGER, LARGEINT and WORD
// columns within the column's range; whole and floating-point numbers into FLOAT columns (finite);
// single-byte text into CHAR and VARCHAR columns (cut to the column's size, empty text is NULL).
// Every other value (another type, out of range, a BLOB or memo value, an AUTOINC column) is
// refused with nothing written, for the caller to store through the field object, which gives the
// same result and raises the same error as before.
#pragma once

#include <cstdint>

class TKMRCursor;
class TKMRVariant;

namespace db {
class TField;
}

class TKMRDirectColumn {
 public:
  // The column of field object field (a visible field of the cursor's table).
  TKMRDirectColumn(const db::TField& field, const TKMRCursor& cursor);

  // Stores value into the record buffer; false, with the buffer unchanged, for a value the field
  // object must store.
  bool Store(const TKMRVariant& value, uint8_t* record) const;
  // Whether the column holds NULL in the record buffer.
  bool IsNull(const uint8_t* record) const;

 private:
  enum class Kind : uint8_t { FieldObjectOnly, Int16, Int32, Int64, Word, Float, Text };
  Kind kind_ = Kind::FieldObjectOnly;
  int32_t physical_ = 0;    // the physical field number (its NULL bit)
  int32_t offset_ = 0;      // the field's bytes in the record buffer
  int32_t memorySize_ = 0;  // their count
  int32_t textLimit_ = 0;   // the characters a text column keeps
};
