// SELECT ... INTO on a real encrypted file: every form of the target (a table of the query's
// database, of another database, of the in-memory database, and INTO MEMORY IMMEDIATE, which
// the root fills directly), the statement still giving its rows, the INTO table's field names
// (the select list's names), and the lifecycle: no temporary table left after a run, a rerun or
// a failure, an existing table never overwritten, a half-filled INTO table never left.
#include <gtest/gtest.h>

#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/processor/KMRSQLProcessor.h"
#include "platform/data/EngineDialogs.h"
#include "tests/engine/sql/support/SQLFileTest.h"

namespace {

using Lines = std::vector<std::string>;

class SQLSelectInto : public SQLFileTest {
 protected:
  void SetUp() override {
    SQLFileTest::SetUp();
    CreatePupils(12);
  }

  // Names and rows of a whole table, in the order of its first field; databaseName is the
  // query's database.
  Lines Table(const std::string& from, const std::string& databaseName = "BDID") {
    SQLStubQuery query;
    query.DatabaseName = databaseName;
    TKMRSQLProcessor processor(query);
    processor.SetSQLText("SELECT * FROM " + from + " ORDER BY 1");
    processor.ExecuteStatements();
    return ResultLines(processor);
  }
  static bool Exists(const std::string& databaseName, const std::string& tableName) {
    TKMRTable table;
    table.SetDatabaseName(databaseName);
    table.SetInMemory(databaseName == "MEMORY");
    table.SetTableName(tableName);
    return table.Exists();
  }
};

TEST_F(SQLSelectInto, EveryTargetFormGetsTheSelectedRowsUnderTheSelectListNames) {
  const std::string other = FilePath("otro.KMR");
  CreateFile(other);
  auto second = MakeDatabase(other, "secreto", "OTRO");
  second->SetSilentMode(true);
  second->OpenConnection();
  const Lines rows = {"numero|orden|nx", "000004|4|Nombre4x", "000005|5|Nombre5x"};
  struct Case {
    std::string text;      // the statement
    std::string readBack;  // the INTO table as a FROM entry
    std::string database = "BDID";
  };
  const std::string select = "numero, norden AS orden, nomb + 'x' AS nx";
  const std::string rest = " FROM alumnos WHERE norden BETWEEN 4 AND 5 ORDER BY numero";
  const Case cases[] = {
      {"SELECT " + select + " INTO copia" + rest, "copia"},
      {"SELECT " + select + " INTO \"copia2\"" + rest, "copia2"},
      {"SELECT " + select + " INTO OTRO.copia" + rest, "copia", "OTRO"},
      {"SELECT " + select + " INTO MEMORY copia" + rest, "MEMORY copia"},
      {"SELECT " + select + " INTO MEMORY IMMEDIATE inmediata" + rest, "MEMORY inmediata"},
      // A derived table of a set operation, the way a union reaches a table.
      {"SELECT * INTO unida FROM (SELECT " + select + " FROM alumnos WHERE norden = 4 UNION SELECT " + select +
           " FROM alumnos WHERE norden = 5) u ORDER BY numero",
       "unida"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Run(c.text), rows);
    processor_.reset();
    EXPECT_EQ(Table(c.readBack, c.database), rows);
    EXPECT_EQ(TemporaryTables(), Lines{});
  }
  // The copy lives in the other file, not in the query's.
  EXPECT_TRUE(Exists("OTRO", "copia"));
  EXPECT_EQ(Exec("DROP TABLE copia"), 0);
  EXPECT_TRUE(Exists("OTRO", "copia"));
}

TEST_F(SQLSelectInto, AnyQueryShapeFillsItsTarget) {
  Exec("CREATE TABLE notas (numero VARCHAR(6), nota INTEGER)");
  Exec("INSERT INTO notas VALUES ('000002', 7), ('000002', 4), ('000003', 9)");
  struct Case {
    std::string text;
    std::string readBack;
    Lines rows;  // of the INTO table, by its first field
  };
  const Case cases[] = {
      {"SELECT TOP 2 numero INTO dos FROM alumnos ORDER BY numero DESC", "dos", {"numero", "000011", "000012"}},
      {"SELECT DISTINCT ape1 INTO MEMORY IMMEDIATE apellidos FROM alumnos WHERE norden < 4", "MEMORY apellidos",
       {"ape1", "López", "Martín", "Pérez"}},
      {"SELECT n.numero, COUNT(*) AS c, MAX(a.nomb) AS m INTO MEMORY IMMEDIATE cuentas FROM notas n JOIN alumnos a "
       "ON a.numero = n.numero GROUP BY n.numero",
       "MEMORY cuentas", {"numero|c|m", "000002|2|Nombre2", "000003|1|Nombre3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Run(c.text);
    processor_.reset();
    EXPECT_EQ(Table(c.readBack), c.rows);
    EXPECT_EQ(TemporaryTables(), Lines{});
  }
}

TEST_F(SQLSelectInto, TheCopyShowsNoProgressWindow) {
  int32_t windows = 0;
  db::TEngineDialogs dialogs = db::EngineDialogs();
  const db::TEngineDialogs saved = dialogs;
  dialogs.MakeWaitWindow = [&windows] {
    ++windows;
    return std::unique_ptr<db::TWaitProgress>();
  };
  db::SetEngineDialogs(dialogs);
  database_->SetSilentMode(false);
  Run("SELECT numero INTO copia FROM alumnos");
  database_->SetSilentMode(true);
  db::SetEngineDialogs(saved);
  EXPECT_EQ(windows, 0);
  EXPECT_EQ(Table("copia").size(), 1u + 12u);
}

TEST_F(SQLSelectInto, ImmediateTargetIsTheResultItselfAndOutlivesTheStatement) {
  EXPECT_EQ(Run("SELECT numero, nomb AS n INTO MEMORY IMMEDIATE t FROM alumnos WHERE norden > 10 ORDER BY n DESC"),
            (Lines{"numero|n", "000012|Nombre12", "000011|Nombre11"}));
  EXPECT_EQ(Result()->TableName(), "t");
  EXPECT_FALSE(Result()->Temporary());
  processor_.reset();
  EXPECT_TRUE(Exists("MEMORY", "t"));
  EXPECT_EQ(TemporaryTables(), Lines{});
  // Its columns take the names shown (unique); an ordering keeps to the qualified column it names.
  const std::string pairs = " FROM alumnos a, alumnos b WHERE a.norden + b.norden = 13 AND a.norden >= 10 ORDER BY ";
  EXPECT_EQ(Run("SELECT a.norden, b.norden INTO MEMORY IMMEDIATE pa" + pairs + "a.norden"),
            (Lines{"norden|norden_1", "10|3", "11|2", "12|1"}));
  EXPECT_EQ(Run("SELECT a.norden, b.norden INTO MEMORY IMMEDIATE pb" + pairs + "b.norden"),
            (Lines{"norden|norden_1", "12|1", "11|2", "10|3"}));
  processor_.reset();
  // Without IMMEDIATE the statement's result is a temporary copy, gone with the statement.
  Run("SELECT numero INTO MEMORY u FROM alumnos");
  EXPECT_TRUE(Result()->Temporary());
  processor_.reset();
  EXPECT_TRUE(Exists("MEMORY", "u"));
  EXPECT_EQ(TemporaryTables(), Lines{});
}

// Importing into an existing table replaces it: a SELECT INTO naming one would wipe its rows.
TEST_F(SQLSelectInto, AnExistingTableIsNeverOverwrittenAndAFailureLeavesNoTable) {
  Exec("CREATE TABLE hecha (numero VARCHAR(6))");
  Exec("INSERT INTO hecha (numero) VALUES ('x')");
  // A rerun of the same statement finds its own table of the first run.
  const std::string into = "SELECT numero INTO hecha2 FROM alumnos WHERE norden = 1";
  Run(into);
  processor_.reset();
  struct Case {
    std::string text;
    std::string table;  // must stay as it was
    Lines rows;
  };
  const Case existing[] = {
      {"SELECT numero INTO hecha FROM alumnos", "hecha", {"numero", "x"}},
      {into, "hecha2", {"numero", "000001"}},
  };
  for (const Case& c : existing) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ErrorOf(c.text), kSQLIntoTableExistsCode);
    EXPECT_EQ(Table(c.table), c.rows);
    EXPECT_EQ(TemporaryTables(), Lines{});
  }
  Run("SELECT numero INTO MEMORY IMMEDIATE m FROM alumnos WHERE norden = 1");
  processor_.reset();
  EXPECT_EQ(ErrorOf("SELECT nomb INTO MEMORY IMMEDIATE m FROM alumnos"), kSQLIntoTableExistsCode);
  EXPECT_EQ(Table("MEMORY m"), (Lines{"numero", "000001"}));
  // A row that fails while the INTO table is being filled: neither the table nor a temporary one
  // is left (a subquery of more than one row compared with a value).
  const char* const failing[] = {
      "SELECT numero INTO MEMORY IMMEDIATE rota FROM alumnos WHERE numero = (SELECT numero FROM alumnos)",
      "SELECT numero INTO rota FROM alumnos WHERE numero = (SELECT numero FROM alumnos)",
  };
  for (const char* text : failing) {
    SCOPED_TRACE(text);
    EXPECT_NE(ErrorOf(text), 0);
    EXPECT_FALSE(Exists("MEMORY", "rota"));
    EXPECT_FALSE(Exists("BDID", "rota"));
    EXPECT_EQ(TemporaryTables(), Lines{});
  }
  // INTO inside a set operation is refused before anything runs.
  EXPECT_EQ(ErrorOf("SELECT numero INTO u FROM alumnos UNION SELECT numero FROM alumnos"), 20272);
  EXPECT_FALSE(Exists("BDID", "u"));
}

}  // namespace
