// The client's key storage kept in the files of one folder: the server keys it has accepted,
// each stored under a name as one OpenSSH public-key line in "<folder>/<name>.pub". The folder
// is created when the first key is stored. The password protects private keys the storage
// could hold; the client keeps none, so it is only carried.
#pragma once

#include <optional>
#include <string>

namespace net {

class FileKeyStorage {
 public:
  void SetPath(std::string folder) { path_ = std::move(folder); }
  const std::string& Path() const { return path_; }
  void SetPassword(std::string password) { password_ = std::move(password); }

  // Stores (or replaces) the server key of that name. Raises ESshError when the folder has no
  // path or the file cannot be written.
  void StoreServerKey(const std::string& name, const std::string& keyLine) const;
  // The key stored under the name, if any.
  std::optional<std::string> ServerKey(const std::string& name) const;

 private:
  std::string path_;
  std::string password_;
};

}  // namespace net
