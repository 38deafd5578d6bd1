// ScopedProcessLocale: for tests that show a unit ignores the process locale (a Qt application
// sets it from the environment). Builds the named locale with localedef in a scratch folder, makes
// it the process locale (LC_ALL) for the life of the object and puts "C" back afterwards. Spanish
// ("es_ES", "UTF-8") writes a decimal comma; Turkish ("tr_TR", "UTF-8") has no capital of "i" in
// its byte-wise case mapping. Active() is false when the locale could not be built or set
// (localedef or the locale sources missing); the test then skips.
#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

#include "tests/platform/rtl/support/ScratchDir.h"

namespace testsupport {

class ScopedProcessLocale {
 public:
  ScopedProcessLocale(const std::string& source, const std::string& charmap) : dir_("quorvel-locale-") {
    const std::string name = source + "." + charmap;
    const std::string build =
        "localedef -i " + source + " -f " + charmap + " " + dir_.Path() + "/" + name + " >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0) return;
    ScopedEnv path("LOCPATH", dir_.Path());  // read while the locale is set
    active_ = std::setlocale(LC_ALL, name.c_str()) != nullptr;
  }
  ScopedProcessLocale(const ScopedProcessLocale&) = delete;
  ScopedProcessLocale& operator=(const ScopedProcessLocale&) = delete;
  ~ScopedProcessLocale() { std::setlocale(LC_ALL, "C"); }

  bool Active() const { return active_; }

 private:
  ScratchDir dir_;
  bool active_ = false;
};

}  // namespace testsupport
