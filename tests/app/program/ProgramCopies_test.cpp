// Two copies of the program, in two folders, on one school database: the first runs and holds the
// file; the second, started from another folder, is not stopped by the single-instance check and
// gets the file read-only. Driven as a user works it, the second copy's school-record, pupil,
// observation and sheet saves each show the components' error once (the observation memo takes no
// typing), the compaction after the register is refused with its error and the program goes on;
// after both have ended every row is as before, read through a database component of the test's
// own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/program/Datos.h"
#include "app/program/SchoolDatabase.h"
#include "app/shell/PupilImportStore.h"
#include "app/evaluation/SheetStore.h"
#include "app/shell/SchoolRecordStore.h"
#include "engine/sql/components/KMRMain.h"
#include "platform/os/Paths.h"
#include "tests/app/program/support/Observations.h"
#include "tests/app/program/support/StoredRows.h"
#include "tests/app/program/support/PeerTalk.h"
#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/os/support/SpawnedProcess.h"

namespace program {
namespace {

constexpr int kWaitMs = 60000;
const std::string kDefaultError = "MESSAGE 3 ";  // ui::MessageKind::DefaultError
const std::string kBox = "MESSAGE 0 ";           // ui::MessageKind::Box
const std::string kQuestionEnd = "\xBFGrabamos los datos?";

class ProgramCopiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.File("drive_c/quorvelia16"));
    setenv("QUORVEL_DRIVE_C", drive_.c_str(), 1);
    file_ = os::MapPath("C:\\quorvelia16\\qvel16.KMR");
  }
  void TearDown() override { unsetenv("QUORVEL_DRIVE_C"); }

  // A copy of the program in a folder of its own, started with a script (DrivenProgramPeer).
  std::unique_ptr<ostest::SpawnedProcess> Start(const std::string& folder, const std::vector<std::string>& script) {
    const std::string program = dir_.File(folder) + "/Quorvel16";
    std::filesystem::create_directories(dir_.File(folder));
    if (!std::filesystem::exists(program)) ostest::CopyExecutable(DRIVEN_PROGRAM_PEER, program);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), script.begin(), script.end());
    return std::make_unique<ostest::SpawnedProcess>(
        argv, std::vector<std::string>{"QT_QPA_PLATFORM=offscreen", "QUORVEL_DRIVE_C=" + drive_});
  }

  // Every row of the school record, the register, the observations and the sixth-year rows.
  std::vector<std::string> Dump() {
    std::vector<std::string> dump;
    for (const std::string& row :
         test::StoredRows(file_, "centro", {"codigo", "deno", "loca", "provi", "domi", "telefono", "correo"}))
      dump.push_back("centro " + row);
    for (const std::string& row :
         test::StoredRows(file_, "alumnos",
                          {"numero", "ape1", "ape2", "nomb", "curso", "grupo", "sexo", "cie", "medidas", "norden"}))
      dump.push_back("alumnos " + row);
    for (const char* table : {"Observa6", "Respuestas", "Puntuacion"})
      for (const std::string& row : test::StoredRows(file_, table, {"numero", table[0] == 'O' ? "observa" : "cie"}))
        dump.push_back(table + (" " + row));
    return dump;
  }

  ostest::TempDir dir_;
  const std::string drive_ = dir_.File("drive_c");
  std::string file_;
  TKMRMainScope engine_;
};

TEST_F(ProgramCopiesTest, ACopyInAnotherFolderWorksReadOnlyAndLeavesTheDataIntact) {
  ASSERT_TRUE(CreateSchoolDatabase(file_));
  {
    TDMdatos module;
    module.SchoolRecords().Save(
        {"03001234", "CEIP LAS ERAS", "VILLANUEVA", "ALBERQUE", "C/ MAYOR, 1", "912345678", "a@b.es"});
    module.CloseSchoolTable();
    for (const char* numero : {"200000", "200001"}) {
      const std::string cie = std::string("CIE0000000") + numero;
      ASSERT_EQ(module.Import().Insert({numero, "APE", "", "NOMBRE", "M", "6", "A", cie, 1}).kind,
                shell::InsertOutcome::Inserted);
      module.SixthYearSheets().SaveRows({numero, cie, {{"ct11", "1"}}, {{"ct11", "1"}}});
    }
    test::AddObservations({{"200000", "LEE BIEN"}});
  }
  const std::vector<std::string> before = Dump();
  ASSERT_EQ(before.size(), 1u + 2 + 1 + 2 + 2);

  auto first = Start("a", {});
  ASSERT_EQ(test::LinesUntil(*first, "SHOWN", kWaitMs), (std::vector<std::string>{"SHOWN"}));

  // The school record and a pupil saved, the register left (its compaction), an observation typed
  // and saved in the class list, a sheet saved, the school report and the school record opened
  // again: each command with the error it shows.
  const std::string readOnly = "Cannot modify a read-only dataset.";
  const std::vector<std::pair<std::string, std::string>> script = {
      {"click TBcentro", ""},
      {"type deno  NUEVO", ""},
      {"shot program-copy-centro", ""},
      {"click Btnacceder", "Tcentro: " + readOnly},
      {"click BtnSalir", ""},
      {"click TBverdatos", ""},
      {"click BtnAlta", ""},
      {"type ape1 ROMERO", ""},
      {"type nomb LUIS", ""},
      {"type cie CIE0000000200009", ""},
      {"choose RGcurso 1", ""},
      {"type grupo B", ""},
      {"choose RGsexo 0", ""},
      {"click Btnacceder", "Talu: " + readOnly},
      {"click BtnSalir", ""},
      {"click BtnSalir",
       "Database file '" + file_ + "' is in use by another program and cannot be copied now - Native error: 20990."},
      {"click TBCAL6", ""},
      {"type MEMO6 HOLA", ""},
      {"click RzButton1", "Observaciones6: " + readOnly},
      {"click BtnCalificar", ""},
      {"type ct1 X", ""},
      {"click BtnGrabar6", "RESPU2: " + readOnly},
      {"click BtnSalir", ""},
      {"click BtnSalir", ""},
      {"click TB9", ""},
      {"click BtnSalir", ""},
      {"click TBcentro", ""},
      {"click BtnSalir", ""},
      {"quit", ""}};
  std::vector<std::string> commands, expected = {"SHOWN"};
  for (const auto& [command, error] : script) {
    commands.push_back(command);
    expected.push_back("STEP " + command);
    if (command == "click BtnGrabar6") expected.push_back(kBox + "<the save's question>");
    if (!error.empty()) expected.push_back(kDefaultError + error);
  }
  auto second = Start("b", commands);
  std::vector<std::string> lines = test::LinesUntil(*second, "", kWaitMs);
  for (std::string& line : lines)
    if (line.starts_with(kBox) && line.ends_with(kQuestionEnd)) line = kBox + "<the save's question>";
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(second->Wait(kWaitMs), 0);

  first->CloseInput();
  EXPECT_EQ(first->Wait(kWaitMs), 0);
  EXPECT_EQ(Dump(), before);
}

}  // namespace
}  // namespace program
