// The program's own SELECT statements, with their parameters, over a small file shaped like the
// program's: rows in the order the program relies on, column names and display names.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/processor/KMRSQLCursorCommand.h"
#include "engine/sql/processor/KMRSQLProcessor.h"
#include "platform/data/Field.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/support/SQLStubQuery.h"

namespace {

// Runs SELECT texts over a newly filled file and compares each result as text lines, the column
// names first and the values separated by bars. SetUp makes the file, opens the connection and
// creates three tables through Fill. Run then executes a text with a new processor over query_,
// whose parameters the tests set beforehand and change between runs. The last processor stays in
// processor_ with its result until the next Run or TearDown, which releases it ahead of the
// database.
class SQLProgramQueries : public comptest::ComponentTest {
 protected:
  // The order matters: the file must exist before a database is made on it, and the connection is
  // opened before Fill creates tables through it.
  void SetUp() override {
    ComponentTest::SetUp();
    CreateFile(FilePath());
    database_ = MakeDatabase(FilePath());
    database_->SetSilentMode(true);
    database_->OpenConnection();
    // The same database name that Fill gives its tables, so the statements find them.
    query_.DatabaseName = "BDID";
    // Within group 6A the order by norden is the reverse of the order by numero: 000002 has 1 and
    // 000001 has 2. A result that ignored the ORDER BY would therefore show. Pupil 000006 has no
    // cie and no grupo, which the filters on those fields must drop.
    Fill("alumnos", {{"numero", 6}, {"cie", 16}, {"ape1", 30}, {"ape2", 30}, {"nomb", 30}, {"sexo", 1}, {"curso", 1},
                     {"grupo", 1}, {"medidas", 3}, {"norden", 0}},
         {{"000001", "C1", "Garcia", "Lopez", "Ana", "M", "6", "A", "X", "2"},
          {"000002", "C2", "Perez", "Ruiz", "Luis", "H", "6", "A", "RE", "1"},
          {"000003", "C3", "Lopez", "Gil", "Eva", "M", "6", "B", "X", "3"},
          {"000004", "C4", "Martin", "Sanz", "Juan", "H", "3", "A", "X", "1"},
          {"000005", "C5", "Ruiz", "Diaz", "Pablo", "H", "3", "A", "ACS", "2"},
          {"000006", "", "Gomez", "Vega", "Sara", "M", "6", "", "X", "5"},
          {"000007", "C7", "Sanz", "Mora", "Teo", "H", "6", "B", "X", "4"}});
    // A single row, so joining this table without a condition gives one line for each pupil and
    // multiplies nothing.
    Fill("centro", {{"codigo", 8}, {"deno", 40}, {"loca", 40}, {"provi", 20}},
         {{"28000001", "CEIP Uno", "Villa", "Prov"}});
    // Number 000003 has cie CX here but C3 in alumnos, so a join on both fields loses it. Number
    // 000004 matches on both but is in course 3. Only 000001 and 000002 remain for course 6.
    Fill("puntuacion", {{"numero", 6}, {"cie", 16}, {"ct11", 4}},
         {{"000001", "C1", "1"}, {"000002", "C2", "0,5"}, {"000003", "CX", "1"}, {"000004", "C4", "0"}});
  }
  // The processor still holds the last result after Run returns, so it goes first, while the
  // database it was read from exists. The base class cleans up last.
  void TearDown() override {
    processor_.reset();
    database_.reset();
    ComponentTest::TearDown();
  }

  struct Column {
    const char* name;
    int size;  // 0: SMALLINT
  };
  // Values are matched to columns by position, so each row needs an entry for every column.
  // Numbers are also given as text and converted by the field.
  void Fill(const std::string& name, const std::vector<Column>& columns, const std::vector<std::vector<std::string>>& rows) {
    TKMRTable t;
    t.SetDatabaseName("BDID");
    t.SetTableName(name);
    for (const Column& c : columns)
      t.FieldDefs().Add(c.name, c.size == 0 ? db::ftSmallint : db::ftString, c.size);
    t.CreateTable();
    t.Open();
    for (const auto& row : rows) {
      t.Append();
      // An empty string leaves its field unset, so the column holds null and not an empty text.
      for (size_t i = 0; i < columns.size(); ++i)
        if (!row[i].empty()) t.FieldByName(columns[i].name).SetAsString(row[i]);
      t.Post();
    }
  }

  // Returns the header line followed by one line per row. Parameters are taken from query_ as they
  // stand at the call, so a test can change a value and run again. The new processor is
  // constructed before the assignment destroys the previous one.
  std::vector<std::string> Run(const std::string& text) {
    processor_ = std::make_unique<TKMRSQLProcessor>(query_);
    processor_->SetSQLText(text);
    EXPECT_NE(processor_->ExecuteStatements(), nullptr) << text;
    std::vector<std::string> lines = ResultLines(*processor_);
    // The result table is reached through the cursor command, so a text given to this method must
    // be a statement that yields rows.
    auto* command = dynamic_cast<TKMRSQLCursorCommand*>(processor_->Statement.get());
    // The header is not a record: the five pupils of course 6 make six lines and a record count of
    // 5.
    EXPECT_EQ(command->ResultTable()->RecordCount(), static_cast<int32_t>(lines.size()) - 1) << text;
    return lines;
  }

  std::unique_ptr<TKMRDatabase> database_;
  // Values set here remain for later runs of the same test; each test gets its own fixture and
  // begins without parameters.
  SQLStubQuery query_;
  std::unique_ptr<TKMRSQLProcessor> processor_;
};

// Besides rows and order, this fixes how columns are named: an expression takes its alias, and a
// name that occurs again gets a suffix, so a.numero with x.* gives numero and numero_1. Texts in
// double quotes act as string values, and table and field names match in either case.
TEST_F(SQLProgramQueries, RowsNamesAndOrder) {
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"SELECT cie,numero,norden,grupo,sexo,nomb+' '+ape1+' '+ape2 as alumno FROM alumnos where curso='6' order by norden",
       {"cie|numero|norden|grupo|sexo|alumno", "C2|000002|1|A|H|Luis Perez Ruiz", "C1|000001|2|A|M|Ana Garcia Lopez",
        "C3|000003|3|B|M|Eva Lopez Gil", "C7|000007|4|B|H|Teo Sanz Mora", "|000006|5||M|Sara Gomez Vega"}},
      {"SELECT cie,numero,norden,grupo FROM alumnos where curso='3' order by norden",
       {"cie|numero|norden|grupo", "C4|000004|1|A", "C5|000005|2|A"}},
      {"select max(numero) as numero from alumnos", {"numero", "000007"}},
      {"SELECT MAX(NUMERO) as zelto FROM ALUMNOS", {"zelto", "000007"}},
      {"select distinct grupo from alumnos where curso=\"6\" and grupo<>\"\" and grupo is not null order by grupo",
       {"grupo", "A", "B"}},
      {"Select distinct curso, grupo from alumnos where curso<>\"\" and curso is not null and grupo<>\"\" and grupo is "
       "not null order by curso,grupo",
       {"curso|grupo", "3|A", "6|A", "6|B"}},
      {"Select distinct curso, grupo from alumnos where curso<>\"\" and curso is not null and grupo<>\"\" and grupo is "
       "not null and curso=\"3\" order by curso,grupo",
       {"curso|grupo", "3|A"}},
      {"select a.numero,a.cie,a.medidas,a.grupo,x.* from alumnos a, puntuacion x where a.curso=\"6\" and "
       "a.numero=x.numero and a.cie=x.cie order by a.numero",
       {"numero|cie|medidas|grupo|numero_1|cie_1|ct11", "000001|C1|X|A|000001|C1|1", "000002|C2|RE|A|000002|C2|0,5"}},
      {"select codigo from centro where codigo is not null and codigo<>\"\"", {"codigo", "28000001"}},
      {"select codigo,deno,loca,provi from centro", {"codigo|deno|loca|provi", "28000001|CEIP Uno|Villa|Prov"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows = c.rows;
    EXPECT_EQ(Run(c.text), rows) << c.text;
  }
}

TEST_F(SQLProgramQueries, WithParameters) {
  // The order of adding sets the index used below: item 0 is pcurso and item 1 is pgrupo.
  query_.AddParam("pcurso", "6");
  query_.AddParam("pgrupo", "A");
  EXPECT_EQ(Run("SELECT ape1+\" \"+ape2+\", \"+nomb as alumno,cie,curso,grupo,numero,norden FROM alumnos where "
                "curso=:pcurso and grupo=:pgrupo order by curso,grupo,norden"),
            (std::vector<std::string>{"alumno|cie|curso|grupo|numero|norden", "Perez Ruiz, Luis|C2|6|A|000002|1",
                                      "Garcia Lopez, Ana|C1|6|A|000001|2"}));
  // Only the group changes; the course is still 6, so the next run lists group 6B.
  query_.Params.Items(1).SetAsString("B");
  // The order is by the alias of a computed column: "Lopez Gil, Eva" comes before "Sanz Mora,
  // Teo".
  EXPECT_EQ(Run("select numero,ape1+\" \"+ape2+\", \"+nomb as alumno, cie,sexo,grupo,medidas from alumnos where\n"
                " ape1 is not null and ape1<>\"\" and cie is not null and cie<>\"\" and curso=:pcurso and "
                "grupo=:pgrupo order by alumno"),
            (std::vector<std::string>{"numero|alumno|cie|sexo|grupo|medidas", "000003|Lopez Gil, Eva|C3|M|B|X",
                                      "000007|Sanz Mora, Teo|C7|H|B|X"}));
  query_.Params.Items(0).SetAsString("3");
  query_.Params.Items(1).SetAsString("A");
  // There is no ORDER BY here, so the expected lines follow the order in which the table's rows
  // are read, 000004 before 000005.
  EXPECT_EQ(Run("select sexo,medidas,numero,cie,curso,grupo from alumnos a where cie is not null and cie<>\"\" and "
                "curso=:pcurso and grupo=:pgrupo"),
            (std::vector<std::string>{"sexo|medidas|numero|cie|curso|grupo", "H|X|000004|C4|3|A", "H|ACS|000005|C5|3|A"}));
}

// The two tables have no join condition, so every pupil kept by the filter is paired with the one
// school row. Pupil 000006 has no group and drops out.
TEST_F(SQLProgramQueries, SchoolCodeWithEveryPupilOfAGroup) {
  std::vector<std::string> rows =
      Run("SELECT c.codigo,a.cie,a.grupo,a.curso,a.numero,a.norden FROM alumnos a, centro c where a.curso<>\"\" and "
          "a.curso is not null and a.grupo<>\"\" and a.grupo is not null order by curso,grupo");
  // Six pupils and the header. This check must stop the test, because the sorts below use fixed
  // positions that need all seven lines.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], "codigo|cie|grupo|curso|numero|norden");
  // Ordered by course and group; within a group the order is not fixed by the statement.
  std::sort(rows.begin() + 1, rows.begin() + 3);
  std::sort(rows.begin() + 3, rows.begin() + 5);
  std::sort(rows.begin() + 5, rows.end());
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 1, rows.end()),
            (std::vector<std::string>{"28000001|C4|A|3|000004|1", "28000001|C5|A|3|000005|2",
                                      "28000001|C1|A|6|000001|2", "28000001|C2|A|6|000002|1",
                                      "28000001|C3|B|6|000003|3", "28000001|C7|B|6|000007|4"}));
}

// The statements that join a pupil's names, for pupils of group 6C without a first name (000008)
// or a second surname (000009): a whole name that begins with a missing name is empty, and a
// missing later name adds nothing.
TEST_F(SQLProgramQueries, WholeNamesOfPupilsWithAMissingName) {
  {
    // The table lives in a block of its own, so it is gone before the statements run.
    TKMRTable t;
    t.SetDatabaseName("BDID");
    t.SetTableName("alumnos");
    t.Open();
    // A null pointer stands for a missing name.
    const struct {
      const char *numero, *ape1, *ape2, *nomb;
      int norden;
    } pupils[] = {{"000008", "Ruiz", "Soto", nullptr, 1}, {"000009", "Vidal", nullptr, "Rosa", 2}};
    for (const auto& p : pupils) {
      t.Append();
      // Fields with a null pointer are skipped and stay null, and sexo is not set at all, so it
      // shows as empty below. The first entry is written as std::pair because the element type of
      // the list is deduced from it; the plain braces after it convert to that type.
      for (const auto& [field, value] : {std::pair{"numero", p.numero}, {"cie", "C"}, {"ape1", p.ape1},
                                         {"ape2", p.ape2}, {"nomb", p.nomb}, {"curso", "6"}, {"grupo", "C"}})
        if (value != nullptr) t.FieldByName(field).SetAsString(value);
      t.FieldByName("norden").SetAsInteger(p.norden);
      t.Post();
    }
  }
  query_.AddParam("pcurso", "6");
  query_.AddParam("pgrupo", "C");
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  };
  // With nomb first, 000008 has an empty alumno although both surnames exist, and 000009 gives
  // "Rosa Vidal " with the space that precedes the missing surname. With ape1 first, the
  // separators also stay: "Ruiz Soto, " without a first name and "Vidal , Rosa" without a second
  // surname. The first statement uses literals; the other two read the parameters.
  const Case cases[] = {
      // The sixth-year class list.
      {"SELECT cie,numero,norden,grupo,sexo,nomb+' '+ape1+' '+ape2 as alumno FROM alumnos where curso='6' and "
       "grupo='C' order by norden",
       {"cie|numero|norden|grupo|sexo|alumno", "C|000008|1|C||", "C|000009|2|C||Rosa Vidal "}},
      // The group lists.
      {"SELECT ape1+\" \"+ape2+\", \"+nomb as alumno,cie,curso,grupo,numero,norden FROM alumnos where "
       "curso=:pcurso and grupo=:pgrupo order by curso,grupo,norden",
       {"alumno|cie|curso|grupo|numero|norden", "Ruiz Soto, |C|6|C|000008|1", "Vidal , Rosa|C|6|C|000009|2"}},
      // The record sheet of a group.
      {"select numero,ape1+\" \"+ape2+\", \"+nomb as alumno, cie,sexo,grupo,medidas from alumnos where\n"
       " ape1 is not null and ape1<>\"\" and cie is not null and cie<>\"\" and curso=:pcurso and "
       "grupo=:pgrupo order by alumno",
       {"numero|alumno|cie|sexo|grupo|medidas", "000008|Ruiz Soto, |C||C|", "000009|Vidal , Rosa|C||C|"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.rows) << c.text;
}

}  // namespace
