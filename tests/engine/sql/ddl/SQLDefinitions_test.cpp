// Table and index definition statements through the processor on a real encrypted file: what a
// statement defines reads back from the table after reopening, parse errors with their
// positions, and the refusals and wrapping of errors.
#include <gtest/gtest.h>

#include "engine/sql/components/KMRAdvFieldDef.h"
#include "engine/sql/components/KMRAdvIndexDef.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/values/variant/KMRFieldTypes.h"
#include "platform/data/Field.h"
#include "tests/engine/sql/support/SQLFileTest.h"
#include "tests/engine/sql/support/SQLStubQuery.h"

namespace {

// Runs definition statements and checks their effect on the file, not on the component that ran
// them. Tests use Exec for statements that must work and ErrorOf for those that must fail, which
// gives the error code (0 for none) and, on request, the message. Reopened reconnects and opens a
// new table component, so field and index definitions come from storage; Exists asks for a table
// without opening it. Because Reopened closes the shared connection, tests let go of an earlier
// table, or finish a transaction, before calling it.
class SQLDefinitions : public SQLFileTest {
 protected:
  // The table opened afresh from the file, its definitions read.
  std::unique_ptr<TKMRTable> Reopened(const std::string& name) {
    // Closing first drops what the connection knows of the table, so the definitions read below
    // are those stored in the file.
    database_->CloseConnection();
    database_->OpenConnection();
    auto table = std::make_unique<TKMRTable>();
    table->SetDatabaseName("BDID");
    table->SetTableName(name);
    table->Open();
    return table;
  }
  bool Exists(const std::string& name) {
    TKMRTable table;
    table.SetDatabaseName("BDID");
    table.SetTableName(name);
    return table.Exists();
  }
  // Returns a pointer into the table's own definitions, valid only while that table lives, or
  // nullptr when no name matches exactly.
  static const TKMRAdvIndexDef* FindIndex(TKMRTable& table, const std::string& name) {
    for (int32_t i = 0; i < table.AdvIndexDefs.Count(); ++i)
      if (table.AdvIndexDefs[i].Name == name) return &table.AdvIndexDefs[i];
    return nullptr;
  }

};

TEST_F(SQLDefinitions, CreateTableReadsBackAsWritten) {
  // One statement with a spread of column forms: plain and parametrised AUTOINC, defaults, a
  // range, a double quote inside a text constant, and three kinds of index clause, two of them
  // without a name.
  Exec("CREATE TABLE t (id AUTOINC, name VARCHAR(30) NOT NULL DEFAULT 'x', code CHAR(4), "
       "n AUTOINC(SMALLINT, INCREMENT 5, INITIALVALUE 100), notes MEMO, photo GRAPHIC, "
       "quote VARCHAR(10) DEFAULT 'a\"b', low INTEGER MINVALUE -5 MAXVALUE 50, born DATE, "
       "PRIMARY KEY (id), INDEX (code, name DESC), UNIQUE INDEX byname (name NOCASE))");
  std::unique_ptr<TKMRTable> t = Reopened("t");
  struct Column {
    const char* name;
    TKMRAdvancedFieldType type;
    int32_t size;
    bool required;
  };
  // A size of 0 means not compared. The primary key column id reads back as not required: only a
  // written NOT NULL sets the flag here, as on name.
  const Column columns[] = {{"id", aftAutoInc, 0, false},       {"name", aftString, 30, true},
                            {"code", aftChar, 4, false},        {"n", aftAutoIncSmallInt, 0, false},
                            {"notes", aftMemo, 0, false},       {"photo", aftGraphic, 0, false},
                            {"quote", aftString, 10, false},    {"low", aftInteger, 0, false},
                            {"born", aftDate, 0, false}};
  // Fatal, since the loop and the checks after it index the definitions by position.
  ASSERT_EQ(t->AdvFieldDefs.Count(), 9);
  for (int32_t i = 0; i < 9; ++i) {
    const TKMRAdvFieldDef& def = t->AdvFieldDefs[i];
    SCOPED_TRACE(columns[i].name);
    EXPECT_EQ(def.Name, columns[i].name);
    EXPECT_EQ(def.AdvancedType, columns[i].type);
    if (columns[i].size != 0) {
      EXPECT_EQ(def.Size, columns[i].size);
    }
    EXPECT_EQ(def.Required, columns[i].required);
  }
  // Position 3 is n, whose type came from SMALLINT and whose step and start come from INCREMENT 5
  // and INITIALVALUE 100.
  EXPECT_EQ(t->AdvFieldDefs[3].AutoincIncrement, 5);
  EXPECT_EQ(t->AdvFieldDefs[3].AutoincInitialValue, 100);
  // An index written without a name gets one built from its fields: C_PK$id for the primary key,
  // and i$code$name for INDEX (code, name DESC), where DESC leaves no trace in the name.
  ASSERT_NE(FindIndex(*t, "C_PK$id"), nullptr);
  ASSERT_NE(FindIndex(*t, "i$code$name"), nullptr);
  ASSERT_NE(FindIndex(*t, "byname"), nullptr);
  EXPECT_NE(FindIndex(*t, "byname")->Options & 2, 0);

  // The defaults and the range apply to rows.
  t->Close();
  // MINVALUE is inclusive, so -5 goes in. The row gives no name, and the NOT NULL on that field is
  // met by its default.
  Exec("INSERT INTO t (code, low) VALUES ('A', -5)");
  EXPECT_NE(ErrorOf("INSERT INTO t (code, low) VALUES ('B', -6)"), 0);
  t->Open();
  t->First();
  EXPECT_EQ(t->FieldByName("name").AsString(), "x");
  // The double quote within the single-quoted default comes back as an ordinary character.
  EXPECT_EQ(t->FieldByName("quote").AsString(), "a\"b");
  // The refused insert must leave no row behind.
  EXPECT_EQ(t->RecordCount(), 1);
}

TEST_F(SQLDefinitions, CreateDropAndIndexes) {
  Exec("CREATE TABLE t (a INTEGER, b VARCHAR(10))");
  std::string message;
  EXPECT_EQ(ErrorOf("CREATE TABLE t (a INTEGER)", &message), 30247);
  // The table exists, so nothing changes: the insert that follows gives two values for a and b,
  // which would not fit a table with only c.
  Exec("CREATE TABLE IF NOT EXISTS t (c INTEGER)");
  Exec("INSERT INTO t VALUES (1, 'Uno'), (2, 'dos')");
  // The index is built over rows already present; DESC and NOCASE read back as lists of field
  // names, DescFields and CaseInsFields.
  Exec("CREATE UNIQUE INDEX ix ON t (b DESC NOCASE)");
  {
    // The inner block ends this table's life before the next statements change t.
    std::unique_ptr<TKMRTable> t = Reopened("t");
    const TKMRAdvIndexDef* ix = FindIndex(*t, "ix");
    ASSERT_NE(ix, nullptr);
    EXPECT_NE(ix->Options & 2, 0);
    EXPECT_EQ(ix->DescFields, "b");
    EXPECT_EQ(ix->CaseInsFields, "b");
  }
  // With NOCASE, 'UNO' equals the stored 'Uno', so the unique index refuses it.
  EXPECT_NE(ErrorOf("INSERT INTO t VALUES (3, 'UNO')"), 0);
  // An index is dropped by its table and name together; the bare name is an error.
  EXPECT_EQ(ErrorOf("DROP INDEX ix"), 30498);
  Exec("DROP INDEX t.ix");
  EXPECT_EQ(FindIndex(*Reopened("t"), "ix"), nullptr);
  Exec("TRUNCATE TABLE t");
  EXPECT_EQ(Reopened("t")->RecordCount(), 0);
  Exec("DROP TABLE t");
  EXPECT_FALSE(Exists("t"));
  // Dropping a table that is already gone is accepted even without IF EXISTS.
  Exec("DROP TABLE t");
  Exec("DROP TABLE IF EXISTS t");
}

TEST_F(SQLDefinitions, AlterKeepsTheDataOfKeptFields) {
  // Both statements go in as one text, separated by a semicolon.
  Exec("CREATE TABLE t (a INTEGER, b VARCHAR(10), c INTEGER, d INTEGER); "
       "INSERT INTO t VALUES (1, 'uno', 10, 100), (2, 'dos', 20, 200)");
  // Gives the table as one line of text for each row, read after reconnecting. The row (1, 'uno',
  // 10, 100) becomes "1|uno|10|100", so lost fields, changed order and altered values all show in
  // one comparison.
  auto rows = [&] {
    std::vector<std::string> lines;
    std::unique_ptr<TKMRTable> t = Reopened("t");
    for (t->First(); !t->Eof(); t->Next()) {
      std::string line;
      for (int32_t i = 0; i < t->FieldCount(); ++i) line += (i ? "|" : "") + t->Fields()[i].AsString();
      lines.push_back(line);
    }
    return lines;
  };
  // The rows there get the new field's default.
  Exec("ALTER TABLE t ADD (e VARCHAR(5) DEFAULT 'x', INDEX (b))");
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|uno|10|100|x", "2|dos|20|200|x"}));
  EXPECT_NE(FindIndex(*Reopened("t"), "i$b"), nullptr);
  std::string message;
  // ALTER TABLE failures share the outer code 30265; the cause, here 30351 for a field that
  // already exists, is found only in the message text.
  EXPECT_EQ(ErrorOf("ALTER TABLE t ADD (c INTEGER)", &message), 30265);
  EXPECT_NE(message.find("30351"), std::string::npos) << message;
  Exec("ALTER TABLE t ADD (IF NOT EXISTS c VARCHAR(3))");
  // Position 2 is c, still an INTEGER: with IF NOT EXISTS the new definition is ignored, not
  // applied to the old field.
  EXPECT_EQ(Reopened("t")->AdvFieldDefs[2].AdvancedType, aftInteger);
  Exec("ALTER TABLE t DROP COLUMN e");
  // The bracketed form drops several fields at once, without the word COLUMN.
  Exec("ALTER TABLE t DROP (c, d)");
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|uno", "2|dos"}));
  // A word other than COLUMN after DROP is no column to drop.
  for (const char* text : {"ALTER TABLE t DROP a", "ALTER TABLE t DROP CONSTRAINT a", "ALTER TABLE t DROP INDEX a"})
    EXPECT_EQ(ErrorOf(text), 30246) << text;
  // The refused statements must have changed nothing, so a is still there.
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|uno", "2|dos"}));
  // Text that does not convert: the table stays as it was.
  EXPECT_EQ(ErrorOf("ALTER TABLE t MODIFY (b INTEGER)", &message), 30265);
  // 30347 is the inner error, raised because 'uno' cannot become an integer.
  EXPECT_NE(message.find("30347"), std::string::npos) << message;
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|uno", "2|dos"}));
  EXPECT_EQ(ErrorOf("ALTER TABLE t MODIFY (z INTEGER)", &message), 30265);
  // Both rows hold a text in b, so NOT NULL can be added while the field is widened.
  Exec("ALTER TABLE t MODIFY (b VARCHAR(20) NOT NULL)");
  EXPECT_EQ(Reopened("t")->AdvFieldDefs[1].Size, 20);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|uno", "2|dos"}));
  Exec("ALTER TABLE t RENAME COLUMN b TO nombre");
  EXPECT_NE(Reopened("t")->FindField("nombre"), nullptr);
  Exec("RENAME TABLE t TO u");
  EXPECT_FALSE(Exists("t"));
  // The second way of writing a table rename; the first is RENAME TABLE just above.
  Exec("ALTER TABLE u RENAME TO v");
  EXPECT_TRUE(Exists("v"));
}

TEST_F(SQLDefinitions, TransactionsRefuseDefinitionChangesButNotTruncate) {
  Exec("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2)");
  Exec("START TRANSACTION");
  std::string message;
  // The outer code tells which statement failed, 30248 for CREATE and 30265 for ALTER, while the
  // reason is in the message: 20182 and 20181.
  EXPECT_EQ(ErrorOf("CREATE TABLE u (a INTEGER)", &message), 30248);
  EXPECT_NE(message.find("Error creating table: '"), std::string::npos) << message;
  EXPECT_NE(message.find("20182"), std::string::npos) << message;
  EXPECT_EQ(ErrorOf("DROP TABLE t"), 30250);
  EXPECT_EQ(ErrorOf("ALTER TABLE t ADD (b INTEGER)", &message), 30265);
  EXPECT_NE(message.find("20181"), std::string::npos) << message;
  // The word TABLE may be left out. Unlike the refused statements, emptying the table takes part
  // in the transaction.
  Exec("TRUNCATE t");
  Exec("ROLLBACK");
  EXPECT_FALSE(Exists("u"));
  // Two rows again shows that the rollback undid the truncation. Reopened closes the connection,
  // so it has to come after the transaction has ended.
  EXPECT_EQ(Reopened("t")->RecordCount(), 2);
}

// No table is created first: the statements fail while being parsed, so even ALTER and DROP on t
// report the syntax error and not an absent table.
TEST_F(SQLDefinitions, ParseErrorsName) {
  struct Case {
    const char* text;
    int32_t code;
    const char* message;
  };
  // Columns count from 1 and name the start of the token found: in the first case the comma after
  // CHAR is the 23rd character. When the text ends too early, as with START alone, the position is
  // that of the last word. The same wording can carry two codes, 30267 for UNIQUE x and 30268 for
  // UNIQUE KEY, so the code is checked as well as the text.
  const Case cases[] = {
      {"CREATE TABLE t (a CHAR, b INTEGER)", 30233, "'(' symbol expected, but ',' found at line 1, column 23"},
      {"CREATE TABLE t (a NUMBERS)", 30232, "Unknown field type 'NUMBERS' at line 1, column 19"},
      {"CREATE TABLE t (a INTEGER) extra", 30246, "Unexpected token 'extra' found at line 1, column 28"},
      {"CREATE TABLE t (a INTEGER NOT 5)", 30237, "'NULL' expected (for NOT NULL), but '5' found at line 1, column 31"},
      {"CREATE TABLE t (a INTEGER NOT DEFAULT)", 2011,
       "'NULL' expected (for NOT NULL), but 'DEFAULT' found at line 1, column 31"},
      {"CREATE TABLE t (a AUTOINC(FLOAT))", 30295, "Unsupported Autoinc DataType (FLOAT) found at line 1, column 27"},
      {"CREATE TABLE t (a AUTOINC(INCREMENT x))", 30292, "Integer expected, but 'x' found at line 1, column 37"},
      {"CREATE TABLE t (a INTEGER MINVALUE 'x')", 30292, "Integer expected, but 'x' found at line 1, column 36"},
      {"CREATE TABLE t (a VARCHAR(x))", 30235, "Decimal constant expected, but 'x' found at line 1, column 27"},
      // A name after the table's is its alias (read and ignored).
      {"CREATE TABLE t a INTEGER", 30226, "Token '(' expected, but 'INTEGER' found at line 1, column 18"},
      {"CREATE TABLE t (a INTEGER, UNIQUE x (a))", 30267,
       "'INDEX' keyword expected, but 'x' found at line 1, column 35"},
      {"CREATE TABLE t (a INTEGER, UNIQUE KEY (a))", 30268,
       "'INDEX' keyword expected, but 'KEY' found at line 1, column 35"},
      {"CREATE TABLE IF t (a INTEGER)", 30486, "Token 'NOT' expected, but 't' found at line 1, column 17"},
      {"CREATE TABLE IF NOT t (a INTEGER)", 30487, "Token 'EXISTS' expected, but 't' found at line 1, column 21"},
      {"ALTER TABLE t ADD (IF a INTEGER)", 30488, "Token 'NOT' expected, but 'a' found at line 1, column 23"},
      {"DROP TABLE t u v", 30246, "Unexpected token 'v' found at line 1, column 16"},
      {"TRUNCATE t u v", 30246, "Unexpected token 'v' found at line 1, column 14"},
      {"DROP TABLE IF t", 30485, "Token 'EXISTS' expected, but 't' found at line 1, column 15"},
      {"CREATE INDEX ix t (a)", 30270, "'ON' keyword expected, but 't' found at line 1, column 17"},
      {"CREATE INDEX ix TABLE t (a)", 30271, "'ON' keyword expected, but 'TABLE' found at line 1, column 17"},
      {"CREATE INDEX ix ON t a b", 30273, "'(' symbol expected, but 'b' found at line 1, column 24"},
      {"CREATE INDEX ix ON t (a DESC b)", 30276, "')' or ',' symbol expected, but 'b' found at line 1, column 30"},
      {"CREATE INDEX ix ON t (a) b", 30246, "Unexpected token 'b' found at line 1, column 26"},
      {"ALTER TABLE t SELECT a", 30252, "ADD, DROP or MODIFY keyword expected, but 'SELECT' found at line 1, column 15"},
      {"ALTER TABLE t x y", 30253, "ADD, DROP or MODIFY keyword expected, but 'y' found at line 1, column 17"},
      {"ALTER TABLE t RENAME a b", 30352, "Token 'TO' expected, but 'b' found at line 1, column 24"},
      {"RENAME TABLE t u v", 30355, "Token 'TO' expected, but 'v' found at line 1, column 18"},
      {"RENAME t TO u v", 30246, "Unexpected token 'v' found at line 1, column 15"},
      {"START", 30459, "Unexpected end of SQL command found at line 1, column 1"},
      {"START WORK", 30460, "Token 'TRANSACTION' expected, but 'WORK' found at line 1, column 7"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that a case which raises nothing cannot pass on the message of
    // the one before.
    std::string message;
    EXPECT_EQ(ErrorOf(c.text, &message), c.code) << c.text;
    // SQLMessage puts the wording and the code together as the engine reports them, and the whole
    // message must match, not a part of it.
    EXPECT_EQ(message, SQLMessage(c.message, c.code)) << c.text;
  }
}

}  // namespace
