// ScopedCommaLocale: for tests that show a unit ignores the process locale. Builds a Spanish
// UTF-8 locale (decimal point ",", thousands "."; the setting a Qt application takes from a
// Spanish environment) with localedef in a scratch folder, makes it the process locale (LC_ALL)
// for the life of the object and puts "C" back afterwards. Active() is false when the locale
// could not be built or set (localedef or the locale sources missing); the test then skips.
#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

#include "tests/platform/rtl/support/ScratchDir.h"

namespace testsupport {

class ScopedCommaLocale {
 public:
  ScopedCommaLocale() : dir_("quorvel-locale-") {
    const std::string build = "localedef -i es_ES -f UTF-8 " + dir_.Path() + "/es_ES.UTF-8 >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0) return;
    ScopedEnv path("LOCPATH", dir_.Path());  // read while the locale is set
    active_ = std::setlocale(LC_ALL, "es_ES.UTF-8") != nullptr;
  }
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;
  ~ScopedCommaLocale() { std::setlocale(LC_ALL, "C"); }

  bool Active() const { return active_; }

 private:
  ScratchDir dir_;
  bool active_ = false;
};

}  // namespace testsupport
