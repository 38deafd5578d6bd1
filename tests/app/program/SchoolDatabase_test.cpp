// The set-up of a school's database, read back through fresh components: the tables with their
// fields and indexes, the seed rows; a second run leaves the file byte for byte; a stale
// half-built file from an interrupted run is replaced and never takes the database's name.
#include "app/program/SchoolDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/shell/ProgramConfig.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "platform/data/IndexDefs.h"
#include "platform/rtl/OleVariant.h"
#include "tests/platform/os/support/OsTestDir.h"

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
  std::unique_ptr<TKMRTable> Table(const std::string& name) {
    auto table = std::make_unique<TKMRTable>();
    table->SetDatabaseName("check");
    table->SetTableName(name);
    table->Open();
    return table;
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

TEST_F(SchoolDatabaseTest, ARerunLeavesTheFileAndAStaleBuildIsReplaced) {
  std::filesystem::create_directories(dir_.Path());
  { std::ofstream(file_ + ".new") << "half-built"; }
  ASSERT_TRUE(CreateSchoolDatabase(file_));
  const std::string before = testsupport::ReadWholeFile(file_);
  EXPECT_FALSE(CreateSchoolDatabase(file_));
  EXPECT_EQ(testsupport::ReadWholeFile(file_), before);
  EXPECT_FALSE(std::filesystem::exists(file_ + ".new"));
}

}  // namespace
}  // namespace program
