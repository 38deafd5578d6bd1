// SELECT over one table of a real encrypted file, run through the processor: rows in order,
// column names, computed columns, WHERE, DISTINCT, ORDER BY forms, TOP n, m, reruns, and no
// temporary table left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRSession.h"
#include "engine/sql/components/KMRSessionList.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/processor/KMRSQLCursorCommand.h"
#include "engine/sql/processor/KMRSQLProcessor.h"
#include "platform/data/Field.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/components/support/PupilTable.h"
#include "tests/engine/sql/support/SQLFileTest.h"
#include "tests/engine/sql/support/SQLStubQuery.h"

namespace {

class SQLSelectRun : public SQLFileTest {
 protected:
  void SetUp() override {
    SQLFileTest::SetUp();
    CreatePupils(40);
    CreateMarks();
  }

  // notas: marks of some pupils (one without a pupil, two for pupil 2, one without a number) and
  // a text key against the pupils' SMALLINT norden.
  void CreateMarks() {
    TKMRTable marks;
    marks.SetDatabaseName("BDID");
    marks.SetTableName("notas");
    marks.FieldDefs().Add("numero", db::ftString, 6);
    marks.FieldDefs().Add("nota", db::ftInteger);
    marks.FieldDefs().Add("clave", db::ftString, 4);
    marks.CreateTable();
    marks.Open();
    struct Mark {
      const char* numero;
      int nota;
      const char* clave;
    };
    const Mark rows[] = {{"000002", 7, "9"}, {"000002", 4, "10"}, {"000003", 9, "11"},
                         {"000099", 5, "2"},  {nullptr, 6, nullptr}};
    for (const Mark& m : rows) {
      marks.Append();
      if (m.numero != nullptr) marks.FieldByName("numero").SetAsString(m.numero);
      marks.FieldByName("nota").SetAsInteger(m.nota);
      if (m.clave != nullptr) marks.FieldByName("clave").SetAsString(m.clave);
      marks.Post();
    }
  }

  struct Shape {
    std::vector<std::string> lines;
    std::vector<std::string> fields;  // name:type:size
  };
  // The rows and fields of a statement's result, its one temporary table gone once it is freed.
  Shape ShapeOf(const std::string& text) {
    Shape shape;
    shape.lines = Run(text);
    TKMRTable* result = Result();
    if (result == nullptr) {
      ADD_FAILURE() << text;
      return shape;
    }
    for (int32_t i = 0; i < result->FieldCount(); ++i) {
      const db::TField& field = result->Fields()[i];
      std::string name = field.FieldName();
      // A generated name ends in a unique part of its own each time.
      if (const size_t brace = name.find('{'); brace != std::string::npos) name.resize(brace);
      shape.fields.push_back(name + ":" + std::to_string(static_cast<int>(field.DataType())) + ":" +
                             std::to_string(field.Size()));
    }
    for (std::string& line : shape.lines)
      for (size_t brace; (brace = line.find('{')) != std::string::npos;)
        line.erase(brace, line.find('}', brace) + 1 - brace);
    EXPECT_EQ(TemporaryTables().size(), 1u) << text;
    processor_.reset();
    EXPECT_EQ(TemporaryTables(), std::vector<std::string>{}) << text;
    return shape;
  }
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

// Conjuncts after one an index takes (the index on names, the unique one on numbers) are
// computed only on the rows it admits: a text that is no number is never cast, nor negated.
TEST_F(SQLSelectRun, ConjunctsAfterAnIndexedOneSeeOnlyTheRowsItAdmits) {
  const struct {
    const char* text;
    std::vector<std::string> rows;
  } cases[] = {
      {"SELECT * FROM alumnos WHERE ape1 = 'zzz' AND CAST(nomb AS INTEGER) > 5", {}},
      {"SELECT * FROM alumnos WHERE numero > '999990' AND CAST(nomb AS INTEGER) > 5", {}},
      {"SELECT * FROM alumnos WHERE ape1 = 'zzz' AND -ape2 = 1", {}},
      {"SELECT numero FROM alumnos WHERE ape1 = 'López' AND norden = 7 AND CAST(numero AS INTEGER) = 7",
       {"000007"}},
  };
  for (const auto& c : cases) {
    // Twice: a statement's plan must not change the next one's.
    for (int run = 0; run < 2; ++run) EXPECT_EQ(Rows(c.text), c.rows) << c.text;
  }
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
  // An extreme read from an index before one that must be read from every row: the rows are read
  // in the table's own order, once.
  EXPECT_EQ(Run("SELECT MIN(numero) AS a, MAX(norden) AS b FROM alumnos"),
            (std::vector<std::string>{"a|b", "000001|29"}));
  // An aggregate named as a field of the table shows the aggregate, not the field of the row the
  // table stands on (the last, 000040 with norden 10).
  EXPECT_EQ(Run("SELECT MAX(norden) AS norden, COUNT(*) AS numero FROM alumnos"),
            (std::vector<std::string>{"norden|numero", "29|40"}));
  // ORDER BY such an alias orders by the aggregate, not by the field of the grouped rows.
  EXPECT_EQ(Run("SELECT ape1, SUM(norden) AS norden FROM alumnos WHERE ape1 <> 'Ñúñez' GROUP BY ape1 "
                "ORDER BY norden"),
            (std::vector<std::string>{"ape1|norden", "Pérez|88", garcia + "|90", "López|96", "Martín|104"}));
  // Over no rows: one row without GROUP BY, none with it.
  EXPECT_EQ(Run("SELECT COUNT(*) AS c, MAX(numero) AS m FROM alumnos WHERE norden > 100"),
            (std::vector<std::string>{"c|m", "0|"}));
  EXPECT_EQ(Run("SELECT ape1 FROM alumnos WHERE norden > 100 GROUP BY ape1"), (std::vector<std::string>{"ape1"}));
  EXPECT_EQ(Run("SELECT ape1, COUNT(*) AS n, SUM(norden) AS s FROM alumnos WHERE ape1 <> 'Ñúñez' GROUP BY ape1 "
                "ORDER BY ape1 DESC"),
            (std::vector<std::string>{"ape1|n|s", "Pérez|8|88", "Martín|8|104", "López|8|96", garcia + "|8|90"}));
  // NULL grouping values form one group.
  EXPECT_EQ(Run("SELECT numero, COUNT(*) AS c, SUM(nota) AS s FROM notas GROUP BY numero ORDER BY numero"),
            (std::vector<std::string>{"numero|c|s", "|1|6", "000002|2|11", "000003|1|9", "000099|1|5"}));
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

// A grouping read by nothing but the statement is shown from its own table; the same grouping
// under an ordering that keeps its rows where they are goes through a projection. Both show the
// same columns (names, generated names up to their unique part, types and sizes) and rows, NULL
// for an aggregate over no value, and leave one temporary table while open, none after.
TEST_F(SQLSelectRun, GroupingShownAsItsOwnTableMatchesTheProjectedOne) {
  const struct {
    const char* select;
    const char* ordering;  // orders the rows as they come
  } cases[] = {
      {"SELECT MAX(numero) AS numero FROM alumnos", "1"},
      {"SELECT MIN(numero), MAX(norden) FROM alumnos", "1"},
      {"SELECT MAX(numero) AS m, COUNT(*) AS c FROM alumnos WHERE norden > 100", "1"},
      {"SELECT MAX(clave) AS clave, MIN(numero) AS n, SUM(nota) FROM notas", "1"},
      {"SELECT COUNT(*) FROM notas WHERE numero IS NULL", "1"},
      {"SELECT ape1, COUNT(*) AS n, SUM(norden) AS s FROM alumnos GROUP BY ape1", "ape1"},
      {"SELECT numero, COUNT(*) AS c, AVG(nota) FROM notas GROUP BY numero", "numero"},
      {"SELECT norden, MAX(ape1) AS ape1 FROM alumnos WHERE norden < 5 GROUP BY norden", "norden"},
      {"SELECT COUNT(*) AS c FROM alumnos GROUP BY ape2", "ape2"},
      {"SELECT ape1, ape1, norden * 0 + 1 AS uno, COUNT(*) FROM alumnos GROUP BY ape1, norden", "ape1, norden"},
      {"SELECT a.ape1, COUNT(n.nota) AS c FROM alumnos a LEFT JOIN notas n ON a.numero = n.numero GROUP BY a.ape1",
       "a.ape1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.select);
    const Shape own = ShapeOf(c.select);
    const Shape projected = ShapeOf(std::string(c.select) + " ORDER BY " + c.ordering);
    EXPECT_EQ(own.lines, projected.lines);
    EXPECT_EQ(own.fields, projected.fields);
    EXPECT_GT(own.lines.size(), 1u);
  }
  // The one row over no values holds NULLs; the names stay the aliases.
  EXPECT_EQ(Run("SELECT MAX(numero) AS numero, MIN(nota) AS nota FROM notas WHERE nota > 100"),
            (std::vector<std::string>{"numero|nota", "|"}));
}

TEST_F(SQLSelectRun, Joins) {
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"SELECT a.numero, n.nota FROM alumnos a, notas n WHERE a.numero = n.numero ORDER BY a.numero, n.nota",
       {"numero|nota", "000002|4", "000002|7", "000003|9"}},
      {"SELECT a.numero, n.nota FROM alumnos a JOIN notas n ON n.numero = a.numero WHERE a.norden < 3 "
       "ORDER BY n.nota",
       {"numero|nota", "000002|4", "000002|7"}},
      // The left join keeps every left row; the non-key part of ON only decides the matches.
      {"SELECT a.numero, n.nota FROM alumnos a LEFT JOIN notas n ON a.numero = n.numero AND n.nota > 5 "
       "WHERE a.norden < 4 AND a.norden > 0 ORDER BY a.numero",
       {"numero|nota", "000001|", "000002|7", "000003|9", "000031|", "000032|", "000033|"}},
      {"SELECT n.numero, a.nomb FROM alumnos a RIGHT JOIN notas n ON a.numero = n.numero ORDER BY n.nota",
       {"numero|nomb", "000002|Nombre2", "000099|", "|", "000002|Nombre2", "000003|Nombre3"}},
      {"SELECT COUNT(*) AS c FROM alumnos a FULL JOIN notas n ON a.numero = n.numero", {"c", "43"}},
      // Without ORDER BY the join's own order: the left rows in key order, each key's right rows in
      // their table's order; right rows no left row pairs with (another key, a NULL one) take no
      // place among them.
      {"SELECT a.numero, n.nota FROM alumnos a, notas n WHERE a.numero = n.numero",
       {"numero|nota", "000002|7", "000002|4", "000003|9"}},
      {"SELECT a.numero, n.nota FROM alumnos a LEFT JOIN notas n ON a.numero = n.numero "
       "WHERE a.norden < 4 AND a.norden > 0",
       {"numero|nota", "000001|", "000002|7", "000002|4", "000003|9", "000031|", "000032|", "000033|"}},
      {"SELECT a.numero, n.clave FROM alumnos a JOIN notas n ON a.norden = n.clave WHERE a.norden < 10",
       {"numero|clave", "000002|2", "000032|2", "000009|9", "000039|9"}},
      {"SELECT numero, nota FROM alumnos JOIN notas USING (numero) ORDER BY nota", {"numero|nota", "000002|4", "000002|7", "000003|9"}},
      {"SELECT COUNT(*) AS c FROM alumnos NATURAL JOIN notas", {"c", "3"}},
      {"SELECT COUNT(*) AS c FROM alumnos, notas", {"c", "200"}},
      // An integer key against a text key pairs as the comparison does.
      {"SELECT a.numero, n.clave FROM alumnos a JOIN notas n ON a.norden = n.clave ORDER BY a.numero",
       {"numero|clave", "000002|2", "000009|9", "000010|10", "000011|11", "000032|2", "000039|9", "000040|10"}},
      {"SELECT d.numero FROM (SELECT numero, norden FROM alumnos WHERE norden = 4) d ORDER BY 1 DESC",
       {"numero", "000034", "000004"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows = c.rows;
    EXPECT_EQ(Run(c.text), rows) << c.text;
  }
}

TEST_F(SQLSelectRun, SetOperations) {
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"SELECT numero FROM notas UNION SELECT numero FROM alumnos WHERE norden < 3 ORDER BY 1",
       {"numero", "", "000001", "000002", "000003", "000030", "000031", "000032", "000099"}},
      {"SELECT COUNT(*) AS c FROM (SELECT numero FROM notas UNION ALL SELECT numero FROM alumnos WHERE norden < 3) u",
       {"c", "10"}},
      // INTERSECT and EXCEPT keep the first input's duplicates.
      {"SELECT numero FROM notas INTERSECT SELECT numero FROM alumnos WHERE norden < 3", {"numero", "000002", "000002"}},
      {"SELECT numero FROM notas EXCEPT SELECT numero FROM alumnos ORDER BY numero DESC", {"numero", "000099", ""}},
      {"SELECT numero FROM notas MINUS SELECT numero FROM alumnos WHERE norden > 100", {"numero", "", "000002", "000002", "000003", "000099"}},
      // An empty first input loses nothing of the second.
      {"SELECT numero FROM alumnos WHERE norden > 100 UNION SELECT numero FROM notas WHERE nota > 6",
       {"numero", "000002", "000003"}},
      {"SELECT nota, numero FROM notas WHERE nota = 9 UNION CORRESPONDING SELECT numero FROM alumnos WHERE norden = 1 "
       "ORDER BY numero",
       {"numero", "000001", "000003", "000031"}},
      {"SELECT numero AS x FROM notas WHERE nota = 9 UNION SELECT numero FROM alumnos WHERE norden = 1 ORDER BY x DESC",
       {"x", "000031", "000003", "000001"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows = c.rows;
    EXPECT_EQ(Run(c.text), rows) << c.text;
  }
}

TEST_F(SQLSelectRun, Subqueries) {
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"SELECT numero FROM alumnos WHERE numero IN (SELECT numero FROM notas) ORDER BY numero",
       {"numero", "000002", "000003"}},
      {"SELECT a.numero FROM alumnos a WHERE EXISTS (SELECT * FROM notas n WHERE n.numero = a.numero AND n.nota > 6) "
       "ORDER BY 1",
       {"numero", "000002", "000003"}},
      {"SELECT numero FROM alumnos WHERE norden = (SELECT MAX(nota) FROM notas) ORDER BY numero",
       {"numero", "000009", "000039"}},
      // A correlated subquery in the select list reads the outer row.
      {"SELECT a.numero, (SELECT COUNT(*) FROM notas n WHERE n.numero = a.numero) AS c FROM alumnos a "
       "WHERE a.norden < 3 ORDER BY 1",
       {"numero|c", "000001|0", "000002|2", "000030|0", "000031|0", "000032|0"}},
      {"SELECT numero FROM alumnos WHERE norden > ALL (SELECT nota FROM notas) AND norden < 12 ORDER BY 1",
       {"numero", "000010", "000011", "000040"}},
      // ANY over no row is false.
      {"SELECT numero FROM alumnos WHERE norden = ANY (SELECT nota FROM notas WHERE nota > 100)", {"numero"}},
      // Groupings read by the statement around them, in a condition and as a derived table.
      {"SELECT numero FROM alumnos WHERE numero IN (SELECT MAX(numero) FROM notas GROUP BY nota) ORDER BY numero",
       {"numero", "000002", "000003"}},
      {"SELECT d.n, d.m FROM (SELECT numero AS n, MAX(nota) AS m FROM notas GROUP BY numero) d WHERE d.m > 5 "
       "ORDER BY d.n",
       {"n|m", "|6", "000002|7", "000003|9"}},
      // IN over a subquery finds a NULL operand among NULL rows; NOT IN is its negation, so a NULL
      // operand is NOT IN a subquery without NULL rows.
      {"SELECT nota FROM notas WHERE numero IN (SELECT numero FROM notas WHERE nota < 7) ORDER BY nota",
       {"nota", "4", "5", "6", "7"}},
      {"SELECT nota FROM notas WHERE numero NOT IN (SELECT numero FROM notas WHERE nota < 7) ORDER BY nota",
       {"nota", "9"}},
      {"SELECT nota FROM notas WHERE numero IN (SELECT numero FROM alumnos) ORDER BY nota", {"nota", "4", "7", "9"}},
      {"SELECT nota FROM notas WHERE numero NOT IN (SELECT numero FROM alumnos) ORDER BY nota", {"nota", "5", "6"}},
      // The same through a correlated subquery, run again for every row.
      {"SELECT n.nota FROM notas n WHERE n.numero IN (SELECT m.numero FROM notas m WHERE m.nota <= n.nota) "
       "ORDER BY 1",
       {"nota", "4", "5", "6", "7", "9"}},
      {"SELECT n.nota FROM notas n WHERE n.numero NOT IN (SELECT m.numero FROM notas m WHERE m.nota <= n.nota)",
       {"nota"}},
      // A list is not a subquery: a NULL item never matches and a NULL operand gives NULL either way.
      {"SELECT nota FROM notas WHERE numero IN ('000099', NULL)", {"nota", "5"}},
      {"SELECT nota FROM notas WHERE numero NOT IN ('000099', NULL) ORDER BY nota", {"nota", "4", "7", "9"}},
      // The quantified comparisons take NULL as sorting first and equal to NULL.
      {"SELECT nota FROM notas WHERE numero = ANY (SELECT numero FROM notas WHERE nota = 6)", {"nota", "6"}},
      {"SELECT nota FROM notas WHERE numero <> ALL (SELECT numero FROM notas WHERE nota = 6) ORDER BY nota",
       {"nota", "4", "5", "7", "9"}},
      {"SELECT nota FROM notas WHERE numero < ANY (SELECT numero FROM notas WHERE nota = 5) ORDER BY nota",
       {"nota", "4", "6", "7", "9"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows = c.rows;
    EXPECT_EQ(Run(c.text), rows) << c.text;
  }
}

// A concatenation is NULL when its first term is; a NULL further term adds nothing. "+" between
// a text and another term concatenates as "||" does.
TEST_F(SQLSelectRun, ConcatenationOverNullTerms) {
  EXPECT_EQ(Exec("INSERT INTO alumnos (numero, ape1) VALUES ('000041', 'Ruiz')"), 1);
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      // NULL first: numero of the mark 6, norden and nomb of pupil 41.
      {"SELECT nota, numero || '-' || clave AS k FROM notas ORDER BY nota",
       {"nota|k", "4|000002-10", "5|000099-2", "6|", "7|000002-9", "9|000003-11"}},
      {"SELECT nota, numero + '-' + clave AS k FROM notas ORDER BY nota",
       {"nota|k", "4|000002-10", "5|000099-2", "6|", "7|000002-9", "9|000003-11"}},
      {"SELECT numero, norden + '1' AS k FROM alumnos WHERE numero > '000039' ORDER BY numero",
       {"numero|k", "000040|101", "000041|"}},
      {"SELECT numero, nomb + ' ' + ape1 AS k FROM alumnos WHERE numero > '000039' ORDER BY numero",
       {"numero|k", "000040|Nombre1 García", "000041|"}},
      // NULL in the middle and last.
      {"SELECT nota, 'n' || numero || clave AS k FROM notas ORDER BY nota",
       {"nota|k", "4|n00000210", "5|n0000992", "6|n", "7|n0000029", "9|n00000311"}},
      {"SELECT numero, ape1 + ' ' + ape2 + ', ' + nomb AS k FROM alumnos WHERE numero > '000039' ORDER BY numero",
       {"numero|k", "000040|García Martín, Nombre1", "000041|Ruiz , "}},
      {"SELECT nota, nota || '-' || numero AS k FROM notas WHERE nota > 5 ORDER BY nota",
       {"nota|k", "6|6-", "7|7-000002", "9|9-000003"}},
      // In a condition.
      {"SELECT numero FROM alumnos WHERE nomb || 'x' IS NULL", {"numero", "000041"}},
      {"SELECT numero FROM alumnos WHERE ape1 || nomb = 'Ruiz'", {"numero", "000041"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.rows) << c.text;
}

// GROUP BY the alias of a computed item groups by the computed value; HAVING and ORDER BY name it
// too.
TEST_F(SQLSelectRun, GroupingByTheAliasOfAComputedItem) {
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      // norden 0 once, 1 and 2 twice.
      {"SELECT norden * 2 AS s, COUNT(*) AS c FROM alumnos WHERE norden < 3 GROUP BY s ORDER BY s",
       {"s|c", "0|1", "2|2", "4|2"}},
      {"SELECT norden * 2 AS s, COUNT(*) AS c FROM alumnos WHERE norden < 3 GROUP BY s ORDER BY s DESC",
       {"s|c", "4|2", "2|2", "0|1"}},
      {"SELECT COUNT(*) AS c, norden * 2 AS s FROM alumnos WHERE norden < 3 GROUP BY s HAVING COUNT(*) > 1 "
       "ORDER BY s",
       {"c|s", "2|2", "2|4"}},
      {"SELECT norden * 2 AS s, COUNT(*) AS c FROM alumnos WHERE norden < 3 GROUP BY s HAVING s > 0 ORDER BY c, s",
       {"s|c", "2|2", "4|2"}},
      // Several pupils' values give one group value: pupils 1, 2, 30, 31 and 32.
      {"SELECT ape1 || '!' AS e, COUNT(*) AS c, MAX(numero) AS m FROM alumnos WHERE norden < 3 GROUP BY e ORDER BY e",
       {"e|c|m", "García!|1|000030", "López!|2|000032", "Pérez!|2|000031"}},
      {"SELECT norden - norden AS z, SUM(norden) AS t FROM alumnos GROUP BY z", {"z|t", "0|490"}},
      // Beside a plain grouping field, and with the alias also grouped as a field.
      {"SELECT ape1, norden * 0 AS z, COUNT(*) AS c FROM alumnos WHERE norden < 3 GROUP BY ape1, z ORDER BY ape1",
       {"ape1|z|c", "García|0|1", "López|0|2", "Pérez|0|2"}},
      {"SELECT DISTINCT norden * 0 AS z, COUNT(*) AS c FROM alumnos WHERE norden < 3 GROUP BY z",
       {"z|c", "0|5"}},
      {"SELECT TOP 1 norden * 2 AS s, COUNT(*) AS c FROM alumnos WHERE norden < 3 GROUP BY s ORDER BY s DESC",
       {"s|c", "4|2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.rows) << c.text;
}

// ORDER BY a qualified column orders by that column when another output column has its field
// name; the marks 4, 5, 6, 7 and 9 paired with those that add up to 13 with them.
TEST_F(SQLSelectRun, OrderingByAQualifiedColumnAmongEqualNames) {
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  };
  const std::string pairs = "FROM notas a, notas b WHERE a.nota + b.nota = 13 ";
  const std::vector<std::string> byA = {"4|9", "6|7", "7|6", "9|4"};
  const std::vector<std::string> byB = {"9|4", "7|6", "6|7", "4|9"};
  const auto lines = [](const char* header, const std::vector<std::string>& rows) {
    std::vector<std::string> out = {header};
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
  };
  const auto reversed = [](std::vector<std::string> rows) {
    std::reverse(rows.begin(), rows.end());
    return rows;
  };
  const struct {
    std::string text;
    std::vector<std::string> rows;
  } cases[] = {
      {"SELECT a.nota, b.nota " + pairs + "ORDER BY a.nota", lines("nota|nota_1", byA)},
      {"SELECT a.nota, b.nota " + pairs + "ORDER BY b.nota", lines("nota|nota_1", byB)},
      {"SELECT a.nota, b.nota " + pairs + "ORDER BY a.nota DESC", lines("nota|nota_1", reversed(byA))},
      {"SELECT a.nota, b.nota " + pairs + "ORDER BY b.nota DESC", lines("nota|nota_1", reversed(byB))},
      {"SELECT b.nota, a.nota " + pairs + "ORDER BY a.nota", lines("nota|nota_1", byB)},
      {"SELECT a.nota AS x, b.nota " + pairs + "ORDER BY a.nota", lines("x|nota", byA)},
      {"SELECT a.nota, b.nota AS y " + pairs + "ORDER BY b.nota", lines("nota|y", byB)},
      {"SELECT DISTINCT a.nota, b.nota " + pairs + "ORDER BY b.nota", lines("nota|nota_1", byB)},
      {"SELECT TOP 2 a.nota, b.nota " + pairs + "ORDER BY b.nota", lines("nota|nota_1", {"9|4", "7|6"})},
      {"SELECT a.nota, b.nota, COUNT(*) AS c " + pairs + "GROUP BY a.nota, b.nota ORDER BY b.nota",
       lines("nota|nota_1|c", {"9|4|1", "7|6|1", "6|7|1", "4|9|1"})},
      {"SELECT a.nota, b.nota FROM notas a LEFT JOIN notas b ON a.nota + b.nota = 13 ORDER BY b.nota, a.nota",
       lines("nota|nota_1", {"5|", "9|4", "7|6", "6|7", "4|9"})},
      {"SELECT a.nota, b.nota FROM notas a LEFT JOIN notas b ON a.nota + b.nota = 13 ORDER BY a.nota DESC",
       lines("nota|nota_1", {"9|4", "7|6", "6|7", "5|", "4|9"})},
      {"SELECT a.*, b.* " + pairs + "ORDER BY b.nota",
       {"numero|nota|clave|numero_1|nota_1|clave_1", "000003|9|11|000002|4|10", "000002|7|9||6|", "|6||000002|7|9", "000002|4|10|000003|9|11"}},
      {"SELECT a.*, b.* " + pairs + "ORDER BY a.nota DESC",
       {"numero|nota|clave|numero_1|nota_1|clave_1", "000003|9|11|000002|4|10", "000002|7|9||6|", "|6||000002|7|9", "000002|4|10|000003|9|11"}},
      // By number, and with distinct names, as before.
      {"SELECT a.nota, b.nota " + pairs + "ORDER BY 2", lines("nota|nota_1", byB)},
      {"SELECT a.nota AS x, b.nota AS y " + pairs + "ORDER BY y", lines("x|y", byB)},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.text), c.rows) << c.text;
}

// levels query expressions, each subquery correlated with the one around it, three conjuncts
// in every WHERE.
std::string CorrelatedNesting(int levels) {
  std::string text;
  for (int k = 0; k < levels; ++k) {
    const std::string t = "t" + std::to_string(k);
    text += (k ? "EXISTS (" : "") + std::string("SELECT ") + t + ".numero FROM alumnos " + t + " WHERE " + t +
            ".norden >= 0 AND " + (k ? t + ".numero = t" + std::to_string(k - 1) + ".numero" : t + ".cie <> 'x'") +
            " AND ";
  }
  text += "1 = 1";
  for (int k = 1; k < levels; ++k) text += ")";
  return text;
}

TEST_F(SQLSelectRun, NestingBoundHoldsInParses) {
  SQLStubQuery deepest;
  deepest.DatabaseName = "BDID";
  {
    SQLParsed parsed(deepest, CorrelatedNesting(TKMRSQLQueryContext::kMaxQueryNesting));
    ASSERT_TRUE(parsed.Next());
  }
  RecordProperty("union_parses", std::to_string(deepest.UnionParseCount()));
  // Each subquery is parsed more than once (to find its end, to bind it, for a trial build): the
  // count grows with the depth, and the bound keeps it small.
  EXPECT_LE(deepest.UnionParseCount(), 1024);
  SQLStubQuery deeper;
  deeper.DatabaseName = "BDID";
  std::optional<SQLError> error = ParseError(deeper, CorrelatedNesting(TKMRSQLQueryContext::kMaxQueryNesting + 1));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code, kSQLNestedTooDeeplyCode);
}

TEST_F(SQLSelectRun, AnotherFileIsReadButNeverCreated) {
  const std::string other = CreateOtherPupilFile(100, 2);
  EXPECT_EQ(Run("SELECT o.numero FROM \"" + other + "\".alumnos o PASSWORD 'clave' ORDER BY 1"),
            (std::vector<std::string>{"numero", "000100", "000101"}));
  // Joined with a table of the query's own file.
  EXPECT_EQ(Run("SELECT COUNT(*) AS c FROM alumnos a, \"" + other + "\".alumnos o PASSWORD 'clave' WHERE a.norden = o.norden"),
            (std::vector<std::string>{"c", "3"}));  // norden 10 twice here, 11 once
  const std::string missing = FilePath("falta.KMR");
  processor_ = std::make_unique<TKMRSQLProcessor>(query_);
  processor_->SetSQLText("SELECT * FROM \"" + missing + "\".alumnos");
  EXPECT_ANY_THROW(processor_->ExecuteStatements());
  EXPECT_FALSE(std::filesystem::exists(missing));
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
      {"SELECT norden * 2 AS s, COUNT(*) AS c FROM alumnos GROUP BY d", 20245},
      {"SELECT COUNT(*) AS c FROM alumnos GROUP BY c", 20245},
      {"SELECT * FROM alumnos a JOIN notas n USING (nada)", 10331},
      {"SELECT * FROM alumnos a JOIN notas n ON nada = 1", 20270},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text), c.code) << c.text;
  // Names that differ only past the 255 characters a field keeps meet in the result table, which
  // refuses them and is not left behind.
  const std::string longName(260, 'x');
  EXPECT_EQ(ErrorOf("SELECT norden * 2 AS " + longName + "a, norden * 3 AS " + longName + "b FROM alumnos"), 10424);
  processor_.reset();
  EXPECT_EQ(TemporaryTables(), std::vector<std::string>{});
  // A missing table is refused as a table that cannot be opened, with the cause at the end; it is
  // never created.
  for (const char* text : {"SELECT * FROM ausente", "SELECT numero FROM ausente a WHERE numero > '1'",
                           "SELECT a.numero FROM alumnos a, ausente b WHERE a.numero = b.numero",
                           "SELECT numero FROM alumnos WHERE numero IN (SELECT numero FROM ausente)"}) {
    std::string message;
    EXPECT_EQ(ErrorOf(text, &message), 10303) << text;
    EXPECT_EQ(message.rfind("Error on opening table \"ausente\" (InMemory = 0) in SQL query: ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("Error on opening table \"ausente\" (InMemory = 0) in SQL query: ").size());
  }
  TKMRTable absent;
  absent.SetDatabaseName("BDID");
  absent.SetTableName("ausente");
  EXPECT_FALSE(absent.Exists());
}

// Statements whose results have columns of the same names, or of the same names and types, run
// one after another in either order: each result has its own columns' types and sizes (an INTEGER
// column after a SMALLINT one of its name, a text column its own length) and its own rows, however
// alike the result before it was.
TEST_F(SQLSelectRun, ResultsOfAlikeColumnsEachHaveTheirOwnTypes) {
  // name:type (S<size> text, I INTEGER, SI SMALLINT) of each field, then the rows.
  const auto shape = [&](const std::string& text) {
    std::vector<std::string> lines = Run(text);
    std::string header;
    if (TKMRTable* result = Result()) {
      for (int32_t i = 0; i < result->FieldCount(); ++i) {
        const db::TField& f = result->Fields()[i];
        const std::string type = f.DataType() == db::ftString     ? "S" + std::to_string(f.Size())
                                 : f.DataType() == db::ftInteger  ? "I"
                                 : f.DataType() == db::ftSmallint ? "SI"
                                                                  : "?" + std::to_string(static_cast<int>(f.DataType()));
        header += (i ? "|" : "") + f.FieldName() + ":" + type;
      }
    }
    if (!lines.empty()) lines.front() = header;
    return lines;
  };
  using Lines = std::vector<std::string>;
  struct Case {
    const char* text;
    Lines expected;
  };
  const Case cases[] = {
      {"SELECT TOP 2 numero, nota FROM notas", {"numero:S6|nota:I", "000002|7", "000002|4"}},
      {"SELECT TOP 2 numero, norden AS nota FROM alumnos", {"numero:S6|nota:SI", "000001|1", "000002|2"}},
      {"SELECT TOP 2 clave AS numero, nota FROM notas", {"numero:S4|nota:I", "9|7", "10|4"}},
      {"SELECT TOP 2 numero, clave AS nota FROM notas", {"numero:S6|nota:S4", "000002|9", "000002|10"}},
      {"SELECT TOP 2 numero FROM notas ORDER BY nota", {"numero:S6", "000002", "000099"}},
      {"SELECT TOP 2 numero, nota AS numero FROM notas", {"numero:S6|numero_1:I", "000002|7", "000002|4"}},
      {"SELECT TOP 2 numero, nota AS numero_1 FROM notas", {"numero:S6|numero_1:I", "000002|7", "000002|4"}},
  };
  const size_t count = std::size(cases);
  // Each case twice, after the one before it and after the one after it.
  std::vector<size_t> order;
  for (size_t i = 0; i < count; ++i) order.insert(order.end(), {i, i});
  for (size_t i = count; i-- > 0;) order.push_back(i);
  for (size_t i : order) {
    SCOPED_TRACE(cases[i].text);
    EXPECT_EQ(shape(cases[i].text), cases[i].expected);
  }
  processor_.reset();
  EXPECT_EQ(TemporaryTables(), Lines{});
}

TEST_F(SQLSelectRun, RerunGivesTheSameRowsAndNoTemporaryTableOutlivesItsStatement) {
  const std::string text = "SELECT numero, norden * 2 AS doble FROM alumnos WHERE norden = 4";
  const std::vector<std::string> first = Run(text);
  EXPECT_EQ(first, (std::vector<std::string>{"numero|doble", "000004|8", "000034|8"}));
  const std::string firstTable = Result()->TableName();
  EXPECT_EQ(processor_->ExecuteStatements() != nullptr, true);
  const std::string secondTable = Result()->TableName();
  EXPECT_NE(firstTable, secondTable);
  const std::vector<std::string> live = TemporaryTables();
  EXPECT_NE(std::find(live.begin(), live.end(), secondTable), live.end());
  EXPECT_EQ(std::find(live.begin(), live.end(), firstTable), live.end());
  processor_.reset();
  for (const std::string& name : {firstTable, secondTable}) {
    TKMRTable leftover;
    leftover.SetTemporary(true);
    leftover.SetTableName(name);
    EXPECT_FALSE(leftover.Exists()) << name;
  }
  // A statement failing while its operators fill their tables leaves none either: a grouping
  // over a join over a derived table, failing in the grouping (SUM of a text), in the join (keys
  // without a common type) and after TOP.
  EXPECT_EQ(TemporaryTables(), std::vector<std::string>{});
  const char* const failing[] = {
      "SELECT a.ape1, SUM(a.nomb) FROM (SELECT * FROM alumnos) a JOIN notas n ON a.numero = n.numero GROUP BY a.ape1",
      "SELECT * FROM (SELECT TOP 3 numero FROM alumnos ORDER BY numero) d WHERE numero = (SELECT numero FROM alumnos)",
  };
  for (const char* text : failing) {
    EXPECT_NE(ErrorOf(text), 0) << text;
    processor_.reset();
    EXPECT_EQ(TemporaryTables(), std::vector<std::string>{}) << text;
  }
}

// TOP over an ordering that already kept no more rows than TOP gives shows the ordering's table
// itself: the same column names, aliases and computed columns included, the same rows, and the
// one temporary table goes with the statement.
TEST_F(SQLSelectRun, TopOverACutOrderingShowsItsTableUnderTheSameNames) {
  const char* const lists[] = {
      "numero AS n, norden, norden * 2 AS doble FROM alumnos ORDER BY norden DESC, numero",
      "norden, numero FROM alumnos WHERE norden > 3 ORDER BY 2 DESC",
      "* FROM notas ORDER BY nota",
  };
  for (const char* list : lists) {
    for (int n : {1, 3, 50}) {
      SCOPED_TRACE(std::string(list) + " / " + std::to_string(n));
      std::vector<std::string> whole = Run(std::string("SELECT ") + list);
      if (whole.size() > static_cast<size_t>(n) + 1) whole.resize(static_cast<size_t>(n) + 1);
      processor_.reset();
      EXPECT_EQ(Run("SELECT TOP " + std::to_string(n) + " " + list), whole);
      EXPECT_EQ(TemporaryTables().size(), 1u);
      processor_.reset();
      EXPECT_EQ(TemporaryTables(), std::vector<std::string>{});
    }
  }
}

// A result whose columns are all shown, in order, some under names other than their own (an
// alias that is a column name of the table read gives its column a generated name), is stored
// under the names shown; it must show what the same result ordered (so shown through a
// projection over its stored names) shows, whichever such statement ran before it on the thread.
TEST_F(SQLSelectRun, ResultStoredUnderItsShownNamesMatchesTheProjectedOne) {
  const std::string cases[] = {
      "SELECT MAX(numero) AS numero FROM alumnos",
      "SELECT MAX(numero) AS ape1 FROM alumnos",
      "SELECT MAX(numero) AS a FROM alumnos",
      "SELECT MAX(numero) AS numero, MIN(numero) AS NUMERO FROM alumnos",
      "SELECT MAX(numero) AS numero, MIN(numero) AS ape1 FROM alumnos",
      "SELECT MAX(norden) AS norden, MIN(norden) AS norden_1, COUNT(*) FROM alumnos",
      "SELECT COUNT(*) AS numero, MAX(numero) FROM alumnos",
      "SELECT d.ape2, d.numero FROM (SELECT MAX(numero) AS numero, MIN(numero) AS ape2 FROM alumnos) d",
      "SELECT MAX(numero) AS numero FROM (SELECT MAX(numero) AS numero FROM alumnos) d",
  };
  const size_t count = std::size(cases);
  // Each case twice, after the one before it and after the one after it (an ordering stores a
  // column more: the ordered statements run after them all).
  std::vector<size_t> order;
  for (size_t i = 0; i < count; ++i) order.insert(order.end(), {i, i});
  for (size_t i = count; i-- > 0;) order.push_back(i);
  std::vector<Shape> own;
  for (size_t i : order) own.push_back(ShapeOf(cases[i]));
  for (size_t k = 0; k < order.size(); ++k) {
    SCOPED_TRACE(cases[order[k]]);
    const Shape projected = ShapeOf(cases[order[k]] + " ORDER BY 1");
    EXPECT_EQ(own[k].lines, projected.lines);
    EXPECT_EQ(own[k].fields, projected.fields);
    EXPECT_EQ(own[k].lines.size(), 2u);
  }
}

}  // namespace

// A statement's own result stored as it is shown and not indexed is not positioned again once its
// rows are written: each reader positions it on its first row. Readers of every kind see every
// row: the query, a subquery's value, count, search and comparison, the rows of an INSERT, a
// UNION's inputs, and the result table read by its component.
TEST_F(SQLSelectRun, EveryReaderOfAStatementsOwnResultSeesItsRows) {
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"SELECT nota FROM notas", {"nota", "7", "4", "9", "5", "6"}},
      {"SELECT nota FROM notas WHERE nota > 100", {"nota"}},
      // A one-row subquery read for its value.
      {"SELECT numero FROM alumnos WHERE norden = (SELECT nota FROM notas WHERE clave = '11') ORDER BY numero",
       {"numero", "000009", "000039"}},
      // Rows counted, with rows and without.
      {"SELECT COUNT(*) AS c FROM alumnos WHERE EXISTS (SELECT nota FROM notas WHERE nota > 8)", {"c", "40"}},
      {"SELECT COUNT(*) AS c FROM alumnos WHERE EXISTS (SELECT nota FROM notas WHERE nota > 9)", {"c", "0"}},
      // Searched, and compared row by row.
      {"SELECT numero FROM alumnos WHERE norden IN (SELECT nota FROM notas WHERE nota < 6) ORDER BY numero",
       {"numero", "000004", "000005", "000034", "000035"}},
      {"SELECT numero FROM alumnos WHERE norden < ALL (SELECT nota FROM notas WHERE nota > 4) AND norden > 2 "
       "ORDER BY numero",
       {"numero", "000003", "000004", "000033", "000034"}},
      {"SELECT nota FROM notas WHERE nota > 6 UNION ALL SELECT nota FROM notas WHERE nota < 5",
       {"nota", "7", "9", "4"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.rows) << c.text;
  // A value wanted of one row: more than one is refused.
  EXPECT_EQ(ErrorOf("SELECT numero FROM alumnos WHERE norden = (SELECT nota FROM notas WHERE nota > 6)"), 20247);
  EXPECT_EQ(Exec("INSERT INTO notas (numero, nota) SELECT numero, norden FROM alumnos WHERE norden = 8"), 2);
  EXPECT_EQ(Rows("SELECT numero, nota FROM notas WHERE nota = 8 ORDER BY numero"),
            (std::vector<std::string>{"000008|8", "000038|8"}));
  // The result table itself, read through its component from its first row (the rows inserted
  // above included).
  Run("SELECT numero FROM notas WHERE nota > 6");
  TKMRTable* result = Result();
  ASSERT_NE(result, nullptr);
  std::vector<std::string> read;
  for (result->First(); !result->Eof(); result->Next()) read.push_back(result->FieldByName("numero").AsString());
  EXPECT_EQ(read, (std::vector<std::string>{"000002", "000003", "000008", "000038"}));
}
