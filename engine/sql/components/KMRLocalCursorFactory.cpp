/*
 * Keeps the concrete cursor class out of the callers' includes.
 */
#include "engine/sql/components/KMRLocalCursorFactory.h"

#include "engine/storage/local/KMRLocalCursor.h"

std::unique_ptr<TKMRCursor> NewLocalCursor() { return std::make_unique<TKMRLocalCursor>(); }
