// SQLFileTest: a fixture for statements run through the SQL processor on a new encrypted file,
// open as database "BDID" of the default session, with the stub query bound to it. Exec runs a
// text and answers its rows affected; ErrorOf answers the code of what a text raised
// (ErrorCodeOf); Rows gives a SELECT's rows, fields joined by "|".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/components/KMRDatabase.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/support/SQLStubQuery.h"

class SQLFileTest : public comptest::ComponentTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  int64_t Exec(const std::string& text);
  int32_t ErrorOf(const std::string& text, std::string* message = nullptr);
  std::vector<std::string> Rows(const std::string& select);

  std::unique_ptr<TKMRDatabase> database_;
  SQLStubQuery query_;
};

// The tables of the temporary database "TEMP" of the default session now (none should outlive
// its statement).
std::vector<std::string> TemporaryTableNames();
