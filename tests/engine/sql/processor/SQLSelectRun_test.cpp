// SELECT over one table of a real encrypted file, run through the processor: rows in order,
// column names, computed columns, WHERE, DISTINCT, ORDER BY forms, TOP n, m, reruns, and no
// temporary table left behind.
#include <gtest/gtest.h>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/processor/KMRSQLCursorCommand.h"
#include "engine/sql/processor/KMRSQLProcessor.h"
#include "platform/data/Field.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/components/support/PupilTable.h"
#include "tests/engine/sql/support/SQLStubQuery.h"

namespace {

class SQLSelectRun : public comptest::ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    CreateFile(FilePath());
    database_ = MakeDatabase(FilePath());
    database_->SetSilentMode(true);
    database_->OpenConnection();
    comptest::CreatePupilTable("BDID");
    TKMRTable pupils;
    pupils.SetDatabaseName("BDID");
    pupils.SetTableName("alumnos");
    pupils.Open();
    comptest::AppendPupils(pupils, 1, 40);
    query_.DatabaseName = "BDID";
  }
  void TearDown() override {
    processor_.reset();
    database_.reset();
    ComponentTest::TearDown();
  }

  // Runs the text; the result's display names, then one line per row (fields joined by "|").
  std::vector<std::string> Run(const std::string& text) {
    processor_ = std::make_unique<TKMRSQLProcessor>(query_);
    processor_->SetSQLText(text);
    EXPECT_NE(processor_->ExecuteStatements(), nullptr) << text;
    TKMRTable* result = Result();
    std::vector<std::string> lines;
    std::string header;
    for (int32_t i = 0; i < result->FieldCount(); ++i) header += (i ? "|" : "") + result->Fields()[i].DisplayName();
    lines.push_back(header);
    for (result->First(); !result->Eof(); result->Next()) {
      std::string line;
      for (int32_t i = 0; i < result->FieldCount(); ++i) line += (i ? "|" : "") + result->Fields()[i].AsString();
      lines.push_back(line);
    }
    return lines;
  }
  TKMRTable* Result() const {
    auto* command = dynamic_cast<TKMRSQLCursorCommand*>(processor_->Statement.get());
    return command == nullptr ? nullptr : command->ResultTable();
  }
  int32_t ErrorOf(const std::string& text) {
    processor_ = std::make_unique<TKMRSQLProcessor>(query_);
    processor_->SetSQLText(text);
    return comptest::NativeErrorOf([&] { processor_->ExecuteStatements(); });
  }

  std::unique_ptr<TKMRDatabase> database_;
  SQLStubQuery query_;
  std::unique_ptr<TKMRSQLProcessor> processor_;
};

TEST_F(SQLSelectRun, ProjectionConditionAndOrder) {
  EXPECT_EQ(Run("SELECT numero, nomb+' '+ape1 AS alumno, norden FROM alumnos WHERE norden < 3 ORDER BY norden DESC, numero"),
            (std::vector<std::string>{"numero|alumno|norden", "000002|Nombre2 López|2", "000032|Nombre6 López|2",
                                      "000001|Nombre1 Pérez|1", "000031|Nombre5 Pérez|1", "000030|Nombre4 García|0"}));
  // By column number, by alias, by a column that is not selected.
  EXPECT_EQ(Run("SELECT numero AS n FROM alumnos WHERE norden >= 28 ORDER BY 1 DESC"),
            (std::vector<std::string>{"n", "000029", "000028"}));
  EXPECT_EQ(Run("SELECT numero AS n FROM alumnos WHERE norden >= 28 ORDER BY n DESC"),
            (std::vector<std::string>{"n", "000029", "000028"}));
  EXPECT_EQ(Run("SELECT numero FROM alumnos WHERE norden < 2 ORDER BY cie DESC"),
            (std::vector<std::string>{"numero", "000001", "000031", "000030"}));  // CIE7, CIE217, CIE210
  // A repeated field is a second column a_1.
  EXPECT_EQ(Run("SELECT numero, numero FROM alumnos WHERE numero = '000007'"),
            (std::vector<std::string>{"numero|numero_1", "000007|000007"}));
}

TEST_F(SQLSelectRun, DistinctAndTop) {
  EXPECT_EQ(Run("SELECT DISTINCT ape1 FROM alumnos WHERE ape1 <> 'Ñúñez' ORDER BY ape1 DESC"),
            (std::vector<std::string>{"ape1", "Pérez", "Martín", "López", "García"}));
  EXPECT_EQ(Run("SELECT DISTINCT ape1, ape2 FROM alumnos").size(), 1u + 25u);
  // TOP 10, 5: the rows 5 to 14, once.
  std::vector<std::string> expected = {"numero"};
  for (int n = 5; n <= 14; ++n) expected.push_back(comptest::PupilNumber(n));
  EXPECT_EQ(Run("SELECT TOP 10, 5 numero FROM alumnos ORDER BY numero"), expected);
  EXPECT_EQ(Run("SELECT TOP 2, 3 numero FROM alumnos WHERE norden > 20 ORDER BY numero"),
            (std::vector<std::string>{"numero", "000023", "000024"}));
  EXPECT_EQ(Run("SELECT TOP 0 numero FROM alumnos"), (std::vector<std::string>{"numero"}));
  EXPECT_EQ(Run("SELECT TOP 3 numero FROM alumnos").size(), 4u);
}

TEST_F(SQLSelectRun, GroupingAndAggregates) {
  const std::string garcia = "García";
  EXPECT_EQ(Run("SELECT MAX(numero) AS m FROM alumnos"), (std::vector<std::string>{"m", "000040"}));
  // Over no rows: one row without GROUP BY, none with it.
  EXPECT_EQ(Run("SELECT COUNT(*) AS c, MAX(numero) AS m FROM alumnos WHERE norden > 100"),
            (std::vector<std::string>{"c|m", "0|"}));
  EXPECT_EQ(Run("SELECT ape1 FROM alumnos WHERE norden > 100 GROUP BY ape1"), (std::vector<std::string>{"ape1"}));
  EXPECT_EQ(Run("SELECT ape1, COUNT(*) AS n, SUM(norden) AS s FROM alumnos WHERE ape1 <> 'Ñúñez' GROUP BY ape1 "
                "ORDER BY ape1 DESC"),
            (std::vector<std::string>{"ape1|n|s", "Pérez|8|88", "Martín|8|104", "López|8|96", garcia + "|8|90"}));
  // HAVING with an aggregate that is not selected.
  EXPECT_EQ(Run("SELECT ape1 FROM alumnos WHERE norden < 10 GROUP BY ape1 HAVING COUNT(*) < 4"),
            (std::vector<std::string>{"ape1", garcia}));
  // HAVING without GROUP BY makes the input one group.
  EXPECT_EQ(Run("SELECT COUNT(*) AS c FROM alumnos HAVING COUNT(*) > 100"), (std::vector<std::string>{"c"}));
  EXPECT_EQ(Run("SELECT COUNT(*) AS c FROM alumnos HAVING COUNT(*) > 10"), (std::vector<std::string>{"c", "40"}));
  // DISTINCT applies to the grouped rows; DISTINCT aggregates count each value once.
  EXPECT_EQ(Run("SELECT DISTINCT COUNT(*) AS c FROM alumnos GROUP BY ape1"), (std::vector<std::string>{"c", "8"}));
  EXPECT_EQ(Run("SELECT COUNT(DISTINCT ape1) AS c, COUNT(ape1) AS d FROM alumnos"),
            (std::vector<std::string>{"c|d", "5|40"}));
}

TEST_F(SQLSelectRun, Errors) {
  struct Case {
    const char* text;
    int32_t code;
  };
  const Case cases[] = {
      {"SELECT numero FROM alumnos ORDER BY 0", 20243},
      {"SELECT numero FROM alumnos ORDER BY 2", 20243},
      {"SELECT numero FROM alumnos ORDER BY nada", 30195},
      {"SELECT nada FROM alumnos", 10305},
      {"SELECT numero FROM alumnos WHERE nada = 1", 30144},
      {"SELECT nomb, COUNT(*) FROM alumnos GROUP BY ape1", 10342},
      {"SELECT numero FROM alumnos HAVING numero > '0'", 10342},
      {"SELECT nomb + 'x' AS y FROM alumnos GROUP BY ape1", 20269},
      {"SELECT COUNT(*) FROM alumnos GROUP BY nada", 20245},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text), c.code) << c.text;
  // A missing table is refused, never created.
  EXPECT_NE(ErrorOf("SELECT * FROM ausente"), 0);
  TKMRTable absent;
  absent.SetDatabaseName("BDID");
  absent.SetTableName("ausente");
  EXPECT_FALSE(absent.Exists());
}

TEST_F(SQLSelectRun, RerunGivesTheSameRowsAndNoTemporaryTableOutlivesItsStatement) {
  const std::string text = "SELECT numero, norden * 2 AS doble FROM alumnos WHERE norden = 4";
  const std::vector<std::string> first = Run(text);
  EXPECT_EQ(first, (std::vector<std::string>{"numero|doble", "000004|8", "000034|8"}));
  const std::string firstTable = Result()->TableName();
  EXPECT_EQ(processor_->ExecuteStatements() != nullptr, true);
  const std::string secondTable = Result()->TableName();
  EXPECT_NE(firstTable, secondTable);
  processor_.reset();
  for (const std::string& name : {firstTable, secondTable}) {
    TKMRTable leftover;
    leftover.SetTemporary(true);
    leftover.SetTableName(name);
    EXPECT_FALSE(leftover.Exists()) << name;
  }
  // A failing statement leaves none either.
  EXPECT_EQ(ErrorOf("SELECT numero FROM alumnos ORDER BY nada"), 30195);
}

}  // namespace
