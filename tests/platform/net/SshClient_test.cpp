/*
 * Checks how the SSH client logs in, judges the server's key and reports failure, using one real
 * server shared by the fixture's tests. Each client starts from settings that work, and a test
 * then changes what it wants to examine before connecting. The key passes through a validation
 * handler and, when a storage is set, is kept there under a chosen name. The storage is also
 * tested by itself, without a server.
 */
#include "platform/net/SshClient.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/net/KeyStorage.h"
#include "tests/platform/net/support/SftpServer.h"
#include "tests/platform/os/support/OsTestDir.h"

namespace {

using nettest::SftpServer;

class SshClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new SftpServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // A client set up for the test server, accepting every key.
  static void Configure(net::SshClient& ssh, int port = 0) {
    ssh.SetHost("127.0.0.1");
    // Zero stands for the shared server's port, which is known only once that server has started.
    ssh.SetPort(port ? port : server_->Port());
    ssh.SetUser(SftpServer::kUser);
    ssh.SetPassword(SftpServer::kPassword);
    ssh.SetTimeout(20);
    ssh.SetServerKeyValidate([](const net::ServerKeyInfo&) { return true; });
  }

  static SftpServer* server_;
};

SftpServer* SshClientTest::server_ = nullptr;

TEST_F(SshClientTest, ConnectsWithUserAndPasswordAndKeepsTheServersKey) {
  ostest::TempDir dir;
  // Declared before the client, which is given a pointer to it, so that it is destroyed after the
  // client.
  net::FileKeyStorage storage;
  storage.SetPath(dir.File("quorvelia16/temp"));  // created when the key is stored
  storage.SetPassword("KeyStorage-PH15");
  net::SshClient ssh;
  Configure(ssh);
  ssh.SetHostKeyAlgorithms("rsa-sha2-512,rsa-sha2-256,ssh-rsa");
  ssh.SetKeyStorage(&storage);
  // The key is filed under this name and not under the address, which is why the lookup below asks
  // for "morlenta".
  ssh.SetHostKeyName("morlenta");
  net::ServerKeyInfo seen;
  // Replaces the handler set by Configure, to capture what the client reports about the key.
  ssh.SetServerKeyValidate([&](const net::ServerKeyInfo& key) {
    seen = key;
    return true;  // a key never seen before is accepted
  });
  EXPECT_FALSE(ssh.Connected());
  ssh.Connect();
  EXPECT_TRUE(ssh.Connected());
  // The rsa-sha2 names in the list above choose a signature method; the key itself is still of
  // type "ssh-rsa".
  EXPECT_EQ(seen.algorithm, "ssh-rsa");
  EXPECT_EQ(seen.keyLine, server_->KeyLine());
  EXPECT_EQ(seen.fingerprint.rfind("SHA256:", 0), 0u) << seen.fingerprint;
  EXPECT_EQ(storage.ServerKey("morlenta"), server_->KeyLine());
  ssh.Disconnect();
  EXPECT_FALSE(ssh.Connected());
  ssh.Disconnect();  // twice is harmless

  // Connecting again works on the same client.
  ssh.Connect();
  EXPECT_TRUE(ssh.Connected());
}

TEST_F(SshClientTest, FailedConnectionsRaiseAndStayDisconnected) {
  struct Case {
    const char* what;
    std::function<void(net::SshClient&)> setUp;
    const char* message;
  } cases[] = {
      {"wrong password", [](net::SshClient& ssh) { ssh.SetPassword("not-the-password"); },
       "refused the user \"trebu_sftp\""},
      {"unknown user", [](net::SshClient& ssh) { ssh.SetUser("intruder"); }, "refused the user \"intruder\""},
      {"closed port", [](net::SshClient& ssh) { ssh.SetPort(nettest::ClosedPort()); }, "Cannot connect to 127.0.0.1:"},
      {"key refused", [](net::SshClient& ssh) { ssh.SetServerKeyValidate([](const net::ServerKeyInfo&) { return false; }); },
       "was not accepted"},
      {"no key handler", [](net::SshClient& ssh) { ssh.SetServerKeyValidate(nullptr); }, "was not accepted"},
  };
  for (const Case& c : cases) {
    net::SshClient ssh;
    Configure(ssh);
    // Runs after Configure, so each case breaks exactly one setting and the error can be put down
    // to it.
    c.setUp(ssh);
    try {
      ssh.Connect();
      ADD_FAILURE() << c.what << ": connected";
    } catch (const net::ESshError& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << c.what << ": " << e.Message();
    }
    EXPECT_FALSE(ssh.Connected()) << c.what;
  }
}

// With no path set, storing throws but looking up just finds nothing. Once there is a path, a
// second key stored under the same name replaces the first.
TEST(SshClientKeyStorage, WithoutAFolderNothingIsStored) {
  net::FileKeyStorage storage;
  EXPECT_THROW(storage.StoreServerKey("morlenta", "ssh-rsa AAAA"), net::ESshError);
  EXPECT_EQ(storage.ServerKey("morlenta"), std::nullopt);
  ostest::TempDir dir;
  storage.SetPath(dir.Path());
  storage.StoreServerKey("morlenta", "ssh-rsa AAAA");
  storage.StoreServerKey("morlenta", "ssh-rsa BBBB");
  EXPECT_EQ(storage.ServerKey("morlenta"), "ssh-rsa BBBB");
}

}  // namespace
