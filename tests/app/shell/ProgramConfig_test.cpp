/*
 * Checks the program's configured settings in two ways: the password lengths and two fixed names,
 * then a full upload run with those settings. The second test feeds one configuration copy to key
 * storage, SSH connection, zip writer and SFTP client in turn, then unzips what reached the server
 * and compares it with the source bytes.
 */
#include "app/shell/ProgramConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/net/KeyStorage.h"
#include "platform/net/SftpClient.h"
#include "platform/net/SshClient.h"
#include "platform/os/Paths.h"
#include "platform/zip/ZipWriter.h"
#include "tests/platform/net/support/SftpServer.h"
#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/os/support/SpawnedProcess.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps archive bytes unchanged; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ProgramConfig, PasswordsHaveTheirFixedLengths) {
  const TProgramConfig& config = ProgramConfig();
  EXPECT_EQ(config.DatabasePassword.size(), 18u);
  EXPECT_EQ(config.SftpPassword.size(), 25u);
  EXPECT_EQ(config.KeyStoragePassword.size(), 15u);
  EXPECT_EQ(config.ArchivePassword.size(), 24u);
  EXPECT_EQ(config.SftpUser, "trebu_sftp");
  EXPECT_EQ(config.SftpHostKeyName, "morlenta");
}

// The upload's chain on the configuration's settings, with only host and port pointed at a
// loopback server: the key kept under its name in "C:\quorvelia16\temp", the database files
// zipped under the archive password, the archive in "/QUORVELIA/" below the current folder.
TEST(ProgramConfig, TheUploadSettingsWorkAgainstALoopbackServer) {
  // A copy, so the loopback host and port never reach the shared configuration.
  TProgramConfig config = ProgramConfig();
  nettest::SftpServer server(config.SftpUser, config.SftpPassword);
  config.SftpHost = "127.0.0.1";
  config.SftpPort = server.Port();
  fs::create_directories(server.Home() + "/QUORVELIA");

  ostest::TempDir drive;
  // Must be set before the MapPath calls below, which then resolve drive C inside the temporary
  // folder.
  testsupport::ScopedEnv driveC("QUORVEL_DRIVE_C", drive.Path());
  const std::string data = os::MapPath("C:\\quorvelia16");
  fs::create_directories(data);
  std::string database(200000, '\0');
  // Values run from 0 to 250 and repeat every 251 bytes: index 36 gives 252 % 251 = 1.
  for (std::size_t i = 0; i < database.size(); ++i) database[i] = static_cast<char>(i * 7 % 251);
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // zipped.
  std::ofstream(data + "/qvel16.KMR", std::ios::binary).write(database.data(), std::streamsize(database.size()));

  // Declared before the client that holds its address, so it is destroyed after it.
  net::FileKeyStorage storage;
  storage.SetPath(os::MapPath("C:\\quorvelia16\\temp"));
  storage.SetPassword(config.KeyStoragePassword);
  net::SshClient ssh;
  ssh.SetHost(config.SftpHost);
  ssh.SetPort(config.SftpPort);
  ssh.SetUser(config.SftpUser);
  ssh.SetPassword(config.SftpPassword);
  ssh.SetHostKeyAlgorithms(config.SftpHostKeyAlgorithms);
  ssh.SetKeyStorage(&storage);
  ssh.SetHostKeyName(config.SftpHostKeyName);
  ssh.SetTimeout(20);
  ssh.SetServerKeyValidate([](const net::ServerKeyInfo&) { return true; });
  ssh.Connect();
  EXPECT_EQ(storage.ServerKey(config.SftpHostKeyName), server.KeyLine());
  EXPECT_TRUE(fs::exists(drive.Path() + "/quorvelia16/temp/morlenta.pub"));

  const std::string archive = drive.File("12345678.zip");
  archive::ZipWriter zip(archive);
  zip.SetBaseDirectory(data);
  zip.SetPassword(config.ArchivePassword);
  ASSERT_EQ(zip.AddFiles("*.KMR"), 1);
  // Closing completes the archive, which has to happen before the upload reads it.
  zip.Close();

  net::SftpClient sftp(ssh);
  sftp.Initialize();
  sftp.UploadFile(archive, sftp.RetrieveAbsolutePath(".") + "/QUORVELIA/12345678201605200905.zip", true);
  const std::string uploaded = server.Home() + "/QUORVELIA/12345678201605200905.zip";
  EXPECT_EQ(ReadFile(uploaded), ReadFile(archive));

  std::string output;
  const std::string out = drive.File("unzipped");
  ASSERT_EQ(ostest::RunProgram({"/usr/bin/unzip", "-q", "-P", config.ArchivePassword, uploaded, "-d", out}, output), 0)
      << output;
  EXPECT_EQ(ReadFile(out + "/qvel16.KMR"), database);
}

}  // namespace
