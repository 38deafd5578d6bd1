// The zip writer of the upload: a standard zip archive of the files of one folder picked by a
// mask, each entry deflated (maximum level by default) or stored, and encrypted with the zip
// format's traditional password encryption when a password is given. The archive is written
// when it is closed; until then nothing touches the disk.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Exception.h"

namespace archive {

// A zip archive could not be written; the message names the archive or file and the reason.
class EZipError : public rtl::Exception {
 public:
  using Exception::Exception;
};

enum class CompressionMethod {
  Store,
  Deflate,
  Best,  // deflate, or store an entry whose deflated form would be larger than the file
};

class ZipWriter {
 public:
  // The archive's path; a file of that name is replaced when the archive is written.
  explicit ZipWriter(std::string fileName);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // The folder the masks of AddFiles look in (the current folder by default).
  void SetBaseDirectory(std::string folder) { baseDirectory_ = std::move(folder); }
  // Every entry is encrypted under the password (none when empty).
  void SetPassword(std::string password) { password_ = std::move(password); }
  void SetMethod(CompressionMethod method) { method_ = method; }
  // 1 (fastest) to 9 (maximum, the default).
  void SetDeflateLevel(int level);
  // Called while the archive is written with the share done so far, 0 to 100, rising. An
  // exception it raises stops the writing and comes out of Close.
  void SetProgress(std::function<void(int percent)> progress) { progress_ = std::move(progress); }

  // Adds every file of the base folder (not its subfolders) whose name matches the mask
  // without regard to case ("*.KMR"), named by its file name; returns how many. The files are
  // read when the archive is closed. Raises EZipError when the folder cannot be read.
  int AddFiles(std::string_view mask);

  // Writes the archive. With no entry no file is written (and one of that name is left alone).
  // Raises EZipError when a file cannot be read or the archive cannot be written; no partial
  // archive is left behind then.
  void Close();

 private:
  struct Entry {
    std::string path;
    std::string name;
  };

  void Write();
  void StoreGrownEntries();

  std::string fileName_;
  std::string baseDirectory_ = ".";
  std::string password_;
  CompressionMethod method_ = CompressionMethod::Best;
  int level_ = 9;
  std::function<void(int)> progress_;
  std::vector<Entry> entries_;
};

}  // namespace archive
