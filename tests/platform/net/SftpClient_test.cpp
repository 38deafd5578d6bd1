/*
 * Runs the SFTP client against a real server process and checks transfers from both sides: the
 * client works with remote paths, and the checks read the same files through the server's local
 * folder. The SSH client must be connected before a session starts on it, and the session must be
 * active before paths can be resolved. The fixture's tests share one server, so each begins by
 * rebuilding the account's folder. The lost-connection test kills its server and so runs one of
 * its own.
 */
#include "platform/net/SftpClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>

#include "platform/net/SshClient.h"
#include "tests/platform/net/support/SftpServer.h"
#include "tests/platform/os/support/OsTestDir.h"

namespace fs = std::filesystem;

namespace {

using nettest::SftpServer;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes(size, '\0');
  // Each char keeps the low byte of one draw; a fixed seed repeats the same bytes in every run,
  // and different seeds tell two files apart.
  for (char& c : bytes) c = static_cast<char>(gen());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Configure(net::SshClient& ssh, int port) {
  ssh.SetHost("127.0.0.1");
  ssh.SetPort(port);
  ssh.SetUser(SftpServer::kUser);
  ssh.SetPassword(SftpServer::kPassword);
  ssh.SetTimeout(20);
  // A handler has to be set even when the key does not matter: without one the client refuses the
  // server's key and does not connect.
  ssh.SetServerKeyValidate([](const net::ServerKeyInfo&) { return true; });
}

// One server for the file; each test connects a client of its own and finds an empty
// "QUORVELIA" folder and a "readonly" folder in the account's current folder.
class SftpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new SftpServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // The folder is wiped first because files left by an earlier test live on in the shared server.
  // The last three calls depend on each other: connect, start the session, then ask it for the
  // current folder.
  void SetUp() override {
    fs::remove_all(server_->Home());
    fs::create_directories(server_->Home() + "/QUORVELIA");
    fs::create_directories(server_->Home() + "/readonly");
    Configure(ssh_, server_->Port());
    ssh_.Connect();
    sftp_.Initialize();
    home_ = sftp_.RetrieveAbsolutePath(".");
  }

  static SftpServer* server_;
  ostest::TempDir local_;
  net::SshClient ssh_;
  // Built on ssh_, so it is declared after it; members are destroyed in reverse order, and the
  // session goes before its connection.
  net::SftpClient sftp_{ssh_};
  std::string home_;
};

SftpServer* SftpClientTest::server_ = nullptr;

TEST_F(SftpClientTest, TheCurrentFolderIsTheAccountsHome) {
  // The server names this folder "/home/<user>", while server_->Home() is the same folder as seen
  // on the local disk. Uploads take the first form and the file checks the second.
  EXPECT_EQ(home_, std::string("/home/") + SftpServer::kUser);
  EXPECT_EQ(sftp_.RetrieveAbsolutePath("QUORVELIA/../QUORVELIA"), home_ + "/QUORVELIA");
}

TEST_F(SftpClientTest, TwoUploadsInOneConnectionWithOverwrite) {
  std::string first = local_.File("12345678.zip");
  std::string second = local_.File("other.zip");
  WriteFile(first, 100000, 1);
  WriteFile(second, 5000, 2);
  std::vector<uint64_t> blocks;
  // The handler stays set for the later uploads too, so the block checks have to come before the
  // second upload adds to the list.
  sftp_.SetOnData([&](uint64_t bytes) { blocks.push_back(bytes); });

  sftp_.UploadFile(first, home_ + "/QUORVELIA/12345678201605200905.zip", true);
  EXPECT_EQ(ReadFile(server_->Home() + "/QUORVELIA/12345678201605200905.zip"), ReadFile(first));
  EXPECT_EQ(std::accumulate(blocks.begin(), blocks.end(), uint64_t{0}), 100000u);
  // Three full blocks fall short of 100000 bytes and four are enough, so this holds only for a
  // block size from 25000 to 33333. Changing the block size beyond that range changes the count.
  EXPECT_EQ(blocks.size(), 4u);  // blocks of WriteBlockSize()
  EXPECT_EQ(blocks.front(), net::SftpClient::WriteBlockSize());

  // The second upload replaces the file of the same name.
  sftp_.UploadFile(second, home_ + "/QUORVELIA/12345678201605200905.zip", true);
  EXPECT_EQ(ReadFile(server_->Home() + "/QUORVELIA/12345678201605200905.zip"), ReadFile(second));
  sftp_.UploadFile(first, home_ + "/QUORVELIA/12345678201605200906.zip", true);
  EXPECT_EQ(ReadFile(server_->Home() + "/QUORVELIA/12345678201605200906.zip"), ReadFile(first));

  // Without overwrite an existing file is an error and stays as it was.
  EXPECT_THROW(sftp_.UploadFile(first, home_ + "/QUORVELIA/12345678201605200905.zip", false), net::ESshError);
  EXPECT_EQ(ReadFile(server_->Home() + "/QUORVELIA/12345678201605200905.zip"), ReadFile(second));

  // An empty file uploads as an empty file.
  std::ofstream(local_.File("empty.zip")).close();
  sftp_.UploadFile(local_.File("empty.zip"), home_ + "/QUORVELIA/empty.zip", true);
  EXPECT_TRUE(fs::exists(server_->Home() + "/QUORVELIA/empty.zip"));
  EXPECT_EQ(fs::file_size(server_->Home() + "/QUORVELIA/empty.zip"), 0u);
}

TEST_F(SftpClientTest, UploadFailures) {
  std::string file = local_.File("12345678.zip");
  WriteFile(file, 1000, 3);
  struct Case {
    const char* what;
    std::string local;
    std::string remote;
    const char* message;
  } cases[] = {
      {"missing remote folder", file, home_ + "/NOFOLDER/12345678.zip", "no such file or folder"},
      {"refused write", file, home_ + "/readonly/12345678.zip", "permission denied"},
      {"missing local file", local_.File("missing.zip"), home_ + "/QUORVELIA/x.zip", "Cannot open the local file"},
  };
  for (const Case& c : cases) {
    // Only ESshError is caught, so an exception of another type fails the test. The message is
    // searched for a fragment, which leaves room for paths and other details around it.
    try {
      sftp_.UploadFile(c.local, c.remote, true);
      ADD_FAILURE() << c.what << ": uploaded";
    } catch (const net::ESshError& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << c.what << ": " << e.Message();
    }
  }
  // The missing "QUORVELIA" folder of a send.
  fs::remove_all(server_->Home() + "/QUORVELIA");
  EXPECT_THROW(sftp_.UploadFile(file, home_ + "/QUORVELIA/12345678.zip", true), net::ESshError);
  // The session goes on after the failures.
  sftp_.UploadFile(file, home_ + "/12345678.zip", true);
  EXPECT_EQ(ReadFile(server_->Home() + "/12345678.zip"), ReadFile(file));
}

TEST_F(SftpClientTest, SessionsEndAndStartAgain) {
  EXPECT_TRUE(sftp_.Active());
  sftp_.Disconnect();
  EXPECT_FALSE(sftp_.Active());
  EXPECT_THROW(sftp_.RetrieveAbsolutePath("."), net::ESshError);
  EXPECT_TRUE(ssh_.Connected());  // ending the session leaves the connection up
  sftp_.Initialize();
  EXPECT_EQ(sftp_.RetrieveAbsolutePath("."), home_);
  // Disconnecting the client ends its sessions.
  ssh_.Disconnect();
  EXPECT_FALSE(sftp_.Active());
  EXPECT_THROW(sftp_.Initialize(), net::ESshError);
}

// A server that goes away in the middle: the upload fails, nothing waits for ever.
TEST(SftpClientLost, TheServerGoesAway) {
  // The suite's shared server would be gone for the tests that follow, so this one is started for
  // the kill alone.
  SftpServer server;
  ostest::TempDir local;
  std::string file = local.File("big.zip");
  // Large enough to need at least twelve blocks at the sizes the four-block check above allows, so
  // much of the file is still unsent when the server dies at the second.
  WriteFile(file, 400000, 4);
  net::SshClient ssh;
  Configure(ssh, server.Port());
  ssh.Connect();
  net::SftpClient sftp(ssh);
  sftp.Initialize();
  std::string home = sftp.RetrieveAbsolutePath(".");
  int blocks = 0;
  sftp.SetOnData([&](uint64_t) {
    // Compared with == so that the kill happens once, even if more blocks are reported before the
    // loss is noticed.
    if (++blocks == 2) server.Kill();
  });
  EXPECT_THROW(sftp.UploadFile(file, home + "/big.zip", true), net::ESshError);
  // The failed upload must also bring the client's own state down; no Disconnect call is made
  // here.
  EXPECT_FALSE(ssh.Connected());
  EXPECT_THROW(sftp.RetrieveAbsolutePath("."), net::ESshError);
}

}  // namespace
