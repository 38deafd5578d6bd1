// The foundation tests' temporary folders and environment settings: the shared test helpers,
// under the names these tests use.
#pragma once

#include "tests/platform/rtl/support/ScratchDir.h"

using testsupport::ScopedEnv;
using testsupport::ScratchDir;
