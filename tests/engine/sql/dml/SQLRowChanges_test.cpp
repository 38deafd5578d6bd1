// INSERT, UPDATE and DELETE and the transaction statements, run through the processor on a real
// encrypted file: rows affected and the rows left, the statement ends and widths that must be
// checked before any row changes, and statements that fail part way leaving the table as before.
#include <gtest/gtest.h>

#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/dml/KMRSQLUpdate.h"
#include "engine/storage/file/KMRRetry.h"
#include "tests/engine/sql/components/support/PupilTable.h"
#include "tests/engine/sql/support/SQLFileTest.h"

namespace {

class SQLRowChanges : public SQLFileTest {
 protected:
  void SetUp() override {
    SQLFileTest::SetUp();
    comptest::CreatePupilTable("BDID");
    TKMRTable pupils;
    pupils.SetDatabaseName("BDID");
    pupils.SetTableName("alumnos");
    pupils.Open();
    comptest::AppendPupils(pupils, 1, 10);
    Exec("CREATE TABLE notas (numero VARCHAR(6), nota INTEGER, clave VARCHAR(4))");
    Exec("INSERT INTO notas VALUES ('000002', 7, '9'), ('000002', 4, '10'), ('000003', 9, '11'), ('000099', 5, '2')");
  }
  std::vector<std::string> Marks() { return Rows("SELECT numero, nota, clave FROM notas ORDER BY nota"); }
};

using Lines = std::vector<std::string>;

TEST_F(SQLRowChanges, StatementsChangeTheRowsTheyName) {
  struct Case {
    const char* text;
    int64_t affected;
    Lines marks;  // notas by nota afterwards
  };
  const Case cases[] = {
      {"DELETE FROM notas WHERE nota < 6", 2, {"000002|7|9", "000003|9|11"}},
      {"DELETE FROM notas WHERE nota > 100", 0, {"000002|4|10", "000099|5|2", "000002|7|9", "000003|9|11"}},
      {"delete from notas", 4, {}},
      {"DELETE FROM notas n WHERE n.clave = '9'", 1, {"000002|4|10", "000099|5|2", "000003|9|11"}},
      // By name in the listed order; fewer values than fields fill the first fields.
      {"INSERT INTO notas (nota, numero) VALUES (1, '000005'), (2, '000006')",
       2,
       {"000005|1|", "000006|2|", "000002|4|10", "000099|5|2", "000002|7|9", "000003|9|11"}},
      {"INSERT INTO notas VALUES ('000007', 3)", 1, {"000007|3|", "000002|4|10", "000099|5|2", "000002|7|9", "000003|9|11"}},
      {"INSERT INTO notas VALUES (NULL, 1, 'x')", 1, {"|1|x", "000002|4|10", "000099|5|2", "000002|7|9", "000003|9|11"}},
      {"INSERT INTO notas SELECT numero, norden + 1, 'k' FROM alumnos WHERE norden < 3",
       2,
       {"000001|2|k", "000002|3|k", "000002|4|10", "000099|5|2", "000002|7|9", "000003|9|11"}},
      // The same table as source: the rows are read before the first goes in.
      {"INSERT INTO notas (SELECT numero, nota + 10, clave FROM notas WHERE nota > 6)",
       2,
       {"000002|4|10", "000099|5|2", "000002|7|9", "000003|9|11", "000002|17|9", "000003|19|11"}},
      {"UPDATE notas SET nota = nota + 10 WHERE numero = '000002'", 2, {"000099|5|2", "000003|9|11", "000002|14|10", "000002|17|9"}},
      {"UPDATE notas SET notas.clave = 'z', nota = 1 WHERE nota = 9", 1, {"000003|1|z", "000002|4|10", "000099|5|2", "000002|7|9"}},
      {"UPDATE notas SET nota = 0", 4, {"000002|0|10", "000002|0|9", "000003|0|11", "000099|0|2"}},
      // Every statement of a text counts.
      {"DELETE FROM notas WHERE nota = 7; DELETE FROM notas WHERE nota = 4; UPDATE notas SET nota = 6 WHERE nota = 5",
       3,
       {"000099|6|2", "000003|9|11"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Exec("DELETE FROM notas");
    Exec("INSERT INTO notas VALUES ('000002', 7, '9'), ('000002', 4, '10'), ('000003', 9, '11'), ('000099', 5, '2')");
    EXPECT_EQ(Exec(c.text), c.affected);
    Lines marks = Marks();
    if (std::string(c.text).rfind("UPDATE notas SET nota = 0", 0) == 0) std::sort(marks.begin(), marks.end());
    EXPECT_EQ(marks, c.marks);
  }
}

TEST_F(SQLRowChanges, AssignmentsReadTheRowAsItWas) {
  Exec("INSERT INTO notas VALUES ('000004', 8, '0004')");
  EXPECT_EQ(Exec("UPDATE notas SET numero = clave, clave = numero WHERE nota = 8"), 1);
  EXPECT_EQ(Rows("SELECT numero, clave FROM notas WHERE nota = 8"), (Lines{"0004|0000"}));
  // Every changed row is met once, though the change moves it past the rows still to come.
  EXPECT_EQ(Exec("UPDATE notas SET nota = nota + 10 WHERE nota > 0"), 5);
  EXPECT_EQ(Rows("SELECT SUM(nota) AS s FROM notas"), (Lines{"83"}));
  EXPECT_EQ(Exec("UPDATE notas SET nota = nota + 10 WHERE nota > 0 ORDER BY nota"), 5);
  EXPECT_EQ(Rows("SELECT SUM(nota) AS s FROM notas"), (Lines{"133"}));
}

TEST_F(SQLRowChanges, BadStatementsChangeNothing) {
  struct Case {
    const char* text;
    int32_t code;
  };
  const Case cases[] = {
      // A misspelt WHERE is not an alias that leaves the condition out.
      {"delete from notas whre nota = 7", 20260},
      {"DELETE FROM notas WHERE nota = 7 AMD clave = '9'", 20260},
      {"UPDATE notas SET nota = 1 WHERE nota = 7 AMD clave = '9'", 20260},
      {"INSERT INTO notas (numero, nota) VALUES ('1', 1) ('2', 2)", 20260},
      {"INSERT INTO notas VALUES ('1', 1) garbage", 20260},
      // Every row's width, not only the first's.
      {"INSERT INTO notas (numero, nota) VALUES ('1', 1), ('2', 2, '3')", 20259},
      {"INSERT INTO notas (numero, nota) VALUES ('1', 1), (3)", 20259},
      {"INSERT INTO notas VALUES ('1', 1, '2', 4)", 20259},
      {"INSERT INTO notas (numero) SELECT numero, nota FROM notas", 20259},
      {"INSERT INTO notas SELECT numero, nota, clave, nota FROM notas", 20259},
      // Grouped selections have no rows of the table to change.
      {"DELETE FROM notas WHERE nota > 1 GROUP BY nota", kSQLResultNotChangeableCode},
      {"UPDATE notas SET nota = 1 WHERE nota > 1 GROUP BY nota", kSQLResultNotChangeableCode},
      {"DELETE notas", 30254},
      {"INSERT INTO notas VALUES (1 2)", 30212},
      {"INSERT notas VALUES (1)", 30206},
      {"INSERT INTO notas (numero nota) VALUES (1, 2)", 30212},
      {"INSERT INTO notas (numero, 5) VALUES (1, 2)", 2156},
      {"INSERT INTO notas VALUES (1, )", 30357},
      {"UPDATE notas nota = 1", 30220},
      {"UPDATE notas x SET x.nota = 1", 30221},
      {"UPDATE notas SET nota = 1 clave = 2", 30222},
      {"UPDATE notas SET nota = 1,", 30223},
  };
  const Lines before = Marks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const int32_t code = ErrorOf(c.text);
    if (c.code == 30254)
      EXPECT_NE(code, 0);
    else
      EXPECT_EQ(code, c.code);
    EXPECT_EQ(Marks(), before);
  }
  // An unknown column is found before any row.
  EXPECT_NE(ErrorOf("INSERT INTO notas (numero, nope) VALUES ('1', 1), ('2', 2)"), 0);
  EXPECT_EQ(Marks(), before);
}

TEST_F(SQLRowChanges, FailingRowLeavesTheTableAsBefore) {
  // The pauses between an UPDATE's attempts are counted, not slept.
  int32_t pauses = 0;
  auto previous = SetStorageSleepHook([&](int32_t ms) { pauses += ms == TKMRSQLUpdate::kAttemptPauseMs ? 1 : 0; });
  const char* cases[] = {
      // The third row repeats a unique number.
      "INSERT INTO alumnos (numero, nomb) VALUES ('000100', 'a'), ('000101', 'b'), ('000003', 'c'), ('000102', 'd')",
      // The second row made, 000010, is a pupil's number.
      "INSERT INTO alumnos (numero, nomb) SELECT '0000' + clave, numero FROM notas",
      "UPDATE alumnos SET numero = '000001' WHERE norden > 3",
      "DELETE FROM notas; INSERT INTO alumnos (numero) VALUES ('000001')",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const Lines before = comptest::DumpDatabase("BDID");
    const std::string first = text;
    const bool deletesFirst = first.rfind("DELETE", 0) == 0;
    pauses = 0;
    EXPECT_NE(ErrorOf(text), 0);
    // An UPDATE is tried 15 times before it gives up.
    EXPECT_EQ(pauses, first.rfind("UPDATE", 0) == 0 ? TKMRSQLUpdate::kAttempts - 1 : 0);
    if (deletesFirst) {
      // The statement before the failing one keeps its effect; the failing one has none.
      EXPECT_TRUE(Marks().empty());
      EXPECT_EQ(Rows("SELECT COUNT(*) AS c FROM alumnos"), (Lines{"10"}));
    } else {
      // (Compared whole: a difference would print every BLOB byte.)
      EXPECT_TRUE(comptest::DumpDatabase("BDID") == before);
    }
  }
  SetStorageSleepHook(previous);
}

TEST_F(SQLRowChanges, FailingInsertKeepsTheAutoincCounter) {
  Exec("CREATE TABLE c (id AUTOINC, name VARCHAR(5), UNIQUE INDEX byname (name)); "
       "INSERT INTO c (name) VALUES ('a'), ('b')");
  EXPECT_NE(ErrorOf("INSERT INTO c (name) VALUES ('x'), ('y'), ('a')"), 0);
  Exec("INSERT INTO c (name) VALUES ('z')");
  EXPECT_EQ(Rows("SELECT id, name FROM c ORDER BY id"), (Lines{"1|a", "2|b", "3|z"}));
}

// Every row of the pupil table (a MEMO, a GRAPHIC, two indexes) deleted by one statement, inside
// a transaction or not: the rows affected, and the same pupils appended again leave the file as
// they left it the first time (their BLOB values, both index orders), with nothing of the
// deleted rows in the way of the unique numbers. A rollback brings every row back.
TEST_F(SQLRowChanges, DeletingEveryRowLeavesATableThatFillsAsBefore) {
  const Lines filled = comptest::DumpDatabase("BDID");
  const Lines orders = comptest::PupilIndexOrders("BDID");
  struct Case {
    const char* text;
    bool rolledBack;
  };
  const Case cases[] = {
      {"DELETE FROM alumnos", false},
      {"delete from alumnos a", false},
      {"START TRANSACTION; DELETE FROM alumnos; COMMIT", false},
      {"START TRANSACTION; DELETE FROM alumnos; ROLLBACK", true},
      {"START TRANSACTION; UPDATE alumnos SET nomb = 'x'; DELETE FROM alumnos; ROLLBACK", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Exec(c.text), std::string(c.text).find("UPDATE") != std::string::npos ? 20 : 10);
    if (!c.rolledBack) {
      EXPECT_EQ(Rows("SELECT COUNT(*) AS c FROM alumnos"), (Lines{"0"}));
      EXPECT_EQ(Exec("DELETE FROM alumnos"), 0);
      TKMRTable pupils;
      pupils.SetDatabaseName("BDID");
      pupils.SetTableName("alumnos");
      pupils.Open();
      comptest::AppendPupils(pupils, 1, 10);
      pupils.Close();
    }
    EXPECT_TRUE(comptest::DumpDatabase("BDID") == filled);
    EXPECT_EQ(comptest::PupilIndexOrders("BDID"), orders);
  }
}

// Deleting every row keeps the AUTOINC counter: the next row takes the number after the last one
// ever given.
TEST_F(SQLRowChanges, DeletingEveryRowKeepsTheAutoincCounter) {
  Exec("CREATE TABLE c (id AUTOINC, name VARCHAR(5), UNIQUE INDEX byname (name)); "
       "INSERT INTO c (name) VALUES ('a'), ('b')");
  for (const char* text : {"DELETE FROM c", "START TRANSACTION; DELETE FROM c; COMMIT",
                           "START TRANSACTION; INSERT INTO c (name) VALUES ('b'); DELETE FROM c; COMMIT"}) {
    SCOPED_TRACE(text);
    Exec(text);
    Exec("INSERT INTO c (name) VALUES ('a')");
  }
  EXPECT_EQ(Rows("SELECT id, name FROM c ORDER BY id"), (Lines{"6|a"}));
}

TEST_F(SQLRowChanges, TransactionStatements) {
  EXPECT_EQ(Exec("START TRANSACTION; INSERT INTO notas VALUES ('000001', 1); DELETE FROM notas WHERE nota = 9; ROLLBACK"), 2);
  EXPECT_EQ(Marks().size(), 4u);
  EXPECT_FALSE(database_->InTransaction());
  // A transaction outlives the text that started it.
  Exec("START TRANSACTION");
  EXPECT_TRUE(database_->InTransaction());
  EXPECT_NE(ErrorOf("START TRANSACTION"), 0);
  EXPECT_TRUE(database_->InTransaction());
  Exec("UPDATE notas SET nota = 1");
  Exec("COMMIT WORK");
  EXPECT_FALSE(database_->InTransaction());
  EXPECT_EQ(Rows("SELECT DISTINCT nota FROM notas"), (Lines{"1"}));
  Exec("START TRANSACTION; DELETE FROM notas; COMMIT FLUSH");
  EXPECT_TRUE(Marks().empty());

  struct Case {
    const char* text;
    int32_t code;
  };
  const Case cases[] = {{"START", 30459}, {"START WORK", 30460}};
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text), c.code) << c.text;
}

}  // namespace
