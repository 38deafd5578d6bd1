// The result-type matrix of the engine's values: which storage type the result of a binary
// operation (mode 0) or the common type of a comparison (mode 1) has. 0 means the two types
// cannot be combined. The matrix is a fixed table of the engine: index order on disk and the
// types of expression results depend on it.
#pragma once

#include <cstdint>

#include "engine/values/variant/KMRFieldTypes.h"

inline constexpr uint8_t rtmArithmetic = 0;
inline constexpr uint8_t rtmCompare = 1;

TKMRBaseFieldType GetResultBaseType(TKMRBaseFieldType a, TKMRBaseFieldType b, uint8_t mode);

// The declared-type form: A's and B's storage types go through GetResultBaseType; when the result
// is A's storage type the answer is A, when it is B's it is B, otherwise the first declared type
// of the result in the type catalog.
TKMRAdvancedFieldType GetResultAdvancedType(TKMRAdvancedFieldType a, TKMRAdvancedFieldType b, uint8_t mode);
