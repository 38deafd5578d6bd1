/*
 * Runs SQL texts against a new file through the processor and returns affected rows, result lines
 * or error codes. SetUp creates and opens the file and points the stub query at database BDID, the
 * name the table helpers use too. Exec and Rows use a processor that dies with the call, while Run
 * leaves its own in processor_ for Result. The other helpers build tables through the table
 * component, without SQL.
 */
#include "tests/engine/sql/support/SQLFileTest.h"

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRSession.h"
#include "engine/sql/components/KMRSessionList.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/processor/KMRSQLCursorCommand.h"
#include "engine/sql/processor/KMRSQLProcessor.h"
#include "tests/engine/sql/components/support/PupilTable.h"
#include "tests/engine/sql/support/SQLErrorCode.h"

void SQLFileTest::SetUp() {
  ComponentTest::SetUp();
  CreateFile(FilePath());
  database_ = MakeDatabase(FilePath());
  database_->SetSilentMode(true);
  database_->OpenConnection();
  query_.DatabaseName = "BDID";
}

void SQLFileTest::TearDown() {
  // The kept processor goes first, as its result table may still use the database.
  processor_.reset();
  database_.reset();
  ComponentTest::TearDown();
}

int64_t SQLFileTest::Exec(const std::string& text) {
  TKMRSQLProcessor processor(query_);
  processor.SetSQLText(text);
  processor.ExecuteNoResult();
  return processor.RowsAffected;
}

int32_t SQLFileTest::ErrorOf(const std::string& text, std::string* message) {
  return ErrorCodeOf([&] { Exec(text); }, message);
}

// A SELECT that finds no rows and a statement without a result table both end as an empty list.
std::vector<std::string> SQLFileTest::Rows(const std::string& select) {
  TKMRSQLProcessor processor(query_);
  processor.SetSQLText(select);
  processor.ExecuteStatements();
  std::vector<std::string> lines = ResultLines(processor);
  // Without the names' line.
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

std::vector<std::string> SQLFileTest::Run(const std::string& text) {
  processor_ = std::make_unique<TKMRSQLProcessor>(query_);
  processor_->SetSQLText(text);
  EXPECT_NE(processor_->ExecuteStatements(), nullptr) << text;
  return ResultLines(*processor_);
}

// The table is reached through the statement in processor_, which the next Run replaces, so the
// pointer must not be kept across it.
TKMRTable* SQLFileTest::Result() const {
  auto* command = processor_ ? dynamic_cast<TKMRSQLCursorCommand*>(processor_->Statement.get()) : nullptr;
  return command == nullptr ? nullptr : command->ResultTable();
}

namespace {

void CreatePupilsIn(const std::string& databaseName, int32_t first, int32_t count) {
  comptest::CreatePupilTable(databaseName);
  TKMRTable pupils;
  pupils.SetDatabaseName(databaseName);
  pupils.SetTableName("alumnos");
  pupils.Open();
  comptest::AppendPupils(pupils, first, count);
}

}  // namespace

void SQLFileTest::CreatePupils(int32_t count) { CreatePupilsIn("BDID", 1, count); }

void SQLFileTest::CreateRowsTable(TKMRTable& t, void (*extra)(TKMRTable&)) {
  t.SetDatabaseName("BDID");
  t.SetTableName("filas");
  t.FieldDefs().Add("k", db::ftInteger);
  t.FieldDefs().Add("g", db::ftSmallint);
  t.FieldDefs().Add("nomb", db::ftString, 12);
  t.FieldDefs().Add("f", db::ftFloat);
  // The extra fields must be defined before CreateTable, and land after f.
  if (extra) extra(t);
  t.CreateTable();
  t.Open();
}

std::string SQLFileTest::CreateOtherPupilFile(int32_t first, int32_t count) {
  const std::string path = FilePath("otro.KMR");
  CreateFile(path, "clave");
  std::unique_ptr<TKMRDatabase> other = MakeDatabase(path, "clave", "OTRO");
  other->SetSilentMode(true);
  other->OpenConnection();
  // OTRO must be open here, since the table finds it by name; the local database object goes away
  // on return.
  CreatePupilsIn("OTRO", first, count);
  return path;
}

std::vector<std::string> SQLFileTest::TemporaryTables() {
  TKMRSession& session = DefaultSession();
  TKMRDatabase& temp = session.OpenDatabase("TEMP", nullptr);
  std::vector<std::string> names;
  temp.GetTableNames(names);
  session.CloseDatabase(temp);
  return names;
}
