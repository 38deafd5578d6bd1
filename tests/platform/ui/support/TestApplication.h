// The one application object of a test process, created on first use (under the offscreen
// platform that CTest selects) and kept until the process ends.
#pragma once

#include "platform/ui/Application.h"

namespace ui::test {

inline constexpr const char* kTitle = "Quorvel16 prueba";

// Creates the application object on first call; its title is kTitle.
Application& TheApplication();

}  // namespace ui::test
