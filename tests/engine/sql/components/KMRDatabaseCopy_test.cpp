// Compaction and repair by copying, on a real encrypted file with the program's tables: every
// row, definition and BLOB byte survives, the file shrinks, and every way the copy can fail
// keeps the old file as it was, with no ".tmp" left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRDatabaseCopier.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/storage/local/KMRLocalSession.h"
#include "platform/data/EngineDialogs.h"
#include "platform/os/DurableReplace.h"
#include "platform/os/File.h"
#include "platform/data/Field.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/components/support/PupilTable.h"

namespace comptest {
namespace {

using testsupport::ReadWholeFile;

class CopyTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    CreateFile(FilePath());
    database_ = MakeDatabase(FilePath());
    database_->SetSilentMode(true);
  }
  void TearDown() override {
    os::SetFreeSpaceQuery({});
    TKMRDatabaseCopier::SetTableListerForTests({});
    database_.reset();
    ComponentTest::TearDown();
  }
  // The pupil table with `rows` rows, then every third row of it deleted; a second table.
  void Fill(int32_t rows) {
    database_->OpenConnection();
    CreatePupilTable("BDID");
    CreatePupilTable("BDID", "Respuestas");
    TKMRTable t;
    t.SetDatabaseName("BDID");
    t.SetTableName("alumnos");
    t.Open();
    database_->StartTransaction();
    AppendPupils(t, 1, rows);
    t.First();
    int32_t n = 0;
    while (!t.Eof()) {
      if (n++ % 3 != 0)
        t.Delete();
      else
        t.Next();
    }
    database_->Commit();
    t.Close();
    database_->CloseConnection();
  }
  std::vector<std::string> Dump() {
    database_->OpenConnection();
    std::vector<std::string> dump = DumpDatabase("BDID");
    database_->CloseConnection();
    return dump;
  }
  std::vector<std::string> Entries() const { return dir_.Entries(); }
  // The pupils' numbers in the order of each index.
  std::vector<std::string> IndexOrders() {
    database_->OpenConnection();
    std::vector<std::string> out = PupilIndexOrders("BDID");
    database_->CloseConnection();
    return out;
  }

  std::unique_ptr<TKMRDatabase> database_;
};

TEST_F(CopyTest, CompactionKeepsEveryRowDefinitionAndBlobAndShrinksTheFile) {
  Fill(240);
  const std::vector<std::string> before = Dump();
  const std::vector<std::string> orders = IndexOrders();
  const auto sizeBefore = std::filesystem::file_size(FilePath());
  std::vector<int32_t> progress;
  database_->OnCompactProgress = [&](TKMRDatabase&, int32_t percent, bool&) { progress.push_back(percent); };
  EXPECT_TRUE(database_->CompactDatabase());
  EXPECT_EQ(Entries(), std::vector<std::string>{"datos.KMR"});
  EXPECT_LT(std::filesystem::file_size(FilePath()), sizeBefore);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  EXPECT_EQ(Dump(), before);
  // The copy's indexes are built after its records: same orders, and the unique one still refuses
  // a second pupil of a number while taking new ones.
  EXPECT_EQ(IndexOrders(), orders);
  {
    database_->OpenConnection();
    TKMRTable t;
    t.SetDatabaseName("BDID");
    t.SetTableName("alumnos");
    t.Open();
    AppendPupils(t, 100000, 40);
    EXPECT_NE(MessageOf([&] { AppendPupils(t, 1, 1); }).find("Duplicate found"), std::string::npos);
    t.Cancel();
    EXPECT_TRUE(t.Locate("numero", rtl::OleVariant::FromString(PupilNumber(100020)), 0));
    t.Close();
    database_->CloseConnection();
  }
  // The cipher, page size and password are those of the old file.
  auto again = MakeDatabase(FilePath(), "secreto", "Again");
  again->SetSilentMode(true);
  again->OpenConnection();
  EXPECT_EQ(again->CryptoAlgorithm(), 1);
  EXPECT_EQ(again->PageSize(), 4096u);
  again->CloseConnection();
  // And again: the next compaction succeeds too.
  const std::vector<std::string> grown = Dump();
  EXPECT_TRUE(database_->CompactDatabase());
  EXPECT_EQ(Dump(), grown);
}

TEST_F(CopyTest, TheSourceIsReadAcceptingAnyPageOwnerOnlyWhileItIsCopied) {
  Fill(90);
  std::vector<bool> flags;
  database_->OnCompactProgress = [&](TKMRDatabase& db, int32_t, bool&) {
    flags.push_back(db.EngineSession() != nullptr && db.EngineSession()->GetFileFlag());
  };
  EXPECT_TRUE(database_->CompactDatabase());
  ASSERT_FALSE(flags.empty());
  EXPECT_EQ(std::count(flags.begin(), flags.end(), false), 0);
  // The flag goes with the copy, also after an abort: a later open reads with the owner checks.
  database_->OnCompactProgress = [](TKMRDatabase&, int32_t, bool& cont) { cont = false; };
  EXPECT_EQ(NativeErrorOf([&] { database_->CompactDatabase(); }), 30456);
  database_->OpenConnection();
  EXPECT_FALSE(database_->EngineSession()->GetFileFlag());
  database_->CloseConnection();
}

TEST_F(CopyTest, ADatabaseWithoutTablesCompactsToAnEmptyFile) {
  bool reached = false;
  database_->OnCompactProgress = [&](TKMRDatabase&, int32_t percent, bool&) { reached = reached || percent == 100; };
  EXPECT_TRUE(database_->CompactDatabase());
  EXPECT_TRUE(reached);
  EXPECT_EQ(Dump(), std::vector<std::string>{});
}

TEST_F(CopyTest, FailuresKeepTheOldFileByteForByteAndLeaveNoTemporaryFile) {
  Fill(60);
  const std::string original = ReadWholeFile(FilePath());
  struct Case {
    const char* what;
    int32_t code;
    std::function<void(TKMRDatabase&)> arrange;
    const char* messagePart;
  } cases[] = {
      {"user abort", 30456,
       [](TKMRDatabase& db) { db.OnCompactProgress = [](TKMRDatabase&, int32_t, bool& cont) { cont = false; }; },
       "Terminated by User."},
      {"no space", 20303, [](TKMRDatabase&) { os::SetFreeSpaceQuery([](const std::string&) { return int64_t{100}; }); },
       "not enough free space"},
      {"database open", 0, [](TKMRDatabase& db) { db.OpenConnection(); }, "open database"},
      // The catalog read fails after the first name: the copy must not go on with a short list.
      {"table list unreadable", 20299,
       [](TKMRDatabase&) {
         TKMRDatabaseCopier::SetTableListerForTests([](TKMRDatabase& source, std::vector<std::string>& names) {
           source.GetTableNamesStrict(names);
           names.resize(1);
           RaiseKMR(20299, "Error reading database file page. Page No: %d, type %d", {7, 4});
         });
       },
       "Error reading database file page"},
      // A table that cannot be copied after others were made in the new file: they go with it.
      {"table missing after others", 20199,
       [](TKMRDatabase&) {
         TKMRDatabaseCopier::SetTableListerForTests([](TKMRDatabase& source, std::vector<std::string>& names) {
           source.GetTableNamesStrict(names);
           names.push_back("perdida");
         });
       },
       "Problem occured while copying table 'perdida'"},
      // Without write permission the file opens read-only, as a file another program holds does.
      {"file read-only", kCopyReadOnlyCode, [this](TKMRDatabase&) { ASSERT_TRUE(os::MakeReadOnly(FilePath())); },
       "is read-only and cannot be replaced by its compacted copy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange(*database_);
    std::string message;
    try {
      database_->CompactDatabase();
      ADD_FAILURE() << "compacted";
    } catch (const std::exception& e) {
      message = e.what();
    }
    EXPECT_NE(message.find(c.messagePart), std::string::npos) << message;
    if (c.code) {
      EXPECT_EQ(NativeErrorOf([&] { database_->CompactDatabase(); }), c.code);
    }
    if (c.code == 30456) {
      EXPECT_NE(message.find("CompactDatabase"), std::string::npos);
    }
    database_->OnCompactProgress = nullptr;
    os::SetFreeSpaceQuery({});
    TKMRDatabaseCopier::SetTableListerForTests({});
    if (database_->Connected()) database_->CloseConnection();
    EXPECT_EQ(message.find("in use by another program"), std::string::npos) << message;
    EXPECT_TRUE(os::MakeWritable(FilePath()));
    EXPECT_EQ(Entries(), std::vector<std::string>{"datos.KMR"});
    EXPECT_EQ(ReadWholeFile(FilePath()), original);
  }
}

TEST_F(CopyTest, AStaleTemporaryFileIsReplacedAndTheSourceIsNoTarget) {
  Fill(30);
  const std::vector<std::string> before = Dump();
  testsupport::WriteWholeFile(FilePath() + ".tmp", "left over from a crash");
  EXPECT_TRUE(database_->CompactDatabase());
  EXPECT_EQ(Entries(), std::vector<std::string>{"datos.KMR"});
  EXPECT_EQ(Dump(), before);
  const std::string original = ReadWholeFile(FilePath());
  EXPECT_EQ(NativeErrorOf([&] { database_->CompactDatabaseInto(dir_.Path() + "/./datos.KMR"); }), kCopySelfTargetCode);
  EXPECT_EQ(ReadWholeFile(FilePath()), original);
  EXPECT_TRUE(database_->CompactDatabaseInto(FilePath("copia.KMR")));
  auto copy = MakeDatabase(FilePath("copia.KMR"), "secreto", "Copia");
  copy->SetSilentMode(true);
  copy->OpenConnection();
  EXPECT_EQ(DumpDatabase("Copia"), before);
}

TEST_F(CopyTest, RepairOfAFileLeftInACommitKeepsABackupAndTheData) {
  Fill(45);
  const std::vector<std::string> before = Dump();
  PatchHeader(FilePath(), 1, 7.3);
  const std::string original = ReadWholeFile(FilePath());
  ScriptedDialogs dialogs;
  dialogs.Confirmations = {true};
  database_->SetSilentMode(false);
  database_->OpenConnection();
  EXPECT_TRUE(database_->Connected());
  database_->CloseConnection();
  EXPECT_EQ(ReadWholeFile(FilePath() + ".bak"), original);
  ASSERT_FALSE(dialogs.ShownWindows.empty());
  EXPECT_EQ(dialogs.ShownWindows.front().kind, "confirmation");
  EXPECT_NE(dialogs.ShownWindows.back().text.find("datos.KMR.bak"), std::string::npos);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"datos.KMR", "datos.KMR.bak"}));
  database_->SetSilentMode(true);
  EXPECT_EQ(Dump(), before);
}


TEST_F(CopyTest, RepairOfDamagedPagesNeverCrashesAndKeepsTheOriginal) {
  Fill(45);
  std::string bytes = ReadWholeFile(FilePath());
  // Garbage over pages in the middle of the file, and the file left in a commit.
  for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 6000 && i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7919 % 251);
  testsupport::WriteWholeFile(FilePath(), bytes);
  PatchHeader(FilePath(), 1, 7.3);
  const std::string original = ReadWholeFile(FilePath());
  ScriptedDialogs dialogs;
  dialogs.Confirmations = {true};
  database_->SetSilentMode(false);
  std::string error;
  try {
    database_->OpenConnection();
    database_->CloseConnection();
  } catch (const std::exception& e) {
    error = e.what();
  }
  EXPECT_EQ(ReadWholeFile(FilePath() + ".bak"), original) << error;
  EXPECT_FALSE(std::filesystem::exists(FilePath() + ".tmp"));
  // Either the repair's log was shown or the open failed with its own error.
  ASSERT_FALSE(dialogs.ShownWindows.empty());
  EXPECT_TRUE(!error.empty() || dialogs.ShownWindows.back().kind == "warning") << error;
}


// A wait window that records what it is told and reports the abort button once asked to.
class RecordingWindow : public db::TWaitProgress {
 public:
  explicit RecordingWindow(std::vector<std::string>& log, bool abortAfterStart) : log_(log), abort_(abortAfterStart) {}
  void Start(const std::string& message) override { log_.push_back("start " + message); }
  void SetPosition(int percent) override { last_ = percent; }
  bool Aborted() const override { return abort_ && last_ > 0; }
  void Finish() override { log_.push_back("finish"); }

 private:
  std::vector<std::string>& log_;
  bool abort_;
  int last_ = 0;
};

TEST_F(CopyTest, TheWaitWindowShowsTheCompactionAndItsAbortButtonStopsIt) {
  Fill(60);
  const std::string original = ReadWholeFile(FilePath());
  for (bool abort : {true, false}) {
    SCOPED_TRACE(abort);
    std::vector<std::string> shown;
    const db::TEngineDialogs saved = db::EngineDialogs();
    db::TEngineDialogs dialogs = saved;
    dialogs.MakeWaitWindow = [&] { return std::make_unique<RecordingWindow>(shown, abort); };
    db::SetEngineDialogs(dialogs);
    database_->SetSilentMode(false);
    std::string message;
    const int32_t code = NativeErrorOf([&] { database_->CompactDatabase(); }, &message);
    db::SetEngineDialogs(saved);
    EXPECT_EQ(shown, (std::vector<std::string>{"start Compacting Database...", "finish"}));
    EXPECT_EQ(Entries(), std::vector<std::string>{"datos.KMR"});
    if (abort) {
      EXPECT_EQ(code, 30456);
      EXPECT_NE(message.find("Terminated by User."), std::string::npos) << message;
      EXPECT_EQ(ReadWholeFile(FilePath()), original);
    } else {
      EXPECT_EQ(code, 0) << message;
    }
  }
}

}  // namespace
}  // namespace comptest
