// KMRTypes: the small containers every engine layer shares, gathered in one include: the integer
// array, the bit set with its stored form, the NULL-bit routines of record buffers, the unique
// names of temporary objects and the plain list of object references.
#pragma once

#include "engine/values/variant/KMRBitsArray.h"
#include "engine/values/variant/KMRIntegerArray.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRSortedStringPtrArray.h"
#include "engine/values/variant/KMRUniqueName.h"
