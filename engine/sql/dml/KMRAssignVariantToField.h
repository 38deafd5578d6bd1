// AssignVariantToField: stores an engine value into a field of a dataset being inserted or
// edited, by the field's data type: NULL clears the field; integers, large integers, dates,
// times and date-times go through their typed setters; BLOB, graphic and memo fields take the
// value's bytes (a text value's characters, without the terminator it keeps in memory); every
// other type takes the value as a variant.
#pragma once

class TKMRVariant;
namespace db {
class TField;
}

// Raises 30359 "Value is Null" for no value at all (nil).
void AssignVariantToField(const TKMRVariant* value, db::TField& field);
