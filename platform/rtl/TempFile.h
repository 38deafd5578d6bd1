// Temporary files: the temporary directory ($TMPDIR, else /tmp), new unique file names in it with
// a caller's prefix, and TempFile, a temporary file that is deleted when its owner goes.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/FileHandle.h"

namespace rtl {

// $TMPDIR when set and not empty, else "/tmp"; without a trailing slash.
std::string TemporaryDirectory();

// Creates a new empty file in TemporaryDirectory() named prefix followed by six unique
// characters (mkstemp), closes it and answers its full name. The file stays until someone
// deletes it. Raises EOSError.
std::string MakeTempFile(std::string_view prefix);

// A new empty temporary file (as MakeTempFile), kept open for reading and writing; closed and
// deleted when the object goes.
class TempFile {
 public:
  explicit TempFile(std::string_view prefix);
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  const std::string& Name() const noexcept { return name_; }
  FileHandle& Handle() noexcept { return handle_; }

 private:
  std::string name_;
  FileHandle handle_;
};

}  // namespace rtl
