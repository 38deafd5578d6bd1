/*
 * Tests for folders and deletes files, trees or masked entries through std::filesystem, turning
 * deletion errors into exceptions.
 */
#include "platform/os/Folders.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/os/NameMask.h"
#include "platform/rtl/OSError.h"

namespace fs = std::filesystem;

namespace os {

namespace {

// remove_all reports no error for a missing path, so an entry that vanished before its turn does
// no harm.
void RemoveTree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) rtl::RaiseLastOSError(ec.value());
}

}  // namespace

bool FolderExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

void ShellDelete(const std::string& path) {
  fs::path target(path);
  std::string mask = target.filename().string();
  if (!HasWildcards(mask)) {
    RemoveTree(target);
    return;
  }
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return;
    rtl::RaiseLastOSError(ec.value());
  }
  // Matches are collected before anything is removed, because it is unspecified whether a running
  // directory iterator notices deletions. A failure while listing therefore deletes nothing.
  std::vector<fs::path> matching;
  while (it != fs::directory_iterator()) {
    if (MatchesMask(it->path().filename().string(), mask)) matching.push_back(it->path());
    it.increment(ec);
    if (ec) rtl::RaiseLastOSError(ec.value());
  }
  for (const fs::path& entry : matching) RemoveTree(entry);
}

}  // namespace os
