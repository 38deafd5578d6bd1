/*
 * Writes a server key as the single line of a file and reads that line back. Both directions build
 * the file name through KeyFile, so a key is found under the name it was stored with.
 */
#include "platform/net/KeyStorage.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/net/SshError.h"

namespace net {

namespace {

std::string KeyFile(const std::string& folder, const std::string& name) { return folder + "/" + name + ".pub"; }

}  // namespace

void FileKeyStorage::StoreServerKey(const std::string& name, const std::string& keyLine) const {
  if (path_.empty()) throw ESshError("The key storage has no folder");
  std::error_code ec;
  // A folder that already exists is no error here.
  std::filesystem::create_directories(path_, ec);
  if (ec) throw ESshError("Cannot create the key storage folder \"" + path_ + "\": " + ec.message());
  std::string file = KeyFile(path_, name);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << keyLine << "\n";
  // Closing flushes the buffered text, so a failed write shows in the state tested next.
  out.close();
  if (!out) throw ESshError("Cannot write the key file \"" + file + "\"");
}

std::optional<std::string> FileKeyStorage::ServerKey(const std::string& name) const {
  if (path_.empty()) return std::nullopt;
  std::ifstream in(KeyFile(path_, name), std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

}  // namespace net
