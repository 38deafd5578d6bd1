/*
 * Creates uniquely named files through one helper that yields both the open descriptor and the
 * name; MakeTempFile closes the descriptor and leaves the file, while TempFile keeps both until
 * its destructor.
 */
#include "platform/rtl/TempFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/rtl/OSError.h"

namespace rtl {

std::string TemporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; "/var/tmp//" is trimmed to "/var/tmp", but "/" alone stays.
  std::string result = dir && *dir ? dir : "/tmp";
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

namespace {

// mkstemp on "<tmp>/<prefix>XXXXXX"; answers the open descriptor and the name.
FileHandle CreateUnique(std::string_view prefix, std::string& name) {
  std::string pattern = TemporaryDirectory() + "/" + std::string(prefix) + "XXXXXX";
  // mkostemp overwrites the six X's in place, so it gets a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) RaiseLastOSError();
  name.assign(buffer.data());
  return FileHandle(fd);
}

}  // namespace

std::string MakeTempFile(std::string_view prefix) {
  std::string name;
  FileHandle handle = CreateUnique(prefix, name);
  handle.Close();
  return name;
}

TempFile::TempFile(std::string_view prefix) { handle_ = CreateUnique(prefix, name_); }

TempFile::~TempFile() {
  handle_ = FileHandle();
  ::unlink(name_.c_str());
}

}  // namespace rtl
