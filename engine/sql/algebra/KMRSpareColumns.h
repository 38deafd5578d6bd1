// Spare column storage: the column lists of operators that are gone, emptied, kept per thread for
// the operators made next. A statement makes and frees its operators' column lists each time it
// runs; a list of some ten columns is a block glibc neither caches per thread nor hands out without
// sorting its free chunks first. A new operator starts from a spare list instead: no column is
// kept, only the room (the list is empty, its capacity whatever the last owner grew it to).
#pragma once

#include <vector>

#include "engine/sql/algebra/KMRFieldLink.h"

// An empty column list, with room left by an operator gone when there is a spare one.
std::vector<TKMRFieldLink> TakeSpareColumns();
// Keeps columns' room for a later operator: the columns are destroyed here, the list is kept
// empty while the pool has room and the list is not too big; else it is freed.
void GiveSpareColumns(std::vector<TKMRFieldLink>& columns);
