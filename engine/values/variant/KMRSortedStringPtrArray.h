// TKMRSortedStringPtrArray: the plain list of object references that holds the items of the
// metadata lists and the named objects of a session. It is the run-time's list with no behaviour
// of its own: it keeps the order of insertion and owns nothing.
#pragma once

#include "platform/rtl/List.h"

class TKMRSortedStringPtrArray : public rtl::TList {};
