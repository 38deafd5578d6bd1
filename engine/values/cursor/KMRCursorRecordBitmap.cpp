/*
 * Leaves Reset to derived bitmaps: a call reaching this base raises the abstract-call error.
 */
#include "engine/values/cursor/KMRCursorRecordBitmap.h"

#include "platform/rtl/Exception.h"

void TKMRCursorRecordBitmap::Reset() { rtl::AbstractError(); }
