// ReadBufferedRows: the rows of an operator read once into memory, for the operators that pair
// rows of two inputs (join, set operations). Each row holds copies of the chosen columns' values,
// then, for each key, a copy of a column's value cast to the key's comparison type, so that both
// inputs sort and compare their keys in one type.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/values/variant/KMRVariant.h"

class TKMRAO;

using TKMRBufferedRow = std::vector<std::unique_ptr<TKMRVariant>>;

// columns: the operator's column numbers to keep; keys: positions in columns; keyTypes: the type
// each key is cast to.
std::vector<TKMRBufferedRow> ReadBufferedRows(TKMRAO& input, const std::vector<int32_t>& columns,
                                              const std::vector<int32_t>& keys,
                                              const std::vector<TKMRBaseFieldType>& keyTypes);
