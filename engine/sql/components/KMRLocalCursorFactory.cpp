#include "engine/sql/components/KMRLocalCursorFactory.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRComponentTexts.h"

std::unique_ptr<TKMRCursor> NewLocalCursor() { throw EKMRException(20001, kKMRCannotCreateHandle); }
