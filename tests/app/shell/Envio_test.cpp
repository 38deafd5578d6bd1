#include "app/shell/Envio.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QMouseEvent>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>

#include "app/shell/ProgramConfig.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/ScriptedMessages.h"
#include "tests/platform/net/support/SftpServer.h"
#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/os/support/SpawnedProcess.h"

namespace fs = std::filesystem;

namespace {

using namespace shell;

using ui::MessageIcon;
using ui::MessageKind;

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// The database as the send sees it: the school code, the connection, the users table. Every
// change of state is logged.
class FakeDatabase : public EnvioDatabase {
 public:
  std::string SchoolCode() override { return code; }
  void SetConnected(bool value) override {
    log += value ? "connect;" : "disconnect;";
    connected = value;
  }
  void ReopenUsers() override { log += "users;"; }

  std::string code = "12345678";
  bool connected = true;
  std::string log;
};

// Records what the zip meter saw of the database and can act while the archive travels.
class RecordingFeedback : public EnvioFeedback {
 public:
  explicit RecordingFeedback(const FakeDatabase& database) : database_(database) {}
  void ZipProgress(int) override {
    ++zipCalls;
    if (database_.connected) ++zipCallsConnected;
    if (onZip) onZip();
  }
  void ShowTransfer(int64_t size) override { transferSize = size; }
  void TransferProgress(uint64_t bytes) override {
    transferred += bytes;
    if (onTransfer) onTransfer();
  }

  int zipCalls = 0;
  int zipCallsConnected = 0;
  int64_t transferSize = -1;
  uint64_t transferred = 0;
  std::function<void()> onZip;
  std::function<void()> onTransfer;

 private:
  const FakeDatabase& database_;
};

const std::string kNoCodeText = "El c\xF3" "digo del centro no es correcto";
const std::string kNoFolderText = "No existe la carpeta solicitada";
const std::string kLines[] = {"No se ha establecido la conexi\xF3n.",
                              "Si persiste el problema, por favor env\xED" "e un correo a la direcci\xF3n",
                              "de correo electr\xF3nico que aparece en la parte inferior del programa"};

// A drive C with the data folder (two database files and one file of another kind), a program
// folder for the archive, the configuration pointed at a loopback server, and the clock at
// 09:05 on 20 May 2016.
class EnvioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedConfig_ = ProgramConfig();
    data_ = drive_.Path() + "/quorvelia16";
    fs::create_directories(data_);
    std::mt19937 gen(7);
    std::string database(150000, '\0');  // incompressible: several transfer blocks
    for (char& c : database) c = static_cast<char>(gen());
    WriteWholeFile(data_ + "/qvel16.KMR", database);
    WriteWholeFile(data_ + "/copia.KMR", std::string(5000, 'q'));
    WriteWholeFile(data_ + "/notas.txt", "no");
    programFolder_ = drive_.Path() + "/programa/";
    fs::create_directories(programFolder_);
    envio_.SetArchiveFolder(programFolder_);
    envio_.SetClock([this] { return now_; });
  }
  void TearDown() override { ProgramConfig() = savedConfig_; }

  void StartServer() {
    server_ = std::make_unique<nettest::SftpServer>();
    ProgramConfig().SftpHost = "127.0.0.1";
    ProgramConfig().SftpPort = server_->Port();
    fs::create_directories(RemoteFolder());
  }
  std::string RemoteFolder() const { return server_->Home() + "/QUORVELIA"; }
  std::string Archive() const { return programFolder_ + "12345678.zip"; }
  std::string DatabaseBytes() const { return ReadWholeFile(data_ + "/qvel16.KMR"); }
  const std::vector<ui::MessageRequest>& Requests() const { return messages_.Requests(); }

  // The one message shown was a plain message with this text.
  void ExpectPlainOnly(const std::string& text) {
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].kind, MessageKind::Plain);
    EXPECT_EQ(Requests()[0].icon, MessageIcon::None);
    EXPECT_EQ(Requests()[0].text, text);
  }
  void ExpectSuccessMessage(size_t at = 0) {
    ASSERT_GT(Requests().size(), at);
    const ui::MessageRequest done{MessageKind::Box, "Enviar datos", "Proceso de env\xEDo finalizado",
                                  MessageIcon::Information};
    EXPECT_EQ(Requests()[at], done);
  }

  ostest::TempDir drive_;
  testsupport::ScopedEnv driveC_{"QUORVEL_DRIVE_C", drive_.Path()};
  std::string data_;
  std::string programFolder_;
  TProgramConfig savedConfig_;
  rtl::TDateTime now_ = rtl::EncodeDateTime(2016, 5, 20, 9, 5, 59, 999);
  std::unique_ptr<nettest::SftpServer> server_;
  ui::InstalledScriptedMessages messages_;
  FakeDatabase database_;
  RecordingFeedback feedback_{database_};
  Envio envio_{database_, feedback_};
};

TEST_F(EnvioTest, TheArchiveArrivesUnderTheCodeAndTheMinute) {
  StartServer();
  const std::string before = DatabaseBytes();
  envio_.TBenviarClick();

  ExpectSuccessMessage();
  EXPECT_EQ(Requests().size(), 1u);
  const std::string remote = RemoteFolder() + "/12345678201605200905.zip";
  ASSERT_TRUE(fs::exists(remote));
  EXPECT_EQ(fs::directory_iterator(RemoteFolder())->path(), remote);
  EXPECT_FALSE(fs::exists(Archive()));
  EXPECT_EQ(feedback_.transferSize, static_cast<int64_t>(fs::file_size(remote)));
  EXPECT_EQ(feedback_.transferred, fs::file_size(remote));

  // The database was closed for the whole writing of the archive and only read.
  EXPECT_EQ(database_.log, "disconnect;connect;");
  EXPECT_GT(feedback_.zipCalls, 0);
  EXPECT_EQ(feedback_.zipCallsConnected, 0);
  EXPECT_EQ(DatabaseBytes(), before);

  // The server's key is kept under its name; the connection stays, its session ends.
  EXPECT_EQ(ReadWholeFile(data_ + "/temp/morlenta.pub").find(server_->KeyLine()), 0u);
  EXPECT_TRUE(envio_.Ssh().Connected());
  EXPECT_FALSE(envio_.Sftp().Active());

  // The entries are encrypted and give back the files byte for byte.
  std::string output;
  ASSERT_EQ(ostest::RunProgram({"/usr/bin/zipinfo", "-v", remote}, output), 0) << output;
  int encrypted = 0;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("file security status:") == std::string::npos) continue;
    EXPECT_NE(line.find("encrypted"), std::string::npos) << line;
    EXPECT_EQ(line.find("not encrypted"), std::string::npos) << line;
    ++encrypted;
  }
  EXPECT_EQ(encrypted, 2);
  const std::string out = drive_.File("unzipped");
  ASSERT_EQ(ostest::RunProgram({"/usr/bin/unzip", "-q", "-P", ProgramConfig().ArchivePassword, remote, "-d", out},
                               output),
            0)
      << output;
  EXPECT_EQ(ReadWholeFile(out + "/qvel16.KMR"), before);
  EXPECT_EQ(ReadWholeFile(out + "/copia.KMR"), std::string(5000, 'q'));
  EXPECT_FALSE(fs::exists(out + "/notas.txt"));
}

// A missing code, or one that cannot name a file, stops the send before anything else.
TEST_F(EnvioTest, NoUsableCodeSendsNothing) {
  const std::string before = DatabaseBytes();
  for (const char* code : {"", "1234/678", "1234\\678", "1234\n678", "1234\x7F"}) {
    messages_.Clear();
    database_.code = code;
    envio_.TBenviarClick();
    ExpectPlainOnly(kNoCodeText);
    EXPECT_EQ(database_.log, "");
    EXPECT_FALSE(envio_.Ssh().Connected());
    EXPECT_TRUE(fs::is_empty(programFolder_));
    EXPECT_EQ(DatabaseBytes(), before);
  }
  EXPECT_TRUE(CodigoCentroValido("12345678"));
}

// No server: the error dialog with CR LF lines, the plain message with CR lines, the users
// table reopened; nothing is zipped and the database is never closed.
TEST_F(EnvioTest, AClosedPortStopsBeforeZipping) {
  ProgramConfig().SftpHost = "127.0.0.1";
  ProgramConfig().SftpPort = nettest::ClosedPort();
  const std::string before = DatabaseBytes();
  envio_.TBenviarClick();
  ASSERT_EQ(Requests().size(), 2u);
  const ui::MessageRequest dialog{MessageKind::ErrorDialog, "Error",
                                  kLines[0] + "\r\n" + kLines[1] + "\r\n" + kLines[2], MessageIcon::Error};
  EXPECT_EQ(Requests()[0], dialog);
  EXPECT_EQ(Requests()[1].kind, MessageKind::Plain);
  EXPECT_EQ(Requests()[1].text, kLines[0] + "\r" + kLines[1] + "\r" + kLines[2]);
  EXPECT_EQ(database_.log, "users;");
  EXPECT_EQ(feedback_.zipCalls, 0);
  EXPECT_TRUE(fs::is_empty(programFolder_));
  EXPECT_FALSE(envio_.Ssh().Connected());
  EXPECT_EQ(DatabaseBytes(), before);
}

// The remote folder missing or refusing writes: the archive stays; the next send deletes it,
// builds it again and succeeds.
TEST_F(EnvioTest, AFailedUploadKeepsTheArchive) {
  StartServer();
  const std::string before = DatabaseBytes();
  for (const bool readOnly : {false, true}) {
    messages_.Clear();
    fs::remove_all(RemoteFolder());
    if (readOnly) {
      fs::create_directories(RemoteFolder());
      fs::permissions(RemoteFolder(), fs::perms::owner_read | fs::perms::owner_exec);
    }
    envio_.TBenviarClick();
    ExpectPlainOnly(kNoFolderText);
    ASSERT_TRUE(fs::exists(Archive())) << readOnly;
    EXPECT_FALSE(envio_.Sftp().Active());
    EXPECT_EQ(DatabaseBytes(), before);
    if (readOnly) {
      EXPECT_TRUE(fs::is_empty(RemoteFolder()));
      fs::permissions(RemoteFolder(), fs::perms::owner_all);
    }
  }
  WriteWholeFile(Archive(), "an old archive");
  messages_.Clear();
  envio_.TBenviarClick();
  ExpectSuccessMessage();
  EXPECT_FALSE(fs::exists(Archive()));
  std::string output;
  EXPECT_EQ(ostest::RunProgram({"/usr/bin/unzip", "-tq", "-P", ProgramConfig().ArchivePassword,
                                RemoteFolder() + "/12345678201605200905.zip"},
                               output),
            0)
      << output;
  EXPECT_EQ(database_.log, "disconnect;connect;disconnect;connect;disconnect;connect;");
}

// The server dies after the first block: the upload fails like any other, the archive stays.
TEST_F(EnvioTest, AServerKilledMidTransfer) {
  StartServer();
  const std::string before = DatabaseBytes();
  feedback_.onTransfer = [this] {
    if (feedback_.transferred == net::SftpClient::WriteBlockSize()) server_->Kill();
  };
  envio_.TBenviarClick();
  ExpectPlainOnly(kNoFolderText);
  EXPECT_TRUE(fs::exists(Archive()));
  EXPECT_EQ(feedback_.transferred, net::SftpClient::WriteBlockSize());
  EXPECT_EQ(DatabaseBytes(), before);
  EXPECT_EQ(database_.log, "disconnect;connect;");
}

// The second send finds the connection up and its session ended: it starts another.
TEST_F(EnvioTest, TwoSendsInOneRun) {
  StartServer();
  envio_.TBenviarClick();
  now_ = rtl::EncodeDateTime(2016, 5, 20, 23, 59, 0, 0);
  envio_.TBenviarClick();
  ASSERT_EQ(Requests().size(), 2u);
  ExpectSuccessMessage(0);
  ExpectSuccessMessage(1);
  EXPECT_TRUE(fs::exists(RemoteFolder() + "/12345678201605200905.zip"));
  EXPECT_TRUE(fs::exists(RemoteFolder() + "/12345678201605202359.zip"));
  EXPECT_FALSE(fs::exists(Archive()));
}

// The server went away and came back (with another key) between two sends: the dropped
// connection is made anew and the new key kept.
TEST_F(EnvioTest, TheServerRestartedBetweenSends) {
  StartServer();
  envio_.TBenviarClick();
  server_.reset();
  StartServer();
  envio_.TBenviarClick();
  ASSERT_EQ(Requests().size(), 2u);
  ExpectSuccessMessage(1);
  EXPECT_TRUE(fs::exists(RemoteFolder() + "/12345678201605200905.zip"));
  EXPECT_EQ(ReadWholeFile(data_ + "/temp/morlenta.pub").find(server_->KeyLine()), 0u);
}

// The code names one archive: a wildcard in it picks no other file of the program's folder.
TEST_F(EnvioTest, TheArchiveNameIsNoMask) {
  StartServer();
  database_.code = "12*45";
  WriteWholeFile(programFolder_ + "12345.zip", "another program's file");
  WriteWholeFile(programFolder_ + "12*45.zip", "an old archive");
  envio_.TBenviarClick();
  ExpectSuccessMessage();
  EXPECT_TRUE(fs::exists(RemoteFolder() + "/12*45201605200905.zip"));
  EXPECT_FALSE(fs::exists(programFolder_ + "12*45.zip"));
  EXPECT_EQ(ReadWholeFile(programFolder_ + "12345.zip"), "another program's file");
}

// Without a database file no archive is written: the send stops with the system's error, the
// database connected again.
TEST_F(EnvioTest, NoDatabaseFileNoArchive) {
  StartServer();
  fs::remove(data_ + "/qvel16.KMR");
  fs::remove(data_ + "/copia.KMR");
  EXPECT_THROW(envio_.TBenviarClick(), rtl::EOSError);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(database_.log, "disconnect;connect;");
  EXPECT_TRUE(fs::is_empty(RemoteFolder()));
}

// A click on the button, as the window system would deliver it.
void Click(QPushButton& button) {
  const QPointF at(5, 5);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, button.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &event);
  }
}

// Clicks on the program's windows are dropped for the whole send and reach them again after.
TEST_F(EnvioTest, InputIsHeldBackDuringTheSend) {
  int argc = 1;
  char name[] = "envio";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QPushButton button("Enviar");
  button.resize(80, 50);
  button.show();
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  Click(button);
  ASSERT_EQ(clicks, 1);
  feedback_.onZip = [&] { Click(button); };
  feedback_.onTransfer = [&] { Click(button); };
  StartServer();
  envio_.TBenviarClick();
  ExpectSuccessMessage();
  EXPECT_GT(feedback_.zipCalls, 0);
  EXPECT_EQ(clicks, 1);
  Click(button);
  EXPECT_EQ(clicks, 2);

  // A send that ends in an error gives the input back too.
  fs::remove(data_ + "/qvel16.KMR");
  fs::remove(data_ + "/copia.KMR");
  EXPECT_THROW(envio_.TBenviarClick(), rtl::EOSError);
  Click(button);
  EXPECT_EQ(clicks, 3);
}

}  // namespace
