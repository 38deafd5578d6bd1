// NewLocalCursor: a new, closed cursor of this process's storage engine for the table component
// to set up and open.
#pragma once

#include <memory>

#include "engine/values/cursor/KMRCursor.h"

std::unique_ptr<TKMRCursor> NewLocalCursor();
