// The benchmarks' scratch folder: one fresh folder under the system's temporary folder per
// process, made on first use; the program removes it when it ends (RemoveTempFolder).
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

inline std::string TempFolder() {
  static const std::string folder = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }();
  return folder;
}

inline void RemoveTempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(TempFolder(), ec);
}

}  // namespace bench
