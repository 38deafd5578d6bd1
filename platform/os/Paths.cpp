/*
 * Maps the program's Windows paths onto the Linux file system and finds the folder of the running
 * executable. MapPath puts DriveCFolder in place of "C:", and ProgramFolder cuts the file name off
 * what ExecutablePath gives. No result is cached, so a changed environment shows at the next call.
 */
#include "platform/os/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/OSError.h"

namespace os {

namespace {

std::string HomeFolder() {
  // An empty HOME counts as unset, and the user database is asked instead.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string DriveCFolder() {
  if (const char* drive = std::getenv("QUORVEL_DRIVE_C"); drive && *drive) {
    return WithoutTrailingSlashes(drive);
  }
  return WithoutTrailingSlashes(HomeFolder()) + "/.local/share/quorvel16/drive_c";
}

std::string MapPath(std::string_view windowsPath) {
  std::string rest(windowsPath);
  std::string prefix;
  if (rest.size() >= 2 && rest[1] == ':' && IsDriveLetter(rest[0])) {
    if (rest[0] != 'C' && rest[0] != 'c') {
      throw rtl::EOSError("The drive of the path \"" + rest + "\" does not exist", ENODEV);
    }
    prefix = DriveCFolder();
    rest.erase(0, 2);
    // "C:data" becomes "<drive C folder>/data", while "C:" alone gives the folder with no slash
    // added.
    if (!rest.empty() && rest[0] != '\\' && rest[0] != '/') prefix += '/';
  }
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return prefix + rest;
}

std::string ExecutablePath() {
  std::vector<char> buffer(512);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) rtl::RaiseLastOSError();
    // readlink cuts a long path without an error, so a full buffer (512 bytes read into 512) may
    // hold a cut path and is doubled.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string ProgramFolder() {
  std::string path = ExecutablePath();
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace os
