// The framework's own message texts, in one table. Placeholders follow rtl::Format.
#pragma once

namespace db {

// Holds the message texts that framework code raises through DatabaseError and DatabaseErrorFmt. A
// text without placeholders can be passed as it stands. One with %s or %d is a format whose
// arguments must match in number, order and type. The quotes around a name belong to the text, so
// callers pass the bare name. As inline constants, the texts can be included by many source files
// without duplicate definitions.
inline constexpr const char* kSDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* kSDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* kSDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* kSDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* kSNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* kSNotBrowsing = "Dataset not in browse mode";
// Field.cpp also raises this for a field that has no dataset, not just for a failed lookup by
// name.
inline constexpr const char* kSFieldNotFound = "Field '%s' not found";
inline constexpr const char* kSFieldRequired = "Field '%s' must have a value";
inline constexpr const char* kSFieldReadOnly = "Field '%s' cannot be modified";
// Arguments go in the order field, expected type, actual type; both types are passed as text.
inline constexpr const char* kSFieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const char* kSFieldSizeMismatch = "Size mismatch for field '%s', expecting: %d actual: %d";
inline constexpr const char* kSFieldAccessError = "Cannot access field '%s' as type %s";
// The offending value comes first here and the field second, followed by the lower and upper
// limits, all four as text.
inline constexpr const char* kSFieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
// Takes the value before the field: ToNative passes the text it could not read as a boolean, then
// the field's display name.
inline constexpr const char* kSInvalidFieldValue = "'%s' is not a valid value for field '%s'";
// Names only the field. Field.cpp raises it for NaN and infinity.
inline constexpr const char* kSFieldValueError = "Invalid value for field '%s'";
inline constexpr const char* kSDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* kSFieldIndexError = "Field index out of range";
inline constexpr const char* kSInvalidFieldSize = "Invalid field size";
inline constexpr const char* kSUnknownFieldType = "Field '%s' is of an unknown type";
inline constexpr const char* kSNoFieldDefs = "Field definitions are missing";
inline constexpr const char* kSDataSetNotCreated = "Missing data provider or data packet";
inline constexpr const char* kSFilterTextUnsupported = "Filter expressions are not supported by this dataset";
inline constexpr const char* kSRecordNotFound = "Record not found";
inline constexpr const char* kSBookmarkNotFound = "Bookmark not found";
inline constexpr const char* kSInvalidBookmark = "Invalid bookmark";
inline constexpr const char* kSIndexNotFound = "Index '%s' not found";
inline constexpr const char* kSNoIndexForFields = "No index for fields '%s'";
inline constexpr const char* kSDuplicateIndexName = "Duplicate index name '%s'";
inline constexpr const char* kSParamNotFound = "Parameter '%s' not found";
inline constexpr const char* kSCircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* kSSelfDataSource = "A dataset cannot be its own master";
// Names are counted first, values second: two names with one value read "(2)" and "(1)".
inline constexpr const char* kSFieldCountMismatch = "Count of field names (%d) and key values (%d) differ";
inline constexpr const char* kSDuplicateComponentName = "A component named %s already exists";
inline constexpr const char* kSNotIndexField = "Field '%s' is not indexed and cannot be modified";
inline constexpr const char* kSBlobNotAvailable = "Field '%s' has no value stream";
inline constexpr const char* kSNotBlobField = "Field '%s' is not a BLOB field";
inline constexpr const char* kSDataSetOpening = "Operation not allowed while the dataset opens";
inline constexpr const char* kSCalcFieldReadOnly = "Calculated field '%s' can only be set while fields are calculated";
// EAbort carries the same wording as its own literal, so a change here does not reach it.
inline constexpr const char* kSOperationAborted = "Operation aborted";
inline constexpr const char* kSDataSourceChange = "DataSource cannot be changed";

}  // namespace db
