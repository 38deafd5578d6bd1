// The temporary database's memory bound: each of its stores (a table's records, its index and
// BLOB pages) keeps up to a tenth of the engine's free memory, measured when the store is made,
// and goes to an unlinked temporary file beyond it.
#pragma once

#include <cstdint>

// How many items of itemSize bytes (> 0) fit in the bound now; within 0 and INT32_MAX.
int32_t TemporaryItemsInMemory(int64_t itemSize);
