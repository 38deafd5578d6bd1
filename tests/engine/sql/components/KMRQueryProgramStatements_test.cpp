// The program's own SQL texts through the query component the way the program runs them (close,
// clear, add the lines, parameters by name as text, ExecSQL or Open, read, close, clear), on a
// file made by the program's schema script and seeded with a few pupils. Row changes are run on
// SQLite as well (the same seed and statements, rewritten by ToSQLite): both report the same
// rows affected and hold the same rows after each; the SELECT statements give the rows the
// program reads.
#include <gtest/gtest.h>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRQuery.h"
#include "platform/data/Field.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/support/ProgramSchemaScript.h"
#include "tests/engine/sql/support/SQLiteMirror.h"

namespace {

// Each table with the columns the seed fills; the dumps read these, ordered by them (a memo
// column, which no ORDER BY takes, comes last and is left out of the order).
const std::vector<std::pair<std::string, std::string>> kTables = {
    {"alumnos", "numero, ape1, ape2, nomb, cie, sexo, grupo, curso, medidas, norden"},
    {"centro", "codigo, deno, loca, provi"},
    {"respuestas", "numero, cie, ct11, ma11, lc11, le11"},
    {"puntuacion", "numero, cie, ct11"},
    {"observa6", "numero, observa"},  // observa: MEMO
    {"respu3", "numero, cie"},
    {"puntu3", "numero, cie"},
    {"temporal", "orden, alumno, cie, curso, grupo, numero"},
};

const char* const kSeed[] = {
    "insert into alumnos (numero, ape1, ape2, nomb, cie, sexo, grupo, curso, medidas, norden) values "
    "(\"000001\", \"Garcia\", \"Lopez\", \"Ana\", \"C1\", \"M\", \"A\", \"6\", \"X\", 2), "
    "(\"000002\", \"Perez\", \"Ruiz\", \"Luis\", \"C2\", \"H\", \"A\", \"6\", \"RE\", 1), "
    "(\"000003\", \"Lopez\", \"Gil\", \"Eva\", \"C3\", \"M\", \"B\", \"6\", \"X\", 3), "
    "(\"000004\", \"Martin\", \"Sanz\", \"Juan\", \"C4\", \"H\", \"A\", \"3\", \"X\", 1), "
    "(\"000005\", \"Ruiz\", \"Diaz\", \"Pablo\", \"C5\", \"H\", \"A\", \"3\", \"ACS\", 2), "
    "(\"000006\", \"Gomez\", \"Vega\", \"Sara\", \"\", \"M\", \"\", \"6\", \"X\", 5)",
    "insert into centro (codigo, deno, loca, provi) values (\"28000001\", \"CEIP Uno\", \"Villa\", \"Prov\")",
    "insert into respuestas (numero, cie, ct11, ma11, lc11, le11) values (\"000001\", \"C1\", \"A\", \"B\", \"\", \"C\"), "
    "(\"000002\", \"C2\", \"A\", \"B\", \"C\", \"D\"), (\"000003\", \"C3\", \"\", \"B\", \"C\", \"D\")",
    "insert into puntuacion (numero, cie, ct11) values (\"000001\", \"C1\", \"1\"), (\"000002\", \"C2\", \"0,5\"), "
    "(\"000003\", \"C3\", \"1\")",
    "insert into observa6 (numero, observa) values (\"000001\", \"Lee con soltura; \"\"repasa\"\" las tablas.\"), "
    "(\"000002\", \"Observacion larga Observacion larga Observacion larga Observacion larga Observacion larga Observacion larga Observacion larga Observacion larga Observacion larga Observacion larga Observacion larga Observacion larga Observacion larga Observacion larga Observacion larga Observacion larga Observacion larga Observacion larga Observacion larga Observacion larga fin\")",
    "insert into respu3 (numero, cie) values (\"000004\", \"C4\"), (\"000005\", \"C5\")",
    "insert into puntu3 (numero, cie) values (\"000004\", \"C4\"), (\"000005\", \"C5\")",
    "insert into temporal (orden, alumno, cie, curso, grupo, numero) values (1, \"Perez Ruiz, Luis\", \"C2\", \"6\", "
    "\"A\", \"000002\"), (2, \"Garcia Lopez, Ana\", \"C1\", \"6\", \"A\", \"000001\"), (1, \"Martin Sanz, Juan\", "
    "\"C4\", \"3\", \"A\", \"000004\")",
};

class KMRQueryProgramStatements : public comptest::ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    CreateFile(FilePath());
    database_ = MakeDatabase(FilePath(), "secreto", "qvel16.kmr");
    database_->SetSilentMode(true);
    database_->OpenConnection();
    scratch_ = std::make_unique<TKMRQuery>();
    scratch_->SetDatabaseName("qvel16.kmr");
    scratch_->SQL().SetText(ProgramSchemaScript());
    scratch_->ExecSQL();
    for (const auto& [table, columns] : kTables) Theirs("CREATE TABLE " + table + " (" + columns + ")");
    for (const char* text : kSeed) {
      EXPECT_EQ(Exec({text}), Theirs(ToSQLite(text))) << text;
    }
  }
  void TearDown() override {
    scratch_.reset();
    database_.reset();
    ComponentTest::TearDown();
  }

  // The scratch-query protocol with ExecSQL; the rows affected.
  int32_t Exec(const std::vector<std::string>& lines) {
    scratch_->Close();
    scratch_->SQL().Clear();
    for (const std::string& line : lines) scratch_->SQL().Add(line);
    scratch_->ExecSQL();
    const int32_t rows = scratch_->RowsAffected();
    scratch_->SQL().Clear();
    return rows;
  }
  // The scratch-query protocol with Open: the parameters set by name as text, the rows read with
  // first, next and the end test, fields joined by "|".
  std::vector<std::string> Rows(const std::vector<std::string>& lines,
                                const std::vector<std::pair<std::string, std::string>>& params = {}) {
    scratch_->Close();
    scratch_->SQL().Clear();
    for (const std::string& line : lines) scratch_->SQL().Add(line);
    for (const auto& [name, value] : params) scratch_->ParamByName(name).SetAsString(value);
    scratch_->Open();
    std::vector<std::string> rows;
    for (scratch_->First(); !scratch_->Eof(); scratch_->Next()) {
      std::string row;
      for (int32_t i = 0; i < scratch_->FieldCount(); ++i) row += (i ? "|" : "") + scratch_->Fields()[i].AsString();
      rows.push_back(row);
    }
    EXPECT_EQ(scratch_->RecordCount(), static_cast<int32_t>(rows.size()));
    scratch_->Close();
    scratch_->SQL().Clear();
    return rows;
  }
  int64_t Theirs(const std::string& text) { return lite_.Exec(text); }
  // A SELECT's rows in SQLite, joined as Rows joins ours (NULL as the empty text).
  std::vector<std::string> TheirRows(const std::string& select) {
    std::vector<std::string> rows;
    for (const SQLRow& row : lite_.Rows(select)) {
      std::string joined;
      for (size_t i = 0; i < row.size(); ++i) joined += (i ? "|" : "") + (row[i] == "null" ? "" : row[i].substr(2));
      rows.push_back(joined);
    }
    return rows;
  }
  // Every seeded table holds the same rows in both.
  void ExpectSameTables(const std::string& after) {
    for (const auto& [table, columns] : kTables) {
      const std::string order = table == "observa6" ? "numero" : columns;
      const std::string select = "select " + columns + " from " + table + " order by " + order;
      EXPECT_EQ(Rows({select}), TheirRows(select)) << table << " after " << after;
    }
  }

  std::unique_ptr<TKMRDatabase> database_;
  std::unique_ptr<TKMRQuery> scratch_;
  SQLiteMirror lite_;
};

// The register's deletes of a sixth-year and of a third-year pupil, each number between double
// quotes, one statement at a time; then the reports' emptying of Temporal.
TEST_F(KMRQueryProgramStatements, TheDeletesAgreeWithSQLite) {
  ExpectSameTables("the seed");
  struct Case {
    std::string text;
    int32_t rows;
  };
  const Case cases[] = {
      {"delete from respuestas where numero=\"000002\"", 1},
      {"delete from puntuacion where numero=\"000002\"", 1},
      {"delete from observa6 where numero=\"000002\"", 1},
      {"delete from respu3 where numero=\"000004\"", 1},
      {"delete from puntu3 where numero=\"000004\"", 1},
      {"delete from respuestas where numero=\"000002\"", 0},
      {"delete from temporal", 3},
      {"delete from temporal", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Exec({c.text}), c.rows) << c.text;
    EXPECT_EQ(Theirs(ToSQLite(c.text)), c.rows) << c.text;
    ExpectSameTables(c.text);
  }
  EXPECT_EQ(Rows({"select numero from puntuacion"}), (std::vector<std::string>{"000001", "000003"}));
}

TEST_F(KMRQueryProgramStatements, TheSelectsGiveTheRowsTheProgramReads) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, std::string>> params;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      // The class lists and the school record.
      {{"SELECT cie,numero,norden,grupo FROM alumnos where curso='3' order by norden"}, {},
       {"C4|000004|1|A", "C5|000005|2|A"}},
      {{"SELECT cie,numero,norden,grupo,sexo,nomb+' '+ape1+' '+ape2 as alumno FROM alumnos where curso='6' order by "
        "norden"},
       {},
       {"C2|000002|1|A|H|Luis Perez Ruiz", "C1|000001|2|A|M|Ana Garcia Lopez", "C3|000003|3|B|M|Eva Lopez Gil",
        "|000006|5||M|Sara Gomez Vega"}},
      {{"select codigo,deno from centro"}, {}, {"28000001|CEIP Uno"}},
      // Next number, groups of a course, the school code.
      {{"select max(numero) as numero from alumnos"}, {}, {"000006"}},
      {{"SELECT MAX(NUMERO) as zelto FROM ALUMNOS"}, {}, {"000006"}},
      {{"select distinct grupo from alumnos where curso=\"6\" and grupo is not null and grupo<>\"\" order by grupo"},
       {},
       {"A", "B"}},
      {{"select distinct grupo from alumnos where grupo is not null and grupo<>\"\" and curso=\"3\" order by grupo"},
       {},
       {"A"}},
      {{"select codigo from centro where codigo is not null and codigo<>\"\""}, {}, {"28000001"}},
      // Group lists: the groups, then each group's pupils.
      {{"Select distinct curso, grupo from alumnos where curso<>\"\" and curso is not null and grupo<>\"\" and grupo "
        "is not null and curso=\"6\" order by curso,grupo"},
       {},
       {"6|A", "6|B"}},
      {{"SELECT ape1+\" \"+ape2+\", \"+nomb as alumno,cie,curso,grupo,numero,norden FROM alumnos where curso=:pcurso "
        "and grupo=:pgrupo order by curso,grupo,norden"},
       {{"pcurso", "6"}, {"pgrupo", "A"}},
       {"Perez Ruiz, Luis|C2|6|A|000002|1", "Garcia Lopez, Ana|C1|6|A|000001|2"}},
      {{"select * from temporal order by curso,grupo,orden"}, {}, {}},
      // The pupil report and the group record sheet.
      {{"select deno,loca,provi from centro"}, {}, {"CEIP Uno|Villa|Prov"}},
      {{"select numero from observa6 where numero=\"000001\""}, {}, {"000001"}},
      {{"select numero,ape1+\" \"+ape2+\", \"+nomb as alumno, cie,sexo,grupo,medidas from alumnos where",
        " ape1 is not null and ape1<>\"\" and cie is not null and cie<>\"\" and curso=:pcurso and grupo=:pgrupo order by "
        "alumno"},
       {{"pcurso", "6"}, {"pgrupo", "A"}},
       {"000001|Garcia Lopez, Ana|C1|M|A|X", "000002|Perez Ruiz, Luis|C2|H|A|RE"}},
      {{"select numero, cie, ct11 from puntuacion where numero=:pnumero and cie=:pcie"},
       {{"pnumero", "000003"}, {"pcie", "C3"}},
       {"000003|C3|1"}},
      {{"select sexo,medidas,numero,cie,curso,grupo from alumnos a where cie is not null and cie<>\"\" and "
        "curso=:pcurso and grupo=:pgrupo"},
       {{"pcurso", "6"}, {"pgrupo", "B"}},
       {"M|X|000003|C3|6|B"}},
      {{"select cie,ct11,ma11,lc11,le11 from respuestas p where cie=:pcie and (ct11 is null or ct11=\"\" or ma11 is "
        "null or ma11=\"\" or lc11 is null or lc11=\"\" or le11 is null or le11=\"\")"},
       {{"pcie", "C1"}},
       {"C1|A|B||C"}},
      {{"select cie,ct11,ma11,lc11,le11 from respuestas p where cie=:pcie and (ct11 is null or ct11=\"\" or ma11 is "
        "null or ma11=\"\" or lc11 is null or lc11=\"\" or le11 is null or le11=\"\")"},
       {{"pcie", "C2"}},
       {}},
      {{"select a.numero,a.cie,a.medidas,a.grupo,x.ct11 from alumnos a, puntuacion x where a.curso=\"6\" and "
        "a.numero=x.numero and a.cie=x.cie order by a.numero"},
       {},
       {"000001|C1|X|A|1", "000002|C2|RE|A|0,5", "000003|C3|X|B|1"}},
  };
  Exec({"delete from temporal"});
  for (const Case& c : cases) {
    std::vector<std::string> expected = c.rows;
    EXPECT_EQ(Rows(c.lines, c.params), expected) << c.lines[0];
  }
  // Every column of the pupil's marks: the seeded ones, every other item empty.
  const std::vector<std::string> marks = Rows({"select * from puntuacion where numero=:pnumero"}, {{"pnumero", "000002"}});
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].rfind("000002|C2|0,5|", 0), 0u);
  EXPECT_EQ(marks[0].find_first_not_of('|', 14), std::string::npos);
}

}  // namespace
