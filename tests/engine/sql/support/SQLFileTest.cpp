#include "tests/engine/sql/support/SQLFileTest.h"

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRSession.h"
#include "engine/sql/components/KMRSessionList.h"
#include "engine/sql/processor/KMRSQLProcessor.h"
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

std::vector<std::string> SQLFileTest::Rows(const std::string& select) {
  TKMRSQLProcessor processor(query_);
  processor.SetSQLText(select);
  processor.ExecuteStatements();
  std::vector<std::string> lines = ResultLines(processor);
  // Without the names' line.
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

std::vector<std::string> TemporaryTableNames() {
  TKMRSession& session = DefaultSession();
  TKMRDatabase& temp = session.OpenDatabase("TEMP", nullptr);
  std::vector<std::string> names;
  temp.GetTableNames(names);
  session.CloseDatabase(temp);
  return names;
}
