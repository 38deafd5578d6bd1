// The program's schema script, run by SQL on a new encrypted file: every table and index reads
// back as written after reopening, the pupil table's columns are the ones the register's
// persistent fields expect, and the program's own statements run on it.
#include <gtest/gtest.h>

#include "engine/sql/components/KMRAdvFieldDef.h"
#include "engine/sql/components/KMRAdvIndexDef.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRQuery.h"
#include "engine/sql/components/KMRSQLScript.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/values/variant/KMRFieldTypes.h"
#include "platform/data/Field.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/support/ProgramSchemaScript.h"

namespace {

// Builds the program's database from its schema script and checks what the engine then reports
// about it. SetUp leaves each test a freshly reopened connection on a new file; Open hands out a
// table to inspect, and Exec runs one statement and returns its row count. Queries and tables
// reach the connection only by its database name, so the string given to MakeDatabase and those
// given to SetDatabaseName must stay equal.
class ProgramSchema : public comptest::ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    CreateFile(FilePath());
    database_ = MakeDatabase(FilePath(), "secreto", "qvel16.kmr");
    database_->OpenConnection();
    RunSQLScript("qvel16.kmr", ProgramSchemaScript());
    // The reconnect makes the tests read definitions from the file instead of from whatever the
    // connection that ran the script still holds.
    database_->CloseConnection();
    database_->OpenConnection();
  }
  void TearDown() override {
    // Released before the base class tears down; left to the member's destructor, the component
    // would outlive TearDown, since GoogleTest destroys the fixture afterwards.
    database_.reset();
    ComponentTest::TearDown();
  }
  // A new query for each call, so no text or result carries over from one statement to the next.
  int32_t Exec(const std::string& text) {
    TKMRQuery query;
    query.SetDatabaseName("qvel16.kmr");
    query.SQL().SetText(text);
    query.ExecSQL();
    return query.RowsAffected();
  }
  // The caller owns the open table, and definitions reached through it are valid only while that
  // pointer lives.
  std::unique_ptr<TKMRTable> Open(const std::string& name) {
    auto table = std::make_unique<TKMRTable>();
    table->SetDatabaseName("qvel16.kmr");
    table->SetTableName(name);
    table->Open();
    return table;
  }

  std::unique_ptr<TKMRDatabase> database_;
};

TEST_F(ProgramSchema, EveryTableReadsBackAsWritten) {
  std::vector<std::string> names;
  database_->GetTableNames(names);
  // Equals the number of rows in the list below, so a table added to the script needs both
  // changed.
  EXPECT_EQ(names.size(), 11u);
  struct Table {
    const char* name;
    int32_t fields;
    const char* uniqueIndex;  // on numero, or on id
  };
  const Table tables[] = {{"alumnos", 11, "numero"},   {"centro", 7, nullptr},      {"Respuestas", 130, "numero"},
                          {"Puntuacion", 130, "numero"}, {"Respu3", 61, "numero"},   {"Puntu3", 61, "numero"},
                          {"Observa6", 2, "numero"},     {"Observacentro", 2, "id"}, {"Escudo", 2, nullptr},
                          {"usuarios", 1, nullptr},      {"Temporal", 23, nullptr}};
  for (const Table& t : tables) {
    SCOPED_TRACE(t.name);
    std::unique_ptr<TKMRTable> table = Open(t.name);
    EXPECT_EQ(table->AdvFieldDefs.Count(), t.fields);
    // For a table with nullptr here only the field count is checked.
    if (t.uniqueIndex == nullptr) continue;
    bool found = false;
    for (int32_t i = 0; i < table->AdvIndexDefs.Count(); ++i) {
      const TKMRAdvIndexDef& index = table->AdvIndexDefs[i];
      // The index carries the name of its one field, and bit 2 of Options marks it unique; other
      // option bits may be set too.
      if (index.Name == t.uniqueIndex && index.Fields == t.uniqueIndex && (index.Options & 2) != 0) found = true;
    }
    EXPECT_TRUE(found);
  }
  // Item fields by the naming rule, the tenth comprehension item included.
  std::unique_ptr<TKMRTable> answers = Open("Respuestas");
  for (const char* field : {"ct11", "ct84", "ma76", "lc3a", "lc55", "le28"}) EXPECT_NE(answers->FindField(field), nullptr) << field;
  std::unique_ptr<TKMRTable> third = Open("Respu3");
  for (const char* field : {"ma55", "cl28", "le35", "le48", "le55"}) EXPECT_NE(third->FindField(field), nullptr) << field;
  std::unique_ptr<TKMRTable> observations = Open("Observacentro");
  // Nothing in this test inserts, so both rows come from the script.
  EXPECT_EQ(observations->RecordCount(), 2);

  // Widths and keys: as wide as the forms' boxes and the longest answer or point ("0,5", "1,9");
  // a row's key never empty.
  struct Width {
    const char* table;
    const char* field;
    int32_t size;
    bool required;
  };
  // The width of alumno, 93, is exactly two surnames and a name of 30 characters joined by a space
  // and by a comma with a space: 30 + 1 + 30 + 2 + 30.
  const Width widths[] = {{"centro", "codigo", 8, false},   {"centro", "deno", 50, false},     {"centro", "loca", 40, false},
                          {"centro", "provi", 30, false},   {"centro", "domi", 60, false},     {"centro", "telefono", 9, false},
                          {"centro", "correo", 60, false},  {"Respuestas", "ct11", 4, false},  {"Puntuacion", "le28", 4, false},
                          {"Respu3", "le55", 4, false},     {"Puntu3", "cl28", 4, false},      {"Respuestas", "numero", 6, true},
                          {"Puntuacion", "numero", 6, true}, {"Respu3", "numero", 6, true},    {"Puntu3", "numero", 6, true},
                          {"Observa6", "numero", 6, true},  {"Observacentro", "id", 1, true}, {"Temporal", "alumno", 93, false}};
  for (const Width& w : widths) {
    SCOPED_TRACE(std::string(w.table) + "." + w.field);
    std::unique_ptr<TKMRTable> table = Open(w.table);
    // Points into the definitions of this turn's table, so it must not be kept past the loop body.
    const TKMRAdvFieldDef* def = nullptr;
    for (int32_t i = 0; i < table->AdvFieldDefs.Count(); ++i)
      if (table->AdvFieldDefs[i].Name == w.field) def = &table->AdvFieldDefs[i];
    // Fatal because def is dereferenced next; it ends the whole test, not just this row.
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Size, w.size);
    EXPECT_EQ(def->Required, w.required);
  }
  // The register's order: surnames and name, not unique; no other index on the pupils.
  std::unique_ptr<TKMRTable> pupils = Open("alumnos");
  // Fatal because the loop below indexes two entries; the one besides alux is the numero index
  // looked for above.
  ASSERT_EQ(pupils->AdvIndexDefs.Count(), 2);
  for (int32_t i = 0; i < 2; ++i)
    if (pupils->AdvIndexDefs[i].Name == "alux") {
      EXPECT_EQ(pupils->AdvIndexDefs[i].Fields, "ape1;ape2;nomb");
      // Comparing with zero, not testing the unique bit alone, also fails on any other option.
      EXPECT_EQ(pupils->AdvIndexDefs[i].Options, 0);
    }
}

TEST_F(ProgramSchema, TheRegisterOpensOnThePupilTable) {
  // The register's persistent fields: name, type and size, in order.
  struct Column {
    const char* name;
    db::TFieldType type;
    int32_t size;
  };
  const Column columns[] = {{"numero", db::ftString, 6}, {"ape1", db::ftString, 30},  {"ape2", db::ftString, 30},
                            {"nomb", db::ftString, 30},  {"cie", db::ftString, 16},   {"sexo", db::ftString, 1},
                            {"grupo", db::ftString, 1},  {"curso", db::ftString, 1},  {"codigo", db::ftString, 8},
                            {"medidas", db::ftString, 3}, {"norden", db::ftSmallint, 0}};
  TKMRTable pupils;
  pupils.SetDatabaseName("qvel16.kmr");
  pupils.SetTableName("alumnos");
  pupils.SetIndexName("alux");
  pupils.Open();
  // Fatal, so that a shorter field list is never indexed out of range.
  ASSERT_EQ(pupils.FieldCount(), 11);
  for (int32_t i = 0; i < 11; ++i) {
    SCOPED_TRACE(columns[i].name);
    EXPECT_EQ(pupils.Fields()[i].FieldName(), columns[i].name);
    EXPECT_EQ(pupils.Fields()[i].DataType(), columns[i].type);
    // A size of 0 in the list means not compared, which here applies to norden alone.
    if (columns[i].size != 0) {
      EXPECT_EQ(pupils.Fields()[i].Size(), columns[i].size);
    }
  }
  EXPECT_TRUE(pupils.AdvFieldDefs[0].Required);
  pupils.Close();

  // The program's statements on it: a class list with its computed name, and the report table's
  // clearing.
  Exec("INSERT INTO alumnos (numero, nomb, ape1, ape2, curso, grupo, norden, cie, sexo) VALUES "
       "('000001', 'Ana', 'Pérez', 'Gil', '6', 'A', 2, 'C1', 'M'), ('000002', 'Luis', 'Sanz', 'Rey', '6', 'A', 1, 'C2', 'H'), "
       "('000003', 'Eva', 'Mora', 'Paz', '3', 'A', 1, 'C3', 'M')");
  TKMRQuery q6;
  q6.SetDatabaseName("qvel16.kmr");
  // Luis has norden 1 and Ana 2, so the result reverses the insertion order; Eva, with curso 3, is
  // filtered out.
  q6.SQL().Add("SELECT cie,numero,norden,grupo,sexo,nomb+' '+ape1+' '+ape2 as alumno FROM alumnos where curso='6' order by norden");
  q6.Open();
  std::vector<std::string> names;
  for (q6.First(); !q6.Eof(); q6.Next()) names.push_back(q6.FieldByName("alumno").AsString());
  EXPECT_EQ(names, (std::vector<std::string>{"Luis Sanz Rey", "Ana Pérez Gil"}));
  q6.Close();
  Exec("INSERT INTO Temporal (orden, alumno) VALUES (1, 'a'), (2, 'b')");
  // The lower-case name finds Temporal, and a count of exactly 2 shows that the script left the
  // table without rows of its own.
  EXPECT_EQ(Exec("delete from temporal"), 2);
  // The coat of arms: a picture of our own in the one Escudo row.
  std::unique_ptr<TKMRTable> arms = Open("Escudo");
  arms->Append();
  arms->FieldByName("nudo").SetAsInteger(1);
  // The explicit length is needed because of the zero byte: built from the literal alone, the
  // string would end after "BM".
  const std::string picture("BM\x00\x01\x02\xff", 6);
  arms->FieldByName("brel").SetAsString(picture);
  arms->Post();
  arms->Close();
  // Reopening reads the picture back from the table and not from the edit just posted. The check
  // does not move the cursor, so it needs the new row to be the first.
  arms->Open();
  EXPECT_EQ(arms->FieldByName("brel").AsString(), picture);
}

TEST_F(ProgramSchema, DeletingAPupilDeletesItsRowsByNumber) {
  // No pupil is inserted in alumnos, so these rows go in without a matching one there.
  for (const char* table : {"Respuestas", "Puntuacion", "Observa6", "Respu3", "Puntu3"})
    Exec(std::string("INSERT INTO ") + table + " (numero) VALUES ('000001'), ('000002')");
  // The register's deletes, one statement at a time on one scratch query, the number between
  // double quotes.
  TKMRQuery scratch;
  scratch.SetDatabaseName("qvel16.kmr");
  for (const char* text : {"delete from respuestas where numero=", "delete from puntuacion where numero=",
                           "delete from observa6 where numero=", "delete from respu3 where numero=",
                           "delete from puntu3 where numero="}) {
    scratch.Close();
    // Add appends to the text already there, so without clearing, the second delete would be
    // tacked on to the first.
    scratch.SQL().Clear();
    // The text becomes numero="000001", which the engine takes as a text constant and not as a
    // column name.
    scratch.SQL().Add(std::string(text) + "\"000001\"");
    scratch.ExecSQL();
    // Each table holds two rows, so 1 shows that the condition picked a single number.
    EXPECT_EQ(scratch.RowsAffected(), 1) << text;
    scratch.SQL().Clear();
  }
  for (const char* table : {"Respuestas", "Puntuacion", "Observa6", "Respu3", "Puntu3"}) {
    std::unique_ptr<TKMRTable> rows = Open(table);
    // Fatal, because the next line reads the current row without checking that there is one.
    ASSERT_EQ(rows->RecordCount(), 1) << table;
    EXPECT_EQ(rows->FieldByName("numero").AsString(), "000002") << table;
  }
}

}  // namespace
