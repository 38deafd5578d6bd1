#include "tests/platform/ui/support/TestApplication.h"

#include <cstdlib>

namespace ui::test {

Application& TheApplication() {
  static int argc = 1;
  static char name[] = "ui_test";
  static char* argv[] = {name, nullptr};
  static Application* app = [] {
    // Run directly, outside CTest, the tests still need no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto* created = new Application(argc, argv);
    created->SetTitle(kTitle);
    return created;
  }();
  return *app;
}

}  // namespace ui::test
