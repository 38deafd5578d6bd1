// The set-up of a school's database, read back through fresh components: the tables with their
// fields and indexes, the seed rows; the file holds exactly what the schema script in the source
// tree defines (the program runs the copy built into it), and the register's persistent fields
// open on it in its order; the answer and point tables hold the items of the second key table, in
// its order; a second run leaves the file byte for byte; a stale half-built file from an
// interrupted run is replaced and never takes the database's name; a set-up killed at any of its
// file events leaves no database file or the whole one, and the next run completes it.
#include "app/program/SchoolDatabase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/program/SchoolSchemaScript.h"
#include "app/shell/ProgramConfig.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRSQLScript.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "platform/data/FieldClasses.h"
#include "platform/data/IndexDefs.h"
#include "platform/rtl/OleVariant.h"
#include "tests/app/evaluation/support/IndependentKeys.h"
#include "tests/engine/sql/support/ProgramSchemaScript.h"
#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/os/support/SpawnedProcess.h"

namespace program {
namespace {

class SchoolDatabaseTest : public ::testing::Test {
 protected:
  std::unique_ptr<TKMRDatabase> Open() {
    auto database = std::make_unique<TKMRDatabase>();
    database->SetName("Check");
    database->SetDatabaseName("check");
    database->SetDatabaseFileName(file_);
    database->SetPassword(ProgramConfig().DatabasePassword);
    database->SetMultiUser(false);
    database->OpenConnection();
    return database;
  }
  std::unique_ptr<TKMRTable> Table(const std::string& name, const std::string& databaseName = "check") {
    auto table = std::make_unique<TKMRTable>();
    table->SetDatabaseName(databaseName);
    table->SetTableName(name);
    table->Open();
    return table;
  }
  // Every table's definitions as text: a line per field (name, type, size, required) and per
  // index (name, fields, descending and case-insensitive fields, options, key sizes).
  std::map<std::string, std::vector<std::string>> Definitions(TKMRDatabase& database) {
    std::map<std::string, std::vector<std::string>> tables;
    std::vector<std::string> names;
    database.GetTableNamesStrict(names);
    for (const std::string& name : names) {
      std::unique_ptr<TKMRTable> table = Table(name, database.DatabaseName());
      std::vector<std::string>& lines = tables[name];
      for (int32_t i = 0; i < table->AdvFieldDefs.Count(); ++i) {
        const TKMRAdvFieldDef& field = table->AdvFieldDefs[i];
        lines.push_back("field " + field.Name + " " + std::to_string(static_cast<int>(field.AdvancedType)) + " " +
                        std::to_string(field.Size) + (field.Required ? " required" : ""));
      }
      for (int32_t i = 0; i < table->AdvIndexDefs.Count(); ++i) {
        const TKMRAdvIndexDef& index = table->AdvIndexDefs[i];
        lines.push_back("index " + index.Name + " (" + index.Fields + ") desc (" + index.DescFields + ") nocase (" +
                        index.CaseInsFields + ") " + std::to_string(index.Options) + " " + index.MaxIndexedSizes);
      }
    }
    return tables;
  }

  ostest::TempDir dir_;
  TKMRMainScope engine_;
  const std::string file_ = dir_.File("qvel16.KMR");
};

TEST_F(SchoolDatabaseTest, TablesIndexesAndSeeds) {
  ASSERT_TRUE(CreateSchoolDatabase(file_));
  EXPECT_FALSE(std::filesystem::exists(file_ + ".new"));
  auto database = Open();
  std::vector<std::string> names;
  database->GetTableNamesStrict(names);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return std::tolower(x) < std::tolower(y); });
  });
  EXPECT_EQ(names, (std::vector<std::string>{"alumnos", "centro", "Escudo", "Observa6", "Observacentro", "Puntu3",
                                             "Puntuacion", "Respu3", "Respuestas", "Temporal", "usuarios"}));

  auto alumnos = Table("alumnos");
  std::vector<std::string> fields;
  for (db::TField* field : alumnos->Fields()) fields.push_back(field->FieldName());
  EXPECT_EQ(fields, (std::vector<std::string>{"numero", "ape1", "ape2", "nomb", "cie", "sexo", "grupo", "curso", "codigo",
                                              "medidas", "norden"}));
  EXPECT_EQ(alumnos->FieldByName("ape1").Size(), 30);
  alumnos->SetIndexName("alux");
  alumnos->SetIndexName("numero");
  EXPECT_EQ(Table("Puntuacion")->FieldCount(), 2 + 128);
  EXPECT_EQ(Table("Respu3")->FieldCount(), 2 + 59);

  auto observations = Table("Observacentro");
  std::vector<std::string> ids;
  for (observations->First(); !observations->Eof(); observations->Next())
    ids.push_back(observations->FieldByName("id").AsString());
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "6"}));
  auto escudo = Table("Escudo");
  EXPECT_EQ(escudo->RecordCount(), 1);
  EXPECT_EQ(escudo->FieldByName("brel").AsString().substr(1, 3), "PNG");
}

// One source of truth: the program runs the script as it was built, and the file it makes has the
// definitions the source tree's script gives, table by table, index by index.
TEST_F(SchoolDatabaseTest, TheFileHoldsExactlyTheScriptsDefinitions) {
  EXPECT_EQ(std::string(SchoolSchemaScript()), ProgramSchemaScript()) << "the program holds a stale copy of the script";
  ASSERT_TRUE(CreateSchoolDatabase(file_));
  TKMRDatabase reference;
  reference.SetName("Reference");
  reference.SetDatabaseName("reference");
  reference.SetDatabaseFileName(dir_.File("reference.KMR"));
  reference.SetPassword(ProgramConfig().DatabasePassword);
  reference.SetCryptoAlgorithm(1);
  reference.SetMultiUser(false);
  reference.CreateDatabase();
  reference.OpenConnection();
  RunSQLScript("reference", ProgramSchemaScript());
  const auto expected = Definitions(reference);
  auto database = Open();
  const auto made = Definitions(*database);
  EXPECT_EQ(made.size(), 11u);
  EXPECT_EQ(made, expected);
  // The register's order and the school record's boxes, as the script now gives them.
  EXPECT_THAT(made.at("alumnos"), ::testing::Contains(::testing::StartsWith("index alux (ape1;ape2;nomb) desc () nocase () 0 ")));
  auto centro = Table("centro");
  EXPECT_EQ(centro->FieldByName("deno").Size(), 50);
  EXPECT_EQ(centro->FieldByName("telefono").Size(), 9);
}

// The register's table with its persistent fields (name, type, size, `numero` required) opens on
// the file in `alux` order: by first surname, second surname, name.
TEST_F(SchoolDatabaseTest, TheRegistersPersistentFieldsOpenInSurnameOrder) {
  ASSERT_TRUE(CreateSchoolDatabase(file_));
  auto database = Open();
  RunSQLScript("check",
               "INSERT INTO alumnos (numero, ape1, ape2, nomb, curso, grupo, norden) VALUES "
               "('000001', 'RUIZ', 'GIL', 'ANA', '6', 'A', 1), ('000002', 'PEREZ', 'SANZ', 'LUIS', '3', 'B', 2), "
               "('000003', 'PEREZ', 'MORA', 'EVA', '6', 'A', 3), ('000004', 'PEREZ', 'MORA', 'ADA', '3', 'A', 4)");
  TKMRTable talu;
  talu.SetDatabaseName("check");
  talu.SetTableName("alumnos");
  talu.SetIndexName("alux");
  struct Column {
    const char* name;
    int32_t size;  // 0: the small integer
  } const columns[] = {{"numero", 6}, {"ape1", 30}, {"ape2", 30}, {"nomb", 30}, {"cie", 16},   {"sexo", 1},
                       {"grupo", 1},  {"curso", 1}, {"codigo", 8}, {"medidas", 3}, {"norden", 0}};
  for (const Column& column : columns) {
    db::TField* field = column.size == 0 ? static_cast<db::TField*>(new db::TSmallintField(&talu))
                                         : static_cast<db::TField*>(new db::TStringField(&talu));
    field->SetFieldName(column.name);
    if (column.size != 0) field->SetSize(column.size);
    field->Required = std::string(column.name) == "numero";
    field->SetDataSet(&talu);
  }
  ASSERT_NO_THROW(talu.Open());
  std::vector<std::string> order;
  for (talu.First(); !talu.Eof(); talu.Next()) order.push_back(talu.FieldByName("numero").AsString());
  EXPECT_EQ(order, (std::vector<std::string>{"000004", "000003", "000002", "000001"}));
  talu.Close();
}

TEST_F(SchoolDatabaseTest, ResultTablesHoldTheItemsOfTheSecondKeyTable) {
  ASSERT_TRUE(CreateSchoolDatabase(file_));
  auto database = Open();
  struct Case {
    const char* table;
    const std::vector<evaltest::IndependentItem>& keys;
  } const cases[] = {{"Respuestas", evaltest::IndependentSixthYearKeys()},
                     {"Puntuacion", evaltest::IndependentSixthYearKeys()},
                     {"Respu3", evaltest::IndependentThirdYearKeys()},
                     {"Puntu3", evaltest::IndependentThirdYearKeys()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    auto table = Table(c.table);
    std::vector<std::string> fields, expected = {"numero", "cie"};
    for (db::TField* field : table->Fields()) fields.push_back(field->FieldName());
    for (const evaltest::IndependentItem& item : c.keys) expected.push_back(item.field);
    EXPECT_EQ(fields, expected);
    // Wide enough for every answer and point ("0,5") a sheet writes.
    for (const evaltest::IndependentItem& item : c.keys) {
      db::TField* field = table->FindField(item.field);
      if (field) {
        EXPECT_GE(field->Size(), 3) << item.field;
      }
    }
    table->SetIndexName("numero");
  }
}

TEST_F(SchoolDatabaseTest, ARerunLeavesTheFileAndAStaleBuildIsReplaced) {
  std::filesystem::create_directories(dir_.Path());
  { std::ofstream(file_ + ".new") << "half-built"; }
  ASSERT_TRUE(CreateSchoolDatabase(file_));
  const std::string before = testsupport::ReadWholeFile(file_);
  EXPECT_FALSE(CreateSchoolDatabase(file_));
  EXPECT_EQ(testsupport::ReadWholeFile(file_), before);
  EXPECT_FALSE(std::filesystem::exists(file_ + ".new"));
}

// The set-up run by a peer process killed (SIGKILL) at its k-th file event: every write, flush,
// size change, journal event and step of the rename counts. QUORVEL_LONG_TESTS=1 kills at every
// event; otherwise at the first, the last and a spread of a dozen between.
TEST_F(SchoolDatabaseTest, ASetUpKilledLeavesNoFileOrTheWholeOne) {
  std::filesystem::create_directories(dir_.Path());
  std::string output;
  ASSERT_EQ(ostest::RunProgram({SETUP_CRASH_PEER, file_, "0"}, output), 0) << output;
  const std::string::size_type at = output.rfind("EVENTS ");
  ASSERT_NE(at, std::string::npos) << output;
  const int events = std::stoi(output.substr(at + 7));
  ASSERT_GT(events, 2) << "too few file events";
  std::filesystem::remove(file_);
  std::vector<int> points;
  for (int k = 1; k <= events; ++k)
    if (std::getenv("QUORVEL_LONG_TESTS") || k == 1 || k == events || k % std::max(1, events / 12) == 0)
      points.push_back(k);
  bool sawNone = false, sawWhole = false;
  for (int k : points) {
    SCOPED_TRACE(k);
    output.clear();
    ASSERT_EQ(ostest::RunProgram({SETUP_CRASH_PEER, file_, std::to_string(k)}, output), 128 + SIGKILL) << output;
    const bool whole = std::filesystem::exists(file_);
    (whole ? sawWhole : sawNone) = true;
    // The next run builds the file when it is missing and leaves a whole one alone.
    EXPECT_EQ(CreateSchoolDatabase(file_), !whole);
    EXPECT_FALSE(std::filesystem::exists(file_ + ".new"));
    auto database = Open();
    EXPECT_EQ(Table("Observacentro")->RecordCount(), 2);
    EXPECT_EQ(Table("Escudo")->RecordCount(), 1);
    database.reset();
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"qvel16.KMR"}) << "leftovers of the killed run";
    std::filesystem::remove(file_);
    if (HasFailure()) return;
  }
  EXPECT_TRUE(sawNone);
}

}  // namespace
}  // namespace program
