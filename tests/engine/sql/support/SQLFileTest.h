// SQLFileTest: a fixture for statements run through the SQL processor on a new encrypted file,
// open as database "BDID" of the default session, with the stub query bound to it. Exec runs a
// text and answers its rows affected; ErrorOf answers the code of what a text raised
// (ErrorCodeOf); Rows gives a SELECT's rows, fields joined by "|". Run keeps the processor of a
// statement with rows, so that its result table can be looked at (Result).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TKMRTable;

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/processor/KMRSQLProcessor.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/support/SQLStubQuery.h"

class SQLFileTest : public comptest::ComponentTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  int64_t Exec(const std::string& text);
  int32_t ErrorOf(const std::string& text, std::string* message = nullptr);
  std::vector<std::string> Rows(const std::string& select);
  // The result's display names, then its rows (ResultLines); the processor stays in processor_.
  std::vector<std::string> Run(const std::string& text);
  // The result table of the statement Run ran last; nil without one.
  TKMRTable* Result() const;
  // The pupils' table "alumnos" of BDID with the pupils 1 to count.
  void CreatePupils(int32_t count);
  // Another encrypted file, "otro.KMR" with password "clave", holding the pupils' table with the
  // pupils first to first + count - 1; closed again. Answers its path.
  std::string CreateOtherPupilFile(int32_t first, int32_t count);
  // Creates the table "filas" of BDID with k INTEGER, g SMALLINT, nomb VARCHAR(12), f FLOAT and
  // then the fields extra adds to t's definitions, and opens it in t.
  static void CreateRowsTable(TKMRTable& t, void (*extra)(TKMRTable&) = nullptr);
  // The tables of the temporary database "TEMP" now.
  static std::vector<std::string> TemporaryTables();

  std::unique_ptr<TKMRDatabase> database_;
  SQLStubQuery query_;
  std::unique_ptr<TKMRSQLProcessor> processor_;
};
