// The register's BORRAR and the compaction after the register, killed: a peer process runs them as
// "VER  DATOS" does, over a set-up school database holding pupils of both courses with their
// answers, points and observations, and is killed at its k-th file event. The next start (a data
// module of its own) opens the file, which holds every row as before BORRAR or every row as after
// it and the compaction, and a compaction then keeps them. QUORVEL_LONG_TESTS=1 kills at every
// event; otherwise at the first, the last and a spread of a dozen between. And BORRAR through the
// real register on the file with a failure injected at each of its steps (each statement, the
// pupil's deletion, the commit): the error is shown, no "Datos borrados", and every row is there
// for the next start. Also the label sheets and the group lists killed at each of their file
// events: `Temporal`, holding a killed printout's rows, has them still or the new printout's rows
// all, or is empty; and the pupil import killed: the register as before or with every new pupil.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/SheetStore.h"
#include "app/program/Datos.h"
#include "app/program/SchoolDatabase.h"
#include "app/shell/Alumnos.h"
#include "app/shell/PupilImportStore.h"
#include "app/shell/PupilRegisterStore.h"
#include "app/shell/SchoolRecordStore.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRQuery.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/rtl/OleVariant.h"
#include "platform/ui/ModalProbe.h"
#include "platform/ui/RunModal.h"
#include "platform/ui/ScriptedMessages.h"
#include "platform/ui/data/DBGrid.h"
#include "tests/app/program/support/Observations.h"
#include "tests/app/program/support/StoredRows.h"
#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/os/support/SpawnedProcess.h"
#include "tests/platform/rtl/support/ScratchDir.h"
#include "tests/platform/ui/support/TestApplication.h"

#include <QPushButton>

namespace program {
namespace {

bool LongRuns() { return std::getenv("QUORVEL_LONG_TESTS") != nullptr; }

class RegisterCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUORVEL_DRIVE_C", dir_.Path().c_str(), 1);
    std::filesystem::create_directories(Folder());
  }
  void TearDown() override { unsetenv("QUORVEL_DRIVE_C"); }
  std::string Folder() const { return dir_.File("quorvelia16"); }
  std::string File() const { return Folder() + "/qvel16.KMR"; }

  // Pupils 300001-300003 in the sixth year with answers, points and an observation, 300004-300005
  // in the third year with answers and points; all in group A, each pupil's order number his
  // position (1 to 5).
  void Seed() {
    ASSERT_TRUE(CreateSchoolDatabase(File()));
    TDMdatos module;
    const std::string third = std::string(evaluation::ThirdYearKey().items[0].field);
    for (int i = 1; i <= 5; ++i) {
      const std::string numero = std::to_string(300000 + i), cie = "CIE" + numero;
      const bool sixth = i <= 3;
      const std::string curso = sixth ? "6" : "3";
      const shell::ImportedPupil pupil{numero, "APE" + numero, "", "N", "M", curso, "A", cie, static_cast<int16_t>(i)};
      ASSERT_EQ(module.Import().Insert(pupil).kind, shell::InsertOutcome::Inserted);
      if (sixth) {
        module.SixthYearSheets().SaveRows({numero, cie, {{"ct11", "A"}}, {{"ct11", "1"}}});
      } else {
        module.ThirdYearSheets().SaveRows({numero, cie, {{third, "B"}}, {{third, "0"}}});
      }
    }
    test::AddObservations({{"300001", "Obs 300001"}, {"300002", "Obs 300002"}, {"300003", "Obs 300003"}});
  }

  // Every row of the tables BORRAR touches, as a fresh start of the program finds them.
  std::vector<std::string> Dump() {
    TDMdatos start;  // the program's start opens the file
    const std::string third = std::string(evaluation::ThirdYearKey().items[0].field);
    std::vector<std::string> dump;
    auto add = [&](const char* table, const std::vector<std::string>& fields) {
      for (const std::string& row : test::StoredRows(File(), table, fields)) dump.push_back(table + (" " + row));
    };
    add("alumnos", {"numero", "ape1", "curso", "cie"});
    add("Respuestas", {"numero", "cie", "ct11"});
    add("Puntuacion", {"numero", "cie", "ct11"});
    add("Observa6", {"numero", "observa"});
    add("Respu3", {"numero", "cie", third.c_str()});
    add("Puntu3", {"numero", "cie", third.c_str()});
    return dump;
  }

  // The folder's files, to put back before each run.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
      files[entry.path().filename().string()] = testsupport::ReadWholeFile(entry.path().string());
    return files;
  }
  void Restore(const std::map<std::string, std::string>& files) {
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) std::filesystem::remove(entry.path());
    for (const auto& [name, bytes] : files) testsupport::WriteWholeFile(Folder() + "/" + name, bytes);
  }

  // The peer's exit code, as SpawnedProcess gives it.
  // subject: the pupil to delete, or the workbook to import.
  int RunPeer(int killAt, const std::string& subject, std::string& output, const std::string& action = "borrar") {
    return ostest::RunProgram({REGISTER_CRASH_PEER, dir_.Path(), std::to_string(killAt), subject, action}, output);
  }

  // From the files of original, the peer's action on subject killed at each kill point of a run of
  // events file events; what the next start reads (read) goes to check. Stops at the first failure.
  void KillAtEachPoint(const std::map<std::string, std::string>& original, int events, const std::string& subject,
                       const std::string& action, const std::function<std::vector<std::string>()>& read,
                       const std::function<void(const std::vector<std::string>&)>& check) {
    for (int k : KillPoints(events)) {
      SCOPED_TRACE(k);
      Restore(original);
      std::string output;
      ASSERT_EQ(RunPeer(k, subject, output, action), 128 + SIGKILL) << output;
      std::vector<std::string> found;
      try {
        found = read();
      } catch (const std::exception& e) {
        FAIL() << "the program does not start after a kill at event " << k << ": " << e.what();
      }
      check(found);
      if (HasFailure()) return;
    }
  }

  // The kill points of a run of `events` file events: all of them in a long run, else the first,
  // the last and a dozen between.
  static std::vector<int> KillPoints(int events) {
    std::vector<int> points;
    for (int k = 1; k <= events; ++k)
      if (LongRuns() || k == 1 || k == events || k % std::max(1, events / 12) == 0) points.push_back(k);
    return points;
  }

  // The number of file events of the peer's run, from its output.
  static int Events(const std::string& output) {
    const std::string::size_type at = output.rfind("EVENTS ");
    return at == std::string::npos ? -1 : std::stoi(output.substr(at + 7));
  }

  void Compact() {
    TDMdatos module;
    module.SetConnected(false);
    module.CompactDatabase();
  }

  ostest::TempDir dir_;
  TKMRMainScope engine_;
};

TEST_F(RegisterCrashTest, AKilledBorrarAndCompactionLeaveTheOldOrTheNewRows) {
  Seed();
  if (HasFailure()) return;
  const std::map<std::string, std::string> original = Snapshot();
  const std::vector<std::string> before = Dump();
  ASSERT_EQ(before.size(), 5u + 3 + 3 + 3 + 2 + 2);

  struct Case {
    const char* course;
    const char* numero;
  } const cases[] = {{"6", "300002"}, {"3", "300004"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("course ") + c.course);
    Restore(original);
    std::string output;
    ASSERT_EQ(RunPeer(0, c.numero, output), 0) << output;
    const std::vector<std::string> after = Dump();
    std::vector<std::string> expected;
    for (const std::string& row : before)
      if (row.find(std::string(" ") + c.numero + " ") == std::string::npos) expected.push_back(row);
    ASSERT_EQ(after, expected) << "the pupil and his rows, all gone";

    const int events = Events(output);
    ASSERT_GT(events, 2) << "too few file events\n" << output;
    KillAtEachPoint(original, events, c.numero, "borrar", [&] { return Dump(); },
                    [&](const std::vector<std::string>& found) {
                      EXPECT_TRUE(found == before || found == after) << ::testing::PrintToString(found);
                      Compact();
                      EXPECT_EQ(Dump(), found) << "a compaction changed the rows";
                    });
    if (HasFailure()) return;
  }
}

// The register's printouts of the five pupils over a `Temporal` that still holds three rows of a
// printout killed before: killed anywhere, the next start finds those three rows, the new
// printout's rows all, or none (the printout ended and emptied the table), never a part of
// either. The label sheets write four rows a pupil, the group lists one, "1" in `control` on the
// last of each group.
TEST_F(RegisterCrashTest, AKilledPrintoutLeavesTemporalOldNewOrEmpty) {
  Seed();
  if (HasFailure()) return;
  {
    TDMdatos module;
    module.SchoolRecords().Save({"03001234", "CEIP LAS ERAS", "VILLANUEVA", "ALBERQUE", "", "", ""});
    module.CloseSchoolTable();
    for (int i = 1; i <= 3; ++i) {
      TKMRQuery insert;
      insert.SetDatabaseName("qvel16.kmr");
      insert.SQL().Add("insert into temporal (orden, cie) values (" + std::to_string(i) + ", \"OLD" +
                       std::to_string(i) + "\")");
      insert.ExecSQL();
    }
  }
  const std::map<std::string, std::string> original = Snapshot();

  struct Printout {
    const char* action;
    std::vector<std::string> fields;  // of `Temporal`
    std::vector<std::string> fresh;   // the printout's rows
  };
  Printout labels{"labels", {"cie", "Prueba"}, {}};
  for (int i = 1; i <= 5; ++i)
    for (int copy = 1; copy <= 4; ++copy)
      labels.fresh.push_back("CIE" + std::to_string(300000 + i) + " " + std::to_string(copy) + " de 4");
  const Printout groups{
      "groups",
      {"cie", "curso", "grupo", "control"},
      {"CIE300001 6 A 0", "CIE300002 6 A 0", "CIE300003 6 A 1", "CIE300004 3 A 0", "CIE300005 3 A 1"}};
  for (Printout printout : {labels, groups}) {
    SCOPED_TRACE(printout.action);
    std::sort(printout.fresh.begin(), printout.fresh.end());
    // Temporal's rows, sorted.
    auto temporal = [&] {
      TDMdatos start;  // the program's start opens the file
      std::vector<std::string> rows = test::StoredRows(File(), "Temporal", printout.fields);
      std::sort(rows.begin(), rows.end());
      return rows;
    };
    Restore(original);
    const std::vector<std::string> old = temporal();
    const std::string blanks = printout.fields.size() == 2 ? " ~" : " ~ ~ ~";
    ASSERT_EQ(old, (std::vector<std::string>{"OLD1" + blanks, "OLD2" + blanks, "OLD3" + blanks}));

    std::string output;
    ASSERT_EQ(RunPeer(0, "", output, printout.action), 0) << output;
    EXPECT_TRUE(temporal().empty()) << "emptied after the report";
    const int events = Events(output);
    ASSERT_GT(events, 2) << "too few file events\n" << output;
    KillAtEachPoint(original, events, "", printout.action, [&] { return temporal(); },
                    [&](const std::vector<std::string>& found) {
                      EXPECT_TRUE(found == old || found == printout.fresh || found.empty())
                          << ::testing::PrintToString(found);
                    });
    if (HasFailure()) return;
  }
}

// The import of a workbook of twelve pupils, one of them refused for its group (named in a
// message, the import going on), into the register of five: killed anywhere, the next start finds
// the register as before or with the eleven new pupils, never a part of them.
TEST_F(RegisterCrashTest, AKilledImportLeavesTheOldOrTheNewRegister) {
  Seed();
  if (HasFailure()) return;
  std::string rows = R"([["APELLIDO1","APELLIDO2","NOMBRE","SEXO","CURSO","GRUPO","CIE","NORDEN"])";
  for (int i = 1; i <= 12; ++i) {
    const std::string n = std::to_string(i);
    const std::string grupo = i == 7 ? "AB" : "B";
    rows += R"(,["Ruiz","Sanz","Ana)" + n + R"(","M","6",")" + grupo + R"(","CIE6B)" + n + R"(",)" + n + "]";
  }
  rows += "]";
  const std::string book = dir_.File("ALUMNOS.xls");
  std::string output;
  const std::string writer = QUORVEL_SOURCE_DIR "/tests/app/shell/write_workbook.py";
  ASSERT_EQ(ostest::RunProgram({"/usr/bin/python3", writer, book, rows}, output), 0) << output;
  const std::map<std::string, std::string> original = Snapshot();
  const std::vector<std::string> before = Dump();

  output.clear();
  ASSERT_EQ(RunPeer(0, book, output, "import"), 0) << output;
  const std::vector<std::string> after = Dump();
  ASSERT_EQ(after.size(), before.size() + 11) << output;
  const int events = Events(output);
  ASSERT_GT(events, 2) << "too few file events\n" << output;
  KillAtEachPoint(original, events, book, "import", [&] { return Dump(); },
                  [&](const std::vector<std::string>& found) {
                    EXPECT_TRUE(found == before || found == after) << ::testing::PrintToString(found);
                  });
}

// The data module's register store with a failure at the n-th step of a deletion (each
// statement, the pupil's deletion, the commit; 1-based) raised as the engine raises one.
class FailingRegister : public shell::PupilRegisterStore {
 public:
  FailingRegister(shell::PupilRegisterStore& real, int failAt) : real_(real), failAt_(failAt) {
    db::TDataSet& talu = *real_.Pupils().DataSet();
    previous_ = talu.BeforeDelete;
    talu.BeforeDelete = [this](db::TDataSet&) { Step(); };
  }
  ~FailingRegister() override { real_.Pupils().DataSet()->BeforeDelete = previous_; }
  db::TDataSource& Pupils() override { return real_.Pupils(); }
  void Open(db::TDataSet& dataSet) override { real_.Open(dataSet); }
  void Close(db::TDataSet& dataSet) override { real_.Close(dataSet); }
  shell::DataSetFilter& Filter() override { return real_.Filter(); }
  std::vector<std::string> Groups(const std::string& curso) override { return real_.Groups(curso); }
  void Execute(const std::string& statement) override {
    Step();
    real_.Execute(statement);
  }
  void EnterPupils() override { real_.EnterPupils(); }
  void StartTransaction() override { real_.StartTransaction(); }
  void Commit() override {
    Step();
    real_.Commit();
  }
  void Rollback() override { real_.Rollback(); }
  int steps = 0;

 private:
  void Step() {
    if (++steps == failAt_) throw db::EDatabaseError("Kenmora Engine Error # -3 Error deleting record");
  }
  shell::PupilRegisterStore& real_;
  int failAt_;
  db::TDataSet::TNotifyEvent previous_;
};

TEST_F(RegisterCrashTest, AFailureAtEachStepOfBorrarLeavesEveryRow) {
  ui::test::TheApplication();
  Seed();
  if (HasFailure()) return;
  const std::vector<std::string> before = Dump();
  struct Case {
    const char* numero;
    int steps;  // the statements, the pupil's deletion, the commit
  } const cases[] = {{"300002", 3 + 2}, {"300004", 2 + 2}};
  for (const Case& c : cases) {
    for (int failAt = 1; failAt <= c.steps; ++failAt) {
      SCOPED_TRACE(std::string(c.numero) + " failing at step " + std::to_string(failAt));
      ui::InstalledScriptedMessages messages;
      {
        TDMdatos module;
        FailingRegister store(module.Register(), failAt);
        ui::WhenModal([&](QWidget& opened) {
          auto& form = dynamic_cast<shell::TFrmalumnos&>(opened);
          ASSERT_TRUE(form.Galu->DataSource()->DataSet()->Locate("numero", rtl::OleVariant::FromString(c.numero), 0));
          form.BtnBorrar->click();
          form.BtnSalir->click();
        });
        ui::RunModal(shell::Frmalumnos, [](shell::TFrmalumnos&) {}, static_cast<shell::PupilRegisterStore&>(store));
        EXPECT_EQ(store.steps, failAt) << "the deletion went on after the failure";
        EXPECT_FALSE(module.BDID().InTransaction());
      }
      ASSERT_EQ(messages.Requests().size(), 2u) << ::testing::PrintToString(messages.Requests());
      EXPECT_EQ(messages.Requests()[1].text, "Kenmora Engine Error # -3 Error deleting record.");
      EXPECT_EQ(Dump(), before);
    }
  }
}

}  // namespace
}  // namespace program
