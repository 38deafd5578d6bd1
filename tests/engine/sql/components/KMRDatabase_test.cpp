/*
 * Drives a database component through opening, failing to open, repairing, compacting, transacting
 * and deleting, with a real file under it and datasets bound to it by database name. A test
 * usually makes the file with CreateFile, gets a component from MakeDatabase and then acts on it.
 * Refusals are read back as message text through MessageOf or as a native code through
 * NativeErrorOf. Where an open may ask something, a ScriptedDialogs object is created first; it
 * supplies the answers and records the windows shown. Header patches have to come before the open
 * they are meant to affect.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/sql/components/KMRDataSet.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRSession.h"
#include "engine/sql/components/KMRSessionList.h"
#include "engine/storage/file/KMRFileHeader.h"
#include "engine/storage/local/KMRLocalSession.h"
#include "platform/data/Field.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/components/support/TestTableDataSet.h"

namespace {

using comptest::ComponentTest;
using comptest::MessageOf;
using comptest::NativeErrorOf;
using comptest::ScriptedDialogs;

class KMRDatabaseTest : public ComponentTest {
 protected:
  // The database component of a new file holding the pupil table, left open.
  std::unique_ptr<TKMRDatabase> PupilDatabase() {
    // The file has to exist first: connecting to a missing file is an error and does not create
    // it.
    CreateFile(FilePath());
    auto database = MakeDatabase(FilePath());
    comptest::CreateTable(*database, "alumnos", comptest::PupilShape());
    return database;
  }
  // The dataset finds its database by the name BDID, the one MakeDatabase gives when no third
  // argument is passed, so a component with that name must be alive at the call.
  static void OpenPupils(comptest::TestTableDataSet& ds) {
    ds.SetDatabaseName("BDID");
    ds.TableName = "alumnos";
    ds.Open();
  }
};

TEST_F(KMRDatabaseTest, MissingFileIsReportedBeforeAnyEngineObjectAndTheOpenCanBeRetried) {
  auto database = MakeDatabase(FilePath());
  EXPECT_EQ(MessageOf([&] { database->SetConnected(true); }),
            "BDID: Database file '" + FilePath() + "' does not exist");
  EXPECT_FALSE(database->Connected());
  // A null session shows that the file check runs before any engine object is made, so the failure
  // leaves nothing to undo and the same component can connect once the file is there.
  EXPECT_EQ(database->EngineSession(), nullptr);
  CreateFile(FilePath());
  database->SetConnected(true);
  EXPECT_TRUE(database->Connected());
  EXPECT_FALSE(database->ReadOnly());
  EXPECT_EQ(database->CryptoAlgorithm(), 1);
  database->SetConnected(false);
  EXPECT_FALSE(database->Connected());
}

// The program's sequence: the data module streams Connected, the main window connects on every
// activation, and after the pupil register closes it closes, disconnects, compacts, connects and
// opens again; datasets of the module keep working across it.
TEST_F(KMRDatabaseTest, DataModuleOpensClosesCompactsAndReopensItsFile) {
  {
    // The inner scope destroys the dataset and then this component before the module's own BDID is
    // made; two components may carry one database name only when both share handles.
    auto setup = PupilDatabase();
    comptest::TestTableDataSet ds;
    OpenPupils(ds);
    // Rows 100001 to 100040 go in and all but ten are deleted again, so the later compaction works
    // on a file that has lost most of its rows.
    for (int i = 1; i <= 40; ++i) {
      ds.Append();
      ds.FieldByName("numero").SetAsString(std::to_string(100000 + i));
      ds.Post();
    }
    while (ds.RecordCount() > 10) ds.Delete();
  }
  db::TComponent module;
  auto* database = new TKMRDatabase(&module);
  auto* pupils = new comptest::TestTableDataSet(&module);
  module.BeginLoading();
  database->SetName("BDID");
  database->SetDatabaseName("BDID");
  database->SetDatabaseFileName(FilePath());
  database->SetPassword("secreto");
  database->SetMaxConnections(100);
  database->SetSessionName("Default");
  database->SetConnected(true);
  module.EndLoading();
  ASSERT_TRUE(database->Connected());
  database->SetConnected(true);  // every activation: nothing more happens
  OpenPupils(*pupils);
  EXPECT_EQ(pupils->RecordCount(), 10);

  // No Close is called on the dataset: it goes inactive because its database closes.
  database->CloseConnection();
  EXPECT_FALSE(pupils->Active());
  // The connection is already down, so this must pass quietly, as the program calls both.
  database->SetConnected(false);
  EXPECT_TRUE(database->CompactDatabase());
  database->SetConnected(true);
  // Connected is already true here, so this second open must be harmless.
  database->OpenConnection();
  pupils->Open();
  // The same ten rows as before show that compaction kept the live data.
  EXPECT_EQ(pupils->RecordCount(), 10);
  EXPECT_EQ(database->MaxConnections(), 100);
}

// While the owner is loading, a true Connected is only remembered. EndLoading carries it out, when
// name, file and password have all arrived, so the order in which properties are streamed does not
// matter.
TEST_F(KMRDatabaseTest, StreamedConnectedOpensWhenLoadingEnds) {
  CreateFile(FilePath());
  db::TComponent module;
  auto* database = new TKMRDatabase(&module);
  module.BeginLoading();
  database->SetName("BDID");
  database->SetDatabaseName("BDID");
  database->SetDatabaseFileName(FilePath());
  database->SetPassword("secreto");
  database->SetConnected(true);
  EXPECT_FALSE(database->Connected());
  module.EndLoading();
  EXPECT_TRUE(database->Connected());
  // The version text ends in a blank and the comparison is exact.
  EXPECT_EQ(database->CurrentVersion(), "7.30 ");
}

// A refused password ends in native error 30445, whether silent mode or the handler stops the
// retries, and neither way shows a window.
TEST_F(KMRDatabaseTest, WrongPasswordWithoutPromptsFailsAtOnce) {
  CreateFile(FilePath());
  ScriptedDialogs dialogs;
  auto silent = MakeDatabase(FilePath(), "mal");
  silent->SetSilentMode(true);
  EXPECT_EQ(NativeErrorOf([&] { silent->OpenConnection(); }), 30445);
  EXPECT_TRUE(dialogs.ShownWindows.empty());
  EXPECT_FALSE(silent->Connected());

  // OnPassword decides before any prompt, and its answer ends the retries.
  auto handled = MakeDatabase(FilePath(), "mal", "BD2");
  std::vector<std::string> tries;
  // The handler sees the password just refused. On the first call tries holds "mal", its size 1 is
  // below 2, so go is true and "otra" is set. On the second call the size is 2, go is false, no
  // password is set and the open fails.
  handled->OnPassword = [&](TKMRDatabase& db, bool& go) {
    tries.push_back(db.Password());
    go = tries.size() < 2;
    if (go) db.SetPassword(tries.size() == 1 ? "otra" : "secreto");
  };
  EXPECT_EQ(NativeErrorOf([&] { handled->OpenConnection(); }), 30445);
  EXPECT_EQ(tries, (std::vector<std::string>{"mal", "otra"}));
  EXPECT_TRUE(dialogs.ShownWindows.empty());
}

TEST_F(KMRDatabaseTest, PasswordPromptRetriesWithTheTypedTextUntilCancelled) {
  CreateFile(FilePath());
  ScriptedDialogs dialogs;
  auto database = MakeDatabase(FilePath(), "mal");
  // Answers are used in order: "mal" is refused, the first prompt gives "tampoco", which is
  // refused too, and the second gives "secreto", which opens. That makes two windows, and the
  // accepted text replaces the component's password.
  dialogs.Passwords = {"tampoco", "secreto"};
  database->OpenConnection();
  EXPECT_TRUE(database->Connected());
  EXPECT_EQ(database->Password(), "secreto");
  EXPECT_EQ(dialogs.ShownWindows.size(), 2u);
  EXPECT_EQ(dialogs.ShownWindows[0].kind, "password");
  EXPECT_EQ(dialogs.ShownWindows[0].text, "");
  database->CloseConnection();

  auto cancelled = MakeDatabase(FilePath(), "mal", "BD2");
  // The scripted dialog takes this entry as a cancelled prompt. The open then fails with the code
  // of the refused password, and the component keeps "mal".
  dialogs.Passwords = {"<cancel>"};
  EXPECT_EQ(NativeErrorOf([&] { cancelled->OpenConnection(); }), 30445);
  EXPECT_EQ(cancelled->Password(), "mal");
  EXPECT_FALSE(cancelled->Connected());
}

TEST_F(KMRDatabaseTest, FileNotClosedProperlyAsksWhetherToRepair) {
  CreateFile(FilePath());
  // Only the state is made suspicious. The version stays at kDatabaseVersion, so no old-format
  // notice mixes with the repair question and exactly one window is expected.
  comptest::PatchHeader(FilePath(), kStateCommitting, kDatabaseVersion);
  ScriptedDialogs dialogs;
  // No: the database opens as it is.
  auto database = MakeDatabase(FilePath());
  dialogs.Confirmations = {false};
  database->OpenConnection();
  EXPECT_TRUE(database->Connected());
  ASSERT_EQ(dialogs.ShownWindows.size(), 1u);
  EXPECT_EQ(dialogs.ShownWindows[0].kind, "confirmation");
  EXPECT_EQ(dialogs.ShownWindows[0].text,
            "Database file was not correctly closed last time. Do you want to repair it?");
  database->CloseConnection();
}

TEST_F(KMRDatabaseTest, RepairAnsweredYesRebuildsTheFileWithoutFurtherQuestions) {
  {
    // The dataset and component are gone when this scope ends, so the header is patched in a file
    // that nobody here holds open.
    auto database = PupilDatabase();
    comptest::TestTableDataSet ds;
    OpenPupils(ds);
    for (const char* numero : {"000001", "000002"}) {
      ds.Append();
      ds.FieldByName("numero").SetAsString(numero);
      ds.Post();
    }
  }
  comptest::PatchHeader(FilePath(), kStateCommitting, kDatabaseVersion);
  ScriptedDialogs dialogs;
  dialogs.Confirmations = {true};
  auto database = MakeDatabase(FilePath());
  database->OpenConnection();
  EXPECT_TRUE(database->Connected());
  // NoQuestions belongs to the repair alone; left on, it would silence questions of later
  // operations.
  EXPECT_FALSE(database->NoQuestions());
  ASSERT_GE(dialogs.ShownWindows.size(), 1u);
  EXPECT_EQ(dialogs.ShownWindows[0].kind, "confirmation");
  // Window 0 is the repair question. After it the repair may show any number of windows, but only
  // warnings; another confirmation would mean it asked again.
  for (size_t i = 1; i < dialogs.ShownWindows.size(); ++i) EXPECT_EQ(dialogs.ShownWindows[i].kind, "warning");
  comptest::TestTableDataSet ds;
  OpenPupils(ds);
  EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(KMRDatabaseTest, RepairInsideAnOpenAsksNothingMoreAndItsFailureBecomes20238) {
  CreateFile(FilePath());
  comptest::PatchHeader(FilePath(), kStateCommitting, kDatabaseVersion);
  ScriptedDialogs dialogs;
  auto database = MakeDatabase(FilePath());
  bool askedDuringRepair = false;
  // Throwing here makes the repair fail at a known point, whatever the state of the file.
  database->BeforeRepair = [](TKMRDatabase&) { throw std::runtime_error("no room for the copy"); };
  // This handler answers in place of the dialog, which is why no window is expected. It also notes
  // whether NoQuestions was already on when the question came: it must be off until the answer is
  // given.
  database->OnNeedRepair = [&](TKMRDatabase& db, bool& doRepair) {
    askedDuringRepair = askedDuringRepair || db.NoQuestions();
    doRepair = true;
  };
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { database->OpenConnection(); }, &message), 20238);
  // Finding the text at position 0 is a prefix test; what follows the fixed sentence is left open.
  EXPECT_EQ(message.rfind("Cannot convert database to the new format.", 0), 0u) << message;
  EXPECT_FALSE(askedDuringRepair);
  EXPECT_FALSE(database->Connected());
  // The flag must be reset on the failing path too, although the repair was left by an exception.
  EXPECT_FALSE(database->NoQuestions());
  EXPECT_TRUE(dialogs.ShownWindows.empty());
}

TEST_F(KMRDatabaseTest, OldFormatOnlyInformsAndSilentModeShowsNothing) {
  CreateFile(FilePath());
  // The state is consistent here, so the version 2.5 alone sends the open into the conversion.
  comptest::PatchHeader(FilePath(), kStateConsistent, 2.5);
  ScriptedDialogs dialogs;
  auto database = MakeDatabase(FilePath());
  database->BeforeRepair = [](TKMRDatabase&) { throw std::runtime_error("no room for the copy"); };
  EXPECT_EQ(NativeErrorOf([&] { database->OpenConnection(); }), 20238);  // the conversion is a repair
  ASSERT_EQ(dialogs.ShownWindows.size(), 1u);
  EXPECT_EQ(dialogs.ShownWindows[0].kind, "information");
  EXPECT_EQ(dialogs.ShownWindows[0].text.rfind("Database file you are opening is of old format.", 0), 0u);

  // Emptied so that the last check speaks for the silent component only.
  dialogs.ShownWindows.clear();
  auto silent = MakeDatabase(FilePath(), "secreto", "BD2");
  // Silent mode holds back plain information as well as questions, and the open still succeeds.
  silent->SetSilentMode(true);
  silent->OpenConnection();
  EXPECT_TRUE(silent->Connected());
  EXPECT_TRUE(dialogs.ShownWindows.empty());
}

TEST_F(KMRDatabaseTest, TransactionsNeedAnOpenDatabaseAndDoNotNest) {
  CreateFile(FilePath());
  auto database = MakeDatabase(FilePath());
  // The three operations refuse a closed database, while InTransaction simply answers false.
  EXPECT_EQ(MessageOf([&] { database->StartTransaction(); }), "BDID: Cannot perform this operation on a closed database");
  EXPECT_EQ(MessageOf([&] { database->Commit(); }), "BDID: Cannot perform this operation on a closed database");
  EXPECT_EQ(MessageOf([&] { database->Rollback(); }), "BDID: Cannot perform this operation on a closed database");
  EXPECT_FALSE(database->InTransaction());
  database->OpenConnection();
  database->StartTransaction();
  EXPECT_TRUE(database->InTransaction());
  // A nested start is refused without the "BDID: " prefix, and the running transaction survives
  // it: the Commit below still has one to end.
  EXPECT_EQ(MessageOf([&] { database->StartTransaction(); }), "Database is already within a transaction");
  database->Commit();
  EXPECT_FALSE(database->InTransaction());
  database->StartTransaction();
  database->Rollback();
  EXPECT_FALSE(database->InTransaction());
}

TEST_F(KMRDatabaseTest, FileOperationsRefuseAnOpenDatabase) {
  CreateFile(FilePath());
  auto database = MakeDatabase(FilePath());
  database->OpenConnection();
  const std::string open = "BDID: Cannot perform this operation on an open database";
  EXPECT_EQ(MessageOf([&] { database->CreateDatabase(); }), open);
  EXPECT_EQ(MessageOf([&] { database->DeleteDatabase(); }), open);
  EXPECT_EQ(MessageOf([&] { database->SetDatabaseName("Otra"); }), open);
  // With an empty database name there is nothing to put before the message, so the component's own
  // name is used instead.
  auto nameless = MakeDatabase(FilePath(), "secreto", "");
  nameless->SetName("SinNombre");
  EXPECT_EQ(MessageOf([&] { nameless->OpenConnection(); }), "SinNombre: Database name missing");
  // Database names are compared ignoring case, so 'bdid' collides with the open BDID. The refused
  // change leaves the old name, which the message still carries.
  auto twin = MakeDatabase(FilePath(), "secreto", "Twin");
  EXPECT_EQ(MessageOf([&] { twin->SetDatabaseName("bdid"); }), "Twin: Duplicate database name 'bdid'");
}

TEST_F(KMRDatabaseTest, DeleteRemovesTheFileAndReportsAFailedDeletion) {
  CreateFile(FilePath());
  auto database = MakeDatabase(FilePath());
  // The component was never opened; deleting needs only the file name.
  database->DeleteDatabase();
  EXPECT_FALSE(std::filesystem::exists(FilePath()));
  database->DeleteDatabase();  // nothing left to delete is no failure

  // A name that cannot be unlinked (a folder with contents) stays: the deletion must not pass.
  const std::string folder = FilePath("carpeta.KMR");
  std::filesystem::create_directory(folder);
  std::filesystem::create_directory(folder + "/dentro");
  auto stuck = MakeDatabase(folder, "secreto", "BD2");
  const std::string message = MessageOf([&] { stuck->DeleteDatabase(); });
  // Only the beginning is fixed, up to the quoted path; any reason after it may vary.
  EXPECT_EQ(message.rfind("BD2: Cannot delete the database file '" + folder + "'", 0), 0u) << message;
  EXPECT_TRUE(std::filesystem::exists(folder));
}

TEST_F(KMRDatabaseTest, TableNamesAndExistenceLeaveTheConnectionAsDescribed) {
  CreateFile(FilePath());
  auto database = MakeDatabase(FilePath());
  // The stale entry shows that the list is emptied first and not appended to.
  std::vector<std::string> names{"stale"};
  database->GetTableNames(names);
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(database->Connected());
  // TableExists opens the database and leaves it open, whereas GetTableNames put it back to
  // closed. Callers that need the file free must close it after TableExists.
  EXPECT_FALSE(database->TableExists("alumnos"));
  EXPECT_TRUE(database->Connected());
  database->CloseConnection();

  auto broken = MakeDatabase(FilePath("nada.KMR"), "secreto", "BD2");
  names = {"stale"};
  // The lenient call swallows the failed open but still empties the list, so a caller cannot tell
  // a missing file from one without tables. The strict one lets the exception through.
  EXPECT_NO_THROW(broken->GetTableNames(names));
  EXPECT_TRUE(names.empty());
  EXPECT_THROW(broken->GetTableNamesStrict(names), std::exception);
}

// A dataset bound through a flag only (no cursor of its own).
class FlagDataSet : public TKMRDataSet {
 public:
  using TKMRDataSet::TKMRDataSet;
};

TEST_F(KMRDatabaseTest, CloseConnectionEndsWithADatasetStillFlagged) {
  CreateFile(FilePath());
  auto database = MakeDatabase(FilePath());
  database->OpenConnection();
  FlagDataSet a, b;
  a.SetDatabaseName("BDID");
  b.SetDatabaseName("BDID");
  // The first flag binds a dataset to its database, which counts it once as a dataset and once as
  // a reference. Neither dataset has a cursor whose closing would drop the flag, so
  // CloseConnection must unbind them itself.
  a.SetDBFlag(2, true);  // as a query running a statement
  b.SetDBFlag(3, true);
  EXPECT_EQ(database->DataSetCount(), 2);
  EXPECT_EQ(database->RefCount(), 2);
  database->CloseConnection();
  EXPECT_FALSE(database->Connected());
  EXPECT_EQ(database->DataSetCount(), 0);
  EXPECT_EQ(database->RefCount(), 0);
  EXPECT_EQ(a.Database(), nullptr);
  EXPECT_EQ(b.DBFlags(), 0);
  // Both can bind again afterwards.
  a.SetDBFlag(3, true);
  // Setting a flag on a closed database opens it again.
  EXPECT_TRUE(database->Connected());
  a.SetDBFlag(3, false);
}

TEST_F(KMRDatabaseTest, KeepConnectionOffClosesWithTheLastReference) {
  CreateFile(FilePath());
  auto database = MakeDatabase(FilePath());
  FlagDataSet a, b;
  a.SetDatabaseName("BDID");
  b.SetDatabaseName("BDID");
  // No OpenConnection is called: the first flag connects.
  a.SetDBFlag(0, true);
  b.SetDBFlag(0, true);
  EXPECT_TRUE(database->Connected());
  // Switching this off closes nothing while references remain. The count goes from 2 to 1 and the
  // connection stays; from 1 to 0 it closes.
  database->SetKeepConnection(false);
  EXPECT_TRUE(database->Connected());
  a.SetDBFlag(0, false);
  EXPECT_TRUE(database->Connected());
  b.SetDBFlag(0, false);
  EXPECT_FALSE(database->Connected());
}

TEST_F(KMRDatabaseTest, EndOfTheEngineClosesEveryOpenFile) {
  CreateFile(FilePath());
  auto database = MakeDatabase(FilePath());
  database->OpenConnection();
  TKMRLocalSession* engine = database->EngineSession();
  ASSERT_NE(engine, nullptr);
  KMRMainEnd();
  EXPECT_FALSE(database->Connected());
  database.reset();  // after the end, the component goes without its session
  // The engine has to be started again before another component can open a file.
  KMRMainStart();
  auto again = MakeDatabase(FilePath());
  again->SetExclusive(true);  // only possible when nobody holds the file
  again->OpenConnection();
  EXPECT_TRUE(again->Connected());
}

TEST_F(KMRDatabaseTest, TableNamesOfAClosedDatabaseLeaveItClosed) {
  auto database = PupilDatabase();
  comptest::CreateTable(*database, "centro", comptest::PupilShape());
  database->CloseConnection();
  std::vector<std::string> names;
  database->GetTableNames(names);
  // The order of the names is not part of the promise, so they are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"alumnos", "centro"}));
  EXPECT_FALSE(database->Connected());
  // Table names are matched ignoring case.
  EXPECT_TRUE(database->TableExists("ALUMNOS"));
  EXPECT_TRUE(database->Connected());
}

TEST_F(KMRDatabaseTest, ProviderTransactionsBindTheDatabaseForTheirLength) {
  auto database = PupilDatabase();
  comptest::TestTableDataSet ds;
  OpenPupils(ds);
  EXPECT_FALSE(ds.PSInTransaction());
  // Flag 10 is held from here to PSEndTransaction and keeps the dataset bound to its database
  // meanwhile.
  ds.PSStartTransaction();
  EXPECT_TRUE(ds.DBFlag(10));
  EXPECT_TRUE(ds.PSInTransaction());
  EXPECT_THROW(ds.PSStartTransaction(), db::EDatabaseError);  // nested: refused, flag kept
  ds.Append();
  ds.FieldByName("numero").SetAsString("000001");
  ds.Post();
  // False rolls back: row 000001 disappears, which the dataset shows after a refresh. True,
  // further down, commits, so after reopening only 000002 is there and the count is 1.
  ds.PSEndTransaction(false);
  EXPECT_FALSE(ds.DBFlag(10));
  EXPECT_FALSE(database->InTransaction());
  ds.Refresh();
  EXPECT_EQ(ds.RecordCount(), 0);
  ds.PSStartTransaction();
  ds.Append();
  ds.FieldByName("numero").SetAsString("000002");
  ds.Post();
  ds.PSEndTransaction(true);
  ds.Close();
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(KMRDatabaseTest, SharedHandlesAreBorrowedAndNeverFreedByTheBorrower) {
  CreateFile(FilePath());
  auto owner = MakeDatabase(FilePath());
  owner->SetHandleShared(true);
  owner->OpenConnection();
  db::TComponent form;
  auto* borrower = new TKMRDatabase(&form);
  // Sharing must be set before the name: without it on both sides, taking the name BDID a second
  // time would be refused as a duplicate.
  borrower->SetHandleShared(true);
  borrower->SetDatabaseName("BDID");  // allowed: both share
  borrower->OpenConnection();
  EXPECT_TRUE(borrower->BorrowedHandle());
  EXPECT_EQ(borrower->EngineSession(), owner->EngineSession());
  borrower->CloseConnection();
  EXPECT_TRUE(owner->Connected());
  // Starting and ending a transaction shows that the session still works after the borrower has
  // closed; an open flag alone would not prove it.
  owner->StartTransaction();
  owner->Rollback();
}

}  // namespace
