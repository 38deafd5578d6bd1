// SELECT checked against SQLite: the program's tables and a table of every column kind, loaded
// with NULLs, empty texts, mixed case, accents, duplicates and number-like texts into a real
// encrypted file here and into SQLite there, then a written corpus (every clause, predicate, join
// form, ORDER BY form, set operator, derived table and subquery kind) and a seeded generator over
// it run on both. Rows compare as multisets with their column count and types, and in sequence
// where the ORDER BY fixes it.
//
// SQLite runs ToSQLite's translation of each statement; where no token rewrite can carry the
// engine's meaning the SQLite text is written beside the statement with the rule it stands for.
// QUORVEL_SEED replays a generator run; QUORVEL_DIFF_COUNT sets how many statements it makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/processor/KMRSQLProcessor.h"
#include "platform/rtl/TextEncoding.h"
#include "tests/engine/sql/support/SQLFileTest.h"
#include "tests/engine/sql/support/SQLiteMirror.h"

namespace {

// Statements run on both sides, in this engine's dialect; text columns are COLLATE es there.
const char* const kSchema[] = {
    "CREATE TABLE alumnos (numero VARCHAR(6) NOT NULL, ape1 VARCHAR(30), ape2 VARCHAR(30), nomb VARCHAR(30), "
    "cie VARCHAR(16), sexo VARCHAR(1), grupo VARCHAR(1), curso VARCHAR(1), codigo VARCHAR(8), medidas VARCHAR(3), "
    "norden SMALLINT)",
    "CREATE UNIQUE INDEX numero ON alumnos (numero)",
    "CREATE INDEX alux ON alumnos (curso, grupo, norden)",
    "CREATE TABLE centro (codigo VARCHAR(8), deno VARCHAR(60), loca VARCHAR(40), provi VARCHAR(30))",
    "CREATE TABLE Puntuacion (numero VARCHAR(6), cie VARCHAR(16), ma11 VARCHAR(4), ma12 VARCHAR(4), "
    "ma13 VARCHAR(4), lc11 VARCHAR(4))",
    "CREATE UNIQUE INDEX pnumero ON Puntuacion (numero)",
    "CREATE TABLE datos (id INTEGER, peq SMALLINT, ent INTEGER, num FLOAT, fecha DATE, nota MEMO, txt VARCHAR(20))",
    "CREATE INDEX dent ON datos (ent)",
    "CREATE UNIQUE INDEX did ON datos (id)",
};

// The same table there: every text column (VARCHAR(n), MEMO) is a text in the Spanish collation.
std::string SQLiteSchema(std::string text) {
  // Replaces from "VARCHAR(" up to its closing parenthesis, so "ape1 VARCHAR(30)" becomes "ape1
  // TEXT COLLATE es" and a NOT NULL after it stays. The loop ends because the new text no longer
  // holds the searched word; each VARCHAR( in the schema must have its closing parenthesis.
  for (size_t at; (at = text.find("VARCHAR(")) != std::string::npos;)
    text.replace(at, text.find(')', at) + 1 - at, "TEXT COLLATE es");
  // A plain search for four capital letters, so a table or column name containing MEMO would be
  // rewritten too.
  for (size_t at; (at = text.find("MEMO")) != std::string::npos;) text.replace(at, 4, "TEXT COLLATE es");
  return text;
}

// A deterministic fixture: the same rows every run, whatever the generator's seed.
std::vector<std::string> FixtureRows() {
  // The seed is fixed, and values are drawn by remainder and not through a standard distribution,
  // whose results may differ between libraries.
  std::mt19937 random(7);
  // Entries are equally likely, so writing one twice in a list doubles its share: 'A' and 'B' fill
  // half of the groups list.
  auto pick = [&](const std::vector<const char*>& from) { return std::string(from[random() % from.size()]); };
  // Pairs that differ only in case or accent, along with '10' and '9', which order differently as
  // texts than as numbers, put the collation to the test in comparisons, grouping and ordering.
  const std::vector<const char*> surnames = {"'García'", "'garcía'", "'Núñez'", "'Nuñez'", "'Ñandú'", "'nandu'",
                                             "'Álvarez'", "'alvarez'", "'Pérez'", "'10'", "'9'", "''", "NULL",
                                             "'Zapata'", "'zapata'", "'Muñoz'"};
  const std::vector<const char*> names = {"'Ana'", "'ana'", "'Íñigo'", "'José Luis'", "'María'", "''", "NULL", "'Noé'"};
  // '1', '010' and '10' are different texts, and 'abc' and 'ABC' differ only in case, so a side
  // that compared them as numbers or without case would give other rows.
  const std::vector<const char*> cies = {"'1'", "'10'", "'9'", "'010'", "'abc'", "NULL", "''", "'ABC'"};
  const std::vector<const char*> sexes = {"'H'", "'M'", "NULL", "''"};
  const std::vector<const char*> groups = {"'A'", "'B'", "'a'", "'C'", "NULL", "''", "'A'", "'B'"};
  const std::vector<const char*> courses = {"'3'", "'6'", "'6'", "'3'", "NULL", "''"};
  const std::vector<const char*> marks = {"'0,5'", "'1'", "'0'", "'X'", "NULL", "'A'", "''", "'a'"};
  // The largest value is 5, and the corpus relies on it: peq > 100 has to select nothing for its
  // ALL and ANY over an empty subquery.
  const std::vector<const char*> smalls = {"-3", "0", "1", "2", "2", "5", "NULL"};
  // 100000 is the largest value, so the corpus condition ent > 100000 aggregates over no row at
  // all; 3 is listed twice to make duplicates common.
  const std::vector<const char*> ints = {"0", "1", "3", "3", "7", "9", "100000", "-20", "NULL"};
  const std::vector<const char*> floats = {"0.5", "-1.25", "3", "2.75", "NULL", "0"};
  const std::vector<const char*> dates = {"DATE '2020-01-05'", "DATE '2019-12-31'", "NULL", "DATE '2021-02-28'",
                                          "DATE '2020-01-05'"};
  const std::vector<const char*> notes = {"'nota larga á'", "''", "NULL", "'Ñ'", "'observación'", "'Nota'"};
  std::vector<std::string> rows = {
      "INSERT INTO centro VALUES ('03000001', 'Colegio Ñandú', 'Alicante', 'ALICANTE')",
      "INSERT INTO centro VALUES ('03000002', NULL, '', 'Alicante')"};
  // Pupils are 200001 to 200040. norden is i % 7, so it repeats from 0 to 6, and is NULL for 9,
  // 18, 27 and 36; medidas is drawn from the sexes list, which gives it the 'H' and 'M' that one
  // of the program's statements filters on.
  for (int i = 1; i <= 40; ++i) {
    rows.push_back("INSERT INTO alumnos VALUES ('" + std::to_string(200000 + i) + "', " + pick(surnames) + ", " +
                   pick(surnames) + ", " + pick(names) + ", " + pick(cies) + ", " + pick(sexes) + ", " +
                   pick(groups) + ", " + pick(courses) + ", '03000001', " + pick(sexes) + ", " +
                   (i % 9 == 0 ? std::string("NULL") : std::to_string(i % 7)) + ")");
    // Each fourth pupil gets no row, leaving 30 of 40 with one, so outer joins and NOT EXISTS have
    // unmatched pupils to find.
    if (i % 4 != 0)
      rows.push_back("INSERT INTO Puntuacion VALUES ('" + std::to_string(200000 + i) + "', " + pick(cies) + ", " +
                     pick(marks) + ", " + pick(marks) + ", " + pick(marks) + ", " + pick(marks) + ")");
  }
  // A row whose number belongs to no pupil, which gives RIGHT and FULL joins an unmatched row on
  // the other side.
  rows.push_back("INSERT INTO Puntuacion VALUES ('299999', 'huérfano', '1', '1', NULL, NULL)");
  // id runs from 1 to 30 without gaps or NULLs, as the unique index did needs; statements that
  // order by it therefore have a single correct order.
  for (int i = 1; i <= 30; ++i)
    rows.push_back("INSERT INTO datos VALUES (" + std::to_string(i) + ", " + pick(smalls) + ", " + pick(ints) + ", " +
                   pick(floats) + ", " + pick(dates) + ", " + pick(notes) + ", " + pick(surnames) + ")");
  return rows;
}

// Keeps two databases with the same contents, the engine's file and the SQLite mirror, and
// compares what they answer. SetUp sends each schema statement and fixture row to both. Check then
// takes one statement in both dialects, runs each on its side and reports a difference as a
// non-fatal failure; the corpus test and the generator test differ only in where their statements
// come from. The mutation test does not use Check: it runs damaged corpus statements on the engine
// alone and looks at how they fail.
class SQLSelectDifferential : public SQLFileTest {
 protected:
  void SetUp() override {
    // The base class goes first: Exec and query_ need the database it prepares.
    SQLFileTest::SetUp();
    // The order of the list counts, as an index can only be created after its table.
    for (const char* statement : kSchema) {
      Exec(statement);
      lite_.Exec(SQLiteSchema(statement));
    }
    // Each row is generated once and sent to both sides, so they cannot hold different data.
    for (const std::string& row : FixtureRows()) {
      // The engine takes ANSI text while the source literals are UTF-8, so accented letters need
      // converting here; SQLite is given UTF-8.
      Exec(rtl::Utf8ToAnsi(row));
      lite_.Exec(ToSQLite(row));
    }
  }

  // Runs the statement (UTF-8) here and its SQLite form there; a failure names both texts.
  void Check(const std::string& ours, const std::string& theirs, const std::vector<int>& keys = {}) {
    // Declared outside the try block, so the rows remain after the processor that produced them is
    // destroyed.
    std::vector<SQLRow> mine;
    try {
      // A new processor for each statement over the shared query_, so nothing of one statement's
      // parsing or result reaches the next.
      TKMRSQLProcessor processor(query_);
      processor.SetSQLText(rtl::Utf8ToAnsi(ours));
      processor.ExecuteStatements();
      mine = ResultRows(processor);
    } catch (const EKMRException& e) {
      // An engine error becomes a failure naming the statement, with the ANSI message turned back
      // to UTF-8 for the output. Returning, and not rethrowing, lets the caller go on to its next
      // statement.
      ADD_FAILURE() << ours << "\n  raised " << rtl::AnsiToUtf8(e.what());
      return;
    }
    // With no keys the rows are compared as multisets, because without an ORDER BY either side may
    // give them in any order. With keys, those output columns must also agree row by row. An empty
    // string means no difference.
    const std::string difference = ResultDifference(mine, lite_.Rows(theirs), keys);
    EXPECT_TRUE(difference.empty()) << ours << "\n  SQLite: " << theirs << "\n  " << difference;
  }

  // GoogleTest makes a new fixture object for each test, so each starts with a mirror of its own
  // that SetUp fills.
  SQLiteMirror lite_;
};

// One written statement with its SQLite counterpart. The statements are also the raw material of
// the mutation test, which uses only ours.
struct Case {
  const char* ours;
  const char* sqlite;  // nullptr: ToSQLite's translation
  // Positions count from 0 in the select list, in ORDER BY order: a statement selecting codigo,
  // cie, grupo, curso and ordering by curso, grupo has {3, 2}. A column can be listed although an
  // unselected one leads the ordering: with ORDER BY ape1, numero the sequence of numero is still
  // fixed. Leave out columns on which ties may fall either way.
  std::vector<int> keys;  // output columns the ORDER BY fixes, in order
};

// Every clause, predicate, join form, ORDER BY form, set operator, derived table and subquery
// kind, and the program's own statements.
const std::vector<Case>& Corpus() {
  // Built at the first call and kept, so both tests read the same list. Many entries depend on the
  // fixture's values: a.curso = '9' gives an empty left input only because courses are '3', '6',
  // empty or NULL. Where SQLite has no ALL or ANY the counterpart uses MAX: ent is greater than
  // all values when it exceeds the largest, and less than any one of them when it is below the
  // largest.
  static const std::vector<Case> cases = {
      // The program's own statements.
      {"SELECT cie,numero,norden,grupo FROM alumnos where curso='3' order by norden", nullptr, {2}},
      {"SELECT cie,numero,norden,grupo,sexo,nomb+' '+ape1+' '+ape2 as alumno FROM alumnos where curso='6' "
       "order by norden", nullptr, {2}},
      {"SELECT MAX(NUMERO) as zelto FROM ALUMNOS", nullptr, {}},
      {"select max(numero) as numero from alumnos", nullptr, {}},
      {"select distinct grupo from alumnos where curso=\"6\" and grupo is not null and grupo<>\"\" order by grupo",
       nullptr, {0}},
      {"select distinct grupo from alumnos where grupo is not null and grupo<>\"\" and curso=\"3\" order by grupo",
       nullptr, {0}},
      {"SELECT c.codigo,a.cie,a.grupo,a.curso,a.numero,a.norden FROM alumnos a, centro c where a.curso<>\"\" and "
       "a.curso is not null and a.grupo<>\"\" and a.grupo is not null order by curso,grupo", nullptr, {3, 2}},
      {"select numero,ape1+\" \"+ape2+\", \"+nomb as alumno, cie,sexo,grupo,medidas from alumnos where ape1 is not "
       "null and ape1<>\"\" and cie is not null and cie<>\"\" and curso=\"6\" order by alumno", nullptr, {1}},
      {"select cie,ma11,ma12,lc11 from puntuacion p where (ma11 is null or ma11=\"\" or ma12 is null or ma12=\"\")",
       nullptr, {}},
      {"select codigo from centro where codigo is not null and codigo<>\"\"", nullptr, {}},
      {"select * from centro", nullptr, {}},
      {"SELECT a.numero, a.nomb, p.ma11, p.ma12, p.ma13 FROM alumnos a, Puntuacion p WHERE a.numero = p.numero "
       "AND a.curso = '6' ORDER BY a.numero", nullptr, {0}},
      {"SELECT * FROM alumnos WHERE numero NOT IN (\"200001\", \"200003\")", nullptr, {}},
      // Comparisons: numbers compare strictly (a NULL never passes); a column against a text, a
      // date or NULL does not (NULL sorts first and equals NULL).
      {"SELECT id FROM datos WHERE ent > 3", nullptr, {}},
      {"SELECT id FROM datos WHERE ent <> 3", nullptr, {}},
      {"SELECT id FROM datos WHERE peq <= 1 AND num > 0", nullptr, {}},
      {"SELECT id FROM datos WHERE num >= -1.25 OR peq = 5", nullptr, {}},
      {"SELECT id, txt FROM datos WHERE txt < 'M'", nullptr, {}},
      {"SELECT id, txt FROM datos WHERE txt >= 'garcía'", nullptr, {}},
      {"SELECT id, txt FROM datos WHERE txt <> 'Núñez'", nullptr, {}},
      {"SELECT id, txt FROM datos WHERE txt = 'ñandú'", nullptr, {}},
      {"SELECT id FROM datos WHERE fecha < DATE '2020-01-05'", nullptr, {}},
      {"SELECT id FROM datos WHERE fecha = NULL", nullptr, {}},
      {"SELECT id FROM datos WHERE txt = \"\"", nullptr, {}},
      {"SELECT id FROM datos WHERE txt <> \"\" AND nota <> ''", nullptr, {}},
      // A comparison is never NULL: a NULL operand under strict NULLs makes it false, so NOT of it
      // holds.
      {"SELECT id FROM datos WHERE NOT (ent = 3)", "SELECT id FROM datos WHERE NOT COALESCE(ent = 3, 0)", {}},
      {"SELECT id FROM datos WHERE NOT (ent > 1 AND peq < 2)",
       "SELECT id FROM datos WHERE NOT (COALESCE(ent > 1, 0) AND COALESCE(peq < 2, 0))", {}},
      {"SELECT id FROM datos WHERE ent IS NULL OR peq IS NOT NULL AND num IS NULL", nullptr, {}},
      // LIKE.
      {"SELECT id, txt FROM datos WHERE txt LIKE '%a%'", nullptr, {}},
      {"SELECT numero, ape1 FROM alumnos WHERE ape1 LIKE 'G%'", nullptr, {}},
      {"SELECT numero, ape1 FROM alumnos WHERE ape1 LIKE 'gar%'", nullptr, {}},
      {"SELECT numero, ape1 FROM alumnos WHERE ape1 NOT LIKE 'G%'", nullptr, {}},
      {"SELECT id FROM datos WHERE nota LIKE '%'", nullptr, {}},
      {"SELECT id FROM datos WHERE nota NOT LIKE '%á'", nullptr, {}},
      {"SELECT numero FROM alumnos WHERE nomb LIKE '_n%'", nullptr, {}},
      // IN-lists and BETWEEN.
      {"SELECT id, txt FROM datos WHERE txt IN ('garcía', 'PÉREZ', NULL)", nullptr, {}},
      {"SELECT id FROM datos WHERE ent IN (1, 3, NULL)", nullptr, {}},
      {"SELECT id FROM datos WHERE ent NOT IN (1, NULL)", nullptr, {}},
      {"SELECT id FROM datos WHERE ent BETWEEN 2 AND 9", nullptr, {}},
      {"SELECT id FROM datos WHERE ent NOT BETWEEN 2 AND 9", nullptr, {}},
      {"SELECT id, txt FROM datos WHERE txt BETWEEN 'a' AND 'M'", nullptr, {}},
      {"SELECT id FROM datos WHERE num BETWEEN -1 AND 1", nullptr, {}},
      {"SELECT id FROM datos WHERE fecha BETWEEN DATE '2020-01-01' AND DATE '2021-01-01'", nullptr, {}},
      // Values in the select list.
      {"SELECT id, ent + peq, ent * 2, num / 2, peq - 1 FROM datos", nullptr, {}},
      {"SELECT id, COALESCE(ent, peq, 0) FROM datos", nullptr, {}},
      {"SELECT id, CASE WHEN ent > 3 THEN 'grande' ELSE 'pequeño' END FROM datos", nullptr, {}},
      {"SELECT nomb + ' ' + ape1 AS alumno FROM alumnos", nullptr, {}},
      // A concatenation is NULL when its first term is; a NULL later term adds nothing.
      {"SELECT numero, nomb || ' ' || ape1 || ' ' || ape2 FROM alumnos", nullptr, {}},
      {"SELECT numero, '(' || ape2 || ')' + nomb FROM alumnos", nullptr, {}},
      {"SELECT numero, ape1 + ' ' + ape2 + ', ' + nomb AS alumno FROM alumnos WHERE nomb IS NULL OR ape2 IS NULL",
       nullptr, {}},
      {"SELECT id, txt || nota FROM datos", nullptr, {}},
      {"SELECT * FROM datos", nullptr, {}},
      {"SELECT a.*, p.ma11 FROM alumnos a, Puntuacion p WHERE a.numero = p.numero", nullptr, {}},
      // DISTINCT.
      {"SELECT DISTINCT ape1 FROM alumnos", nullptr, {}},
      {"SELECT DISTINCT curso, grupo FROM alumnos", nullptr, {}},
      {"SELECT DISTINCT ent FROM datos ORDER BY ent DESC", nullptr, {0}},
      {"SELECT DISTINCT fecha, peq FROM datos", nullptr, {}},
      // ORDER BY: a column, a number, an alias, DESC, several, an unselected column.
      {"SELECT ape1 FROM alumnos ORDER BY ape1", nullptr, {0}},
      {"SELECT ape1, numero FROM alumnos ORDER BY ape1 DESC, numero", nullptr, {0, 1}},
      {"SELECT cie, numero FROM alumnos ORDER BY 1, 2 DESC", nullptr, {0, 1}},
      {"SELECT numero, nomb AS n FROM alumnos ORDER BY n, numero", nullptr, {1, 0}},
      {"SELECT numero FROM alumnos ORDER BY ape1, numero", nullptr, {0}},
      {"SELECT id, fecha FROM datos ORDER BY fecha, id", nullptr, {1, 0}},
      {"SELECT id, num FROM datos ORDER BY num DESC, id", nullptr, {1, 0}},
      {"SELECT id, peq, ent FROM datos ORDER BY peq, ent DESC, id", nullptr, {1, 2, 0}},
      {"SELECT TOP 5 numero FROM alumnos ORDER BY numero", nullptr, {0}},
      {"SELECT TOP 3, 4 numero FROM alumnos ORDER BY numero", nullptr, {0}},
      {"SELECT TOP 10, 35 numero FROM alumnos ORDER BY numero DESC", nullptr, {0}},
      // Grouping and aggregates.
      {"SELECT COUNT(*) FROM alumnos", nullptr, {}},
      {"SELECT curso, COUNT(*) FROM alumnos GROUP BY curso", nullptr, {}},
      {"SELECT grupo, COUNT(grupo), MIN(numero), MAX(norden) FROM alumnos GROUP BY grupo", nullptr, {}},
      {"SELECT peq, SUM(ent), AVG(num), COUNT(num) FROM datos GROUP BY peq", nullptr, {}},
      {"SELECT peq, COUNT(*) FROM datos GROUP BY peq HAVING COUNT(*) > 3", nullptr, {}},
      {"SELECT curso, grupo, COUNT(*) FROM alumnos GROUP BY curso, grupo ORDER BY curso, grupo", nullptr, {0, 1}},
      {"SELECT COUNT(*), SUM(ent), MAX(ent), MIN(num), AVG(peq) FROM datos WHERE ent > 100000", nullptr, {}},
      {"SELECT COUNT(*), SUM(ent), MAX(fecha) FROM datos", nullptr, {}},
      {"SELECT COUNT(DISTINCT ent), SUM(DISTINCT ent), AVG(DISTINCT peq) FROM datos", nullptr, {}},
      {"SELECT peq, COUNT(DISTINCT ent) FROM datos GROUP BY peq", nullptr, {}},
      {"SELECT COUNT(*) FROM datos HAVING COUNT(*) > 5", nullptr, {}},
      {"SELECT COUNT(*) FROM datos HAVING COUNT(*) > 500", nullptr, {}},
      {"SELECT DISTINCT COUNT(*) FROM datos GROUP BY peq", nullptr, {}},
      {"SELECT MAX(txt), MIN(txt) FROM datos WHERE txt <> 'garcía' AND txt <> 'nandu' AND txt <> 'alvarez' AND "
       "txt <> 'zapata'", nullptr, {}},
      // Joins.
      {"SELECT a.numero, p.ma11 FROM alumnos a INNER JOIN Puntuacion p ON a.numero = p.numero", nullptr, {}},
      {"SELECT a.numero, p.ma11 FROM alumnos a JOIN Puntuacion p ON a.numero = p.numero AND p.ma11 = '1'", nullptr, {}},
      {"SELECT a.numero, p.ma11 FROM alumnos a LEFT OUTER JOIN Puntuacion p ON a.numero = p.numero", nullptr, {}},
      {"SELECT a.numero, p.numero FROM alumnos a LEFT JOIN Puntuacion p ON a.numero = p.numero AND p.ma12 = '0'",
       nullptr, {}},
      {"SELECT a.numero, p.numero FROM alumnos a RIGHT JOIN Puntuacion p ON a.numero = p.numero", nullptr, {}},
      {"SELECT a.numero, p.numero FROM alumnos a FULL OUTER JOIN Puntuacion p ON a.numero = p.numero AND a.curso = '6'",
       nullptr, {}},
      {"SELECT a.numero, c.codigo FROM alumnos a CROSS JOIN centro c", nullptr, {}},
      {"SELECT a.numero, p.cie FROM alumnos a JOIN Puntuacion p USING (numero)", nullptr, {}},
      {"SELECT a.numero, b.numero FROM alumnos a JOIN alumnos b ON a.grupo = b.grupo WHERE a.curso = '6'", nullptr, {}},
      {"SELECT a.numero, b.numero FROM alumnos a LEFT JOIN alumnos b ON a.ape1 = b.ape2", nullptr, {}},
      {"SELECT d.id, e.id FROM datos d JOIN datos e ON d.ent = e.peq", nullptr, {}},
      {"SELECT d.id, a.numero FROM datos d, alumnos a WHERE d.peq = a.norden AND d.id < 6", nullptr, {}},
      {"SELECT d.id, e.id FROM datos d FULL JOIN datos e ON d.fecha = e.fecha AND d.id < e.id", nullptr, {}},
      // A join whose left input comes out small finds the right table's rows by a key search each
      // down its unique index: missing, repeated and NULL keys, both key pairs, conditions of the
      // right table's own, an empty left input, an outer join, integer keys, a subquery run per row.
      {"select a.numero,a.cie,a.medidas,x.ma11,x.ma12 from alumnos a, puntuacion x where a.curso=\"6\" and "
       "a.numero=x.numero and a.cie=x.cie and (a.medidas is null or a.medidas not in(\"H\",\"M\")) and "
       "ma11<>\"\" and ma11 is not null and a.grupo='A'", nullptr, {}},
      {"SELECT a.numero, p.ma11 FROM alumnos a, Puntuacion p WHERE p.numero = a.numero AND a.grupo = 'B' AND "
       "(p.ma12 IS NULL OR p.ma12 IN ('0', '1'))", nullptr, {}},
      {"SELECT a.numero, p.ma12 FROM alumnos a LEFT JOIN Puntuacion p ON a.numero = p.numero AND p.ma12 <> '' "
       "WHERE a.curso = '3'", nullptr, {}},
      {"SELECT p.numero, a.nomb FROM Puntuacion p, alumnos a WHERE a.numero = p.numero AND p.ma11 = '1'", nullptr, {}},
      {"SELECT a.numero, b.numero FROM alumnos a, alumnos b WHERE a.cie = b.numero AND a.grupo = 'a'", nullptr, {}},
      {"SELECT a.numero, p.ma11 FROM alumnos a, Puntuacion p WHERE a.numero = p.numero AND a.curso = '9'", nullptr, {}},
      {"SELECT d.id, e.id, e.txt FROM datos d, datos e WHERE d.ent = e.id AND d.peq >= 0", nullptr, {}},
      {"SELECT a.numero FROM alumnos a WHERE EXISTS (SELECT b.numero FROM alumnos b, Puntuacion p WHERE "
       "b.numero = p.numero AND b.grupo = a.grupo AND p.ma11 = '1')", nullptr, {}},
      // A condition whose comparisons are tested on the stored rows and whose other conjuncts are
      // tested on each row given; one reading an indexed field stays with the comparisons.
      {"SELECT numero, ma11 FROM Puntuacion WHERE ma12 = '1' AND (ma11 IS NULL OR ma11 IN ('0', '1'))", nullptr, {}},
      {"SELECT numero FROM alumnos WHERE sexo = 'H' AND (numero LIKE '20001%' OR medidas IS NULL)", nullptr, {}},
      {"SELECT id FROM datos WHERE peq > 0 AND txt IS NOT NULL AND ent < 9", nullptr, {}},
      // Set operators: UNION removes duplicates by the collation; INTERSECT and EXCEPT keep the
      // left input's duplicates (a row stays when the right input has, or lacks, one equal to it;
      // NULL equals NULL there).
      {"SELECT grupo FROM alumnos WHERE curso = '3' UNION SELECT grupo FROM alumnos WHERE curso = '6'", nullptr, {}},
      {"SELECT grupo FROM alumnos WHERE curso = '3' UNION ALL SELECT grupo FROM alumnos WHERE curso = '6'", nullptr, {}},
      {"SELECT numero FROM alumnos UNION SELECT numero FROM Puntuacion ORDER BY 1", nullptr, {0}},
      {"SELECT ent FROM datos UNION SELECT peq FROM datos", nullptr, {}},
      {"SELECT grupo FROM alumnos WHERE curso = '3' INTERSECT SELECT grupo FROM alumnos WHERE curso = '6'",
       "SELECT grupo FROM alumnos a WHERE curso = '3' AND EXISTS "
       "(SELECT 1 FROM alumnos b WHERE b.curso = '6' AND b.grupo IS a.grupo)", {}},
      {"SELECT grupo FROM alumnos WHERE curso = '3' EXCEPT SELECT grupo FROM alumnos WHERE curso = '6'",
       "SELECT grupo FROM alumnos a WHERE curso = '3' AND NOT EXISTS "
       "(SELECT 1 FROM alumnos b WHERE b.curso = '6' AND b.grupo IS a.grupo)", {}},
      {"SELECT numero, cie FROM alumnos UNION CORRESPONDING SELECT cie, numero FROM Puntuacion",
       "SELECT numero, cie FROM alumnos UNION SELECT numero, cie FROM Puntuacion", {}},
      {"SELECT numero, cie FROM alumnos UNION ALL CORRESPONDING BY (cie) SELECT cie, ma11 FROM Puntuacion",
       "SELECT cie FROM alumnos UNION ALL SELECT cie FROM Puntuacion", {}},
      {"SELECT numero FROM alumnos WHERE curso = '3' UNION SELECT numero FROM alumnos WHERE curso IS NULL "
       "UNION SELECT numero FROM Puntuacion WHERE ma11 = '1'", nullptr, {}},
      // Derived tables.
      {"SELECT d.grupo, d.n FROM (SELECT grupo, COUNT(*) AS n FROM alumnos GROUP BY grupo) d WHERE d.n > 1", nullptr,
       {}},
      {"SELECT x.numero FROM (SELECT numero, curso FROM alumnos WHERE curso = '6') x, Puntuacion p "
       "WHERE x.numero = p.numero", nullptr, {}},
      // Subqueries: scalar, IN, EXISTS, quantified, correlated.
      {"SELECT id FROM datos WHERE ent = (SELECT MAX(ent) FROM datos)", nullptr, {}},
      {"SELECT id, (SELECT MAX(peq) FROM datos) FROM datos", nullptr, {}},
      {"SELECT a.numero, (SELECT p.ma11 FROM Puntuacion p WHERE p.numero = a.numero) FROM alumnos a", nullptr, {}},
      {"SELECT numero FROM alumnos WHERE numero IN (SELECT numero FROM Puntuacion WHERE ma11 IS NOT NULL)", nullptr,
       {}},
      {"SELECT numero FROM alumnos WHERE numero NOT IN (SELECT numero FROM Puntuacion WHERE ma11 = 'X')", nullptr, {}},
      {"SELECT numero FROM alumnos a WHERE EXISTS (SELECT * FROM Puntuacion p WHERE p.numero = a.numero AND "
       "p.ma11 = '1')", nullptr, {}},
      {"SELECT numero FROM alumnos a WHERE NOT EXISTS (SELECT * FROM Puntuacion p WHERE p.numero = a.numero)", nullptr,
       {}},
      {"SELECT id FROM datos WHERE ent IS NOT NULL AND ent > ALL (SELECT peq FROM datos WHERE peq IS NOT NULL)",
       "SELECT id FROM datos WHERE ent > (SELECT MAX(peq) FROM datos)", {}},
      {"SELECT id FROM datos WHERE ent IS NOT NULL AND ent < ANY (SELECT peq FROM datos WHERE peq IS NOT NULL)",
       "SELECT id FROM datos WHERE ent < (SELECT MAX(peq) FROM datos)", {}},
      {"SELECT id FROM datos WHERE ent IS NOT NULL AND ent = SOME (SELECT peq FROM datos)",
       "SELECT id FROM datos WHERE ent IN (SELECT peq FROM datos)", {}},
      // ALL and ANY over no row are both false.
      {"SELECT id FROM datos WHERE ent > ALL (SELECT peq FROM datos WHERE peq > 100)",
       "SELECT id FROM datos WHERE 1 = 0", {}},
      {"SELECT id FROM datos WHERE ent < ANY (SELECT peq FROM datos WHERE peq > 100)",
       "SELECT id FROM datos WHERE 1 = 0", {}},
      // A subquery compared as a value must give one row: the pupils without a group, whose
      // subquery gives none, are left out before it runs (none would raise).
      {"SELECT a.numero FROM alumnos a WHERE a.grupo IS NOT NULL AND 1 < (SELECT COUNT(*) FROM alumnos b "
       "WHERE b.grupo = a.grupo GROUP BY b.grupo)", nullptr, {}},
      {"SELECT a.numero, (SELECT MAX(b.numero) FROM alumnos b WHERE b.grupo = a.grupo GROUP BY b.grupo) "
       "FROM alumnos a", "SELECT a.numero, (SELECT MAX(b.numero) FROM alumnos b WHERE b.grupo = a.grupo) "
       "FROM alumnos a", {}},
      {"SELECT a.numero, (SELECT COUNT(*) FROM Puntuacion p WHERE p.numero = a.numero AND p.cie = a.cie) "
       "FROM alumnos a", nullptr, {}},
      // IN (subquery) compares with case, as the column's collation does there, and finds a NULL
      // operand among NULL rows; NOT IN is its negation.
      {"SELECT numero, ape1 FROM alumnos WHERE ape1 IN (SELECT txt FROM datos)",
       "SELECT numero, ape1 FROM alumnos WHERE ape1 IN (SELECT txt FROM datos) OR "
       "(ape1 IS NULL AND EXISTS (SELECT 1 FROM datos WHERE txt IS NULL))", {}},
      {"SELECT numero, ape1 FROM alumnos WHERE ape1 NOT IN (SELECT txt FROM datos)",
       "SELECT numero, ape1 FROM alumnos WHERE NOT (COALESCE(ape1 IN (SELECT txt FROM datos WHERE txt IS NOT NULL), 0) "
       "OR (ape1 IS NULL AND EXISTS (SELECT 1 FROM datos WHERE txt IS NULL)))", {}},
      {"SELECT numero, ape1 FROM alumnos WHERE ape1 NOT IN (SELECT txt FROM datos WHERE txt IS NOT NULL)",
       "SELECT numero, ape1 FROM alumnos WHERE ape1 IS NULL OR ape1 NOT IN (SELECT txt FROM datos WHERE txt IS NOT NULL)",
       {}},
      {"SELECT id, txt FROM datos d WHERE txt IN (SELECT a.ape2 FROM alumnos a WHERE a.norden = d.peq)",
       "SELECT id, txt FROM datos d WHERE txt IN (SELECT a.ape2 FROM alumnos a WHERE a.norden = d.peq) OR "
       "(txt IS NULL AND EXISTS (SELECT 1 FROM alumnos a WHERE a.norden = d.peq AND a.ape2 IS NULL))", {}},
      {"SELECT id FROM datos WHERE EXISTS (SELECT * FROM centro WHERE deno IS NULL)", nullptr, {}},
      {"SELECT a.numero FROM alumnos a WHERE a.numero IN (SELECT p.numero FROM Puntuacion p WHERE p.cie IN "
       "(SELECT b.cie FROM alumnos b WHERE b.curso = '3'))",
       "SELECT a.numero FROM alumnos a WHERE a.numero IN (SELECT p.numero FROM Puntuacion p WHERE p.cie IN "
       "(SELECT b.cie FROM alumnos b WHERE b.curso = '3') OR "
       "(p.cie IS NULL AND EXISTS (SELECT 1 FROM alumnos b WHERE b.curso = '3' AND b.cie IS NULL)))", {}},
      // More grouping, ordering and values.
      {"SELECT peq, COUNT(*) AS n FROM datos GROUP BY peq ORDER BY n DESC, peq", nullptr, {1, 0}},
      // HAVING over aggregates the select list does not show.
      {"SELECT grupo FROM alumnos GROUP BY grupo HAVING MAX(norden) > 4", nullptr, {}},
      {"SELECT curso, COUNT(*) FROM alumnos GROUP BY curso HAVING SUM(norden) > 10 AND MIN(ape1) < 'P'", nullptr, {}},
      {"SELECT curso, SUM(norden), MIN(norden) FROM alumnos WHERE norden IS NOT NULL GROUP BY curso "
       "HAVING COUNT(*) > 2 ORDER BY curso", nullptr, {0}},
      {"SELECT id, CAST(ent AS VARCHAR(10)) FROM datos", "SELECT id, CAST(ent AS TEXT) FROM datos", {}},
      {"SELECT id, -ent, ent - peq, num * peq FROM datos", nullptr, {}},
      {"SELECT DISTINCT TOP 3 grupo FROM alumnos ORDER BY grupo", nullptr, {0}},
      {"SELECT ent FROM datos UNION ALL SELECT peq FROM datos ORDER BY 1 DESC", nullptr, {0}},
      {"SELECT t.n, COUNT(*) FROM (SELECT peq AS n FROM datos WHERE peq IS NOT NULL) t GROUP BY t.n", nullptr, {}},
  };
  return cases;
}

TEST_F(SQLSelectDifferential, CorpusAgreesWithSQLite) {
  // Failures in Check are not fatal, so one run lists each statement of the corpus that disagrees.
  for (const Case& c : Corpus()) Check(c.ours, c.sqlite != nullptr ? c.sqlite : ToSQLite(c.ours), c.keys);
}

}  // namespace

namespace {

// One condition in both dialects.
struct Condition {
  std::string ours, sqlite;
};

// Random statements over datos (a prefix "d." qualifies its columns in joins).
class Generator {
 public:
  // The sequence of statements follows from the seed and from the order of the draws, so adding a
  // draw or changing a list makes an old seed produce other statements.
  explicit Generator(uint32_t seed) : random_(seed) {}

  // Gives 0 to n - 1; n must be positive, as a remainder by zero is undefined.
  int Pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  // Returns a reference into the list, which must not be empty; the lists passed here are static,
  // so the reference stays valid.
  template <typename T>
  const T& Of(const std::vector<T>& from) {
    return from[static_cast<size_t>(Pick(static_cast<int>(from.size())))];
  }

  // Makes one simple condition on a datos column, with the prefix put before the column name in
  // both texts. Two of the eight draws give number comparisons; the others give text or date
  // comparisons, LIKE, IN, BETWEEN and NULL tests, one draw each.
  Condition Atom(const std::string& prefix) {
    static const std::vector<std::string> numbers = {"peq", "ent", "num", "id"};
    static const std::vector<std::string> constants = {"-3", "0", "1", "2", "3", "7", "100000", "2.5"};
    static const std::vector<std::string> ops = {"=", "<>", "<", ">", "<=", ">="};
    static const std::vector<std::string> texts = {"'garcía'", "'Núñez'", "'M'", "'a'", "'10'", "'9'", "\"\"", "NULL"};
    static const std::vector<std::string> patterns = {"'%a%'", "'G%'", "'%z'", "'_a%'", "'%'", "'Ñ%'", "'n%'"};
    static const std::vector<std::string> all = {"peq", "ent", "num", "fecha", "nota", "txt"};
    // For forms whose meaning ToSQLite carries over by itself; the number comparison is the one
    // kind here that needs something added.
    auto translated = [](const std::string& ours) { return Condition{ours, ToSQLite(ours)}; };
    switch (Pick(8)) {
      case 0:
      case 1: {
        // A comparison of numbers is never NULL: a NULL operand makes it false.
        const std::string text = prefix + Of(numbers) + " " + Of(ops) + " " + Of(constants);
        // The difference shows under NOT. With ent NULL, SQLite's ent > 3 is NULL and so is its
        // negation, which drops the row; with COALESCE the comparison is 0 and NOT makes it true,
        // as in the engine.
        return {text, "COALESCE(" + ToSQLite(text) + ", 0)"};
      }
      case 2: return translated(prefix + (Pick(2) ? "txt " : "nota ") + Of(ops) + " " + Of(texts));
      // Three draws in four compare with a date that the fixture lists twice, so equality finds
      // rows; the fourth compares with NULL.
      case 3: return translated(prefix + "fecha " + Of(ops) + (Pick(4) ? " DATE '2020-01-05'" : " NULL"));
      case 4: return translated(prefix + (Pick(2) ? "txt" : "nota") + (Pick(3) ? " LIKE " : " NOT LIKE ") + Of(patterns));
      case 5:
        // Both lists contain a NULL, which makes NOT IN the delicate case: whether a row passes
        // depends on how the NULL entry is treated.
        return translated(Pick(2) ? prefix + "ent" + (Pick(2) ? " IN " : " NOT IN ") + "(1, 3, NULL, 9)"
                                  : prefix + "txt" + (Pick(2) ? " IN " : " NOT IN ") + "('garcía', 'ZAPATA', NULL)");
      case 6:
        // The bounds are inclusive; the text range uses lower-case letters, so its result depends
        // on where the collation puts capitals and accented letters.
        return translated(Pick(2) ? prefix + "ent" + (Pick(2) ? " BETWEEN " : " NOT BETWEEN ") + "0 AND 7"
                                  : prefix + "txt" + (Pick(2) ? " BETWEEN " : " NOT BETWEEN ") + "'a' AND 'n'");
      // The list holds the columns that can be NULL in the fixture; id is left out because it
      // never is.
      default: return translated(prefix + Of(all) + (Pick(2) ? " IS NULL" : " IS NOT NULL"));
    }
  }

  // Combines conditions at random: two shapes in five are a single one, the others NOT, AND and
  // OR. Nesting stops at depth 2, so a condition holds at most four simple ones, two pairs joined
  // by a third operator.
  Condition Where(const std::string& prefix, int depth = 0) {
    const int shape = depth >= 2 ? 0 : Pick(5);
    if (shape <= 1) return Atom(prefix);
    if (shape == 2) {
      // The same inner condition is negated on both sides, so this is where a NULL result that
      // only one side produces becomes visible.
      const Condition inner = Where(prefix, depth + 1);
      return {"NOT (" + inner.ours + ")", "NOT (" + inner.sqlite + ")"};
    }
    // The two halves are drawn in this order, a before b, which a replayed seed relies on.
    const Condition a = Where(prefix, depth + 1), b = Where(prefix, depth + 1);
    const std::string op = shape == 3 ? " AND " : " OR ";
    // The outer brackets keep the grouping when the result is placed after WHERE and followed by
    // more text, such as the AND EXISTS that Next appends: without them, a bare OR would take the
    // added term into its right half only.
    return {"(" + a.ours + op + b.ours + ")", "(" + a.sqlite + op + b.sqlite + ")"};
  }

  // A complete statement in both dialects, with the ordered output columns in the form that Check
  // expects.
  struct Statement {
    std::string ours, sqlite;
    std::vector<int> keys;
  };

  // Draws a condition and then one of eight kinds of statement over datos. Each branch builds the
  // two texts from the same drawn pieces, so they differ only where the dialects do.
  Statement Next() {
    static const std::vector<std::string> columns = {"peq", "ent", "num", "fecha", "nota", "txt"};
    static const std::vector<std::string> groups = {"peq", "ent", "fecha", "txt"};
    // Without a prefix, as most kinds have one table in scope; the join cannot use it, because
    // there the bare names would fit both d and e.
    const Condition where = Where("");
    switch (Pick(8)) {
      case 0: {
        // id comes first and is unique, so ordering by it fixes the whole sequence and {0} is
        // enough. The other two columns may turn out to be the same one, which also tests repeated
        // output columns.
        const std::string list = "id, " + Of(columns) + ", " + Of(columns);
        return {"SELECT " + list + " FROM datos WHERE " + where.ours + " ORDER BY id",
                "SELECT " + list + " FROM datos WHERE " + where.sqlite + " ORDER BY id", {0}};
      }
      case 1: {
        // No ORDER BY, so the rows are compared as a multiset, duplicates left behind by DISTINCT
        // included.
        const std::string list = Of(columns) + ", " + Of(columns);
        return {"SELECT DISTINCT " + list + " FROM datos WHERE " + where.ours,
                "SELECT DISTINCT " + list + " FROM datos WHERE " + where.sqlite, {}};
      }
      case 2: {
        const std::string group = Of(groups);
        // COUNT(*) counts rows while COUNT(nota) skips NULLs, so the two differ within a group;
        // the group column itself may be NULL, and those rows form a group of their own.
        const std::string list = group + ", COUNT(*), SUM(ent), MIN(num), MAX(peq), COUNT(nota), AVG(peq)";
        return {"SELECT " + list + " FROM datos WHERE " + where.ours + " GROUP BY " + group,
                "SELECT " + list + " FROM datos WHERE " + where.sqlite + " GROUP BY " + group, {}};
      }
      case 3: {
        // n is how many rows to take, from 1 to 8, and m the number of the first one, from 1 to
        // 12.
        const int n = 1 + Pick(8), m = 1 + Pick(12);
        // The engine counts the starting row from 1 and SQLite's OFFSET counts rows to skip, hence
        // m - 1: TOP 3, 4 becomes LIMIT 3 OFFSET 3, rows 4 to 6. A narrow condition can leave
        // fewer than m rows, and then both sides must give none.
        return {"SELECT TOP " + std::to_string(n) + ", " + std::to_string(m) + " id, txt FROM datos WHERE " +
                    where.ours + " ORDER BY id",
                "SELECT id, txt FROM datos WHERE " + where.sqlite + " ORDER BY id LIMIT " + std::to_string(n) +
                    " OFFSET " + std::to_string(m - 1),
                {0}};
      }
      case 6: {
        // INTERSECT and EXCEPT keep the left input's rows, duplicates too, that the right input
        // has (or lacks) a row equal to, NULL equal to NULL.
        const std::string column = Of(columns);
        // Qualified with e because in the SQLite text this condition sits in a subquery inside the
        // one over d, both reading datos.
        const Condition other = Where("e.");
        const bool intersect = Pick(2);
        // SQLite's own INTERSECT and EXCEPT remove duplicates, so they cannot stand in here. If
        // peq is 2 in two left rows and in one right row, EXISTS keeps both. The comparison uses
        // IS because = between two NULLs is not true and would lose those rows.
        return {"SELECT " + column + " FROM datos WHERE " + where.ours + (intersect ? " INTERSECT " : " EXCEPT ") +
                    "SELECT " + column + " FROM datos e WHERE " + other.ours,
                "SELECT " + column + " FROM datos d WHERE " + where.sqlite + (intersect ? " AND EXISTS " : " AND NOT EXISTS ") +
                    "(SELECT 1 FROM datos e WHERE " + other.sqlite + " AND e." + column + " IS d." + column + ")",
                {}};
      }
      case 7: {
        // A derived table, ordered outside (a MEMO column is never ordered: that raises).
        static const std::vector<std::string> ordered = {"peq", "ent", "num", "fecha", "txt"};
        // The column is chosen among those that may be ordered, since the outer ORDER BY uses it.
        const std::string column = Of(ordered);
        // id as the second key settles ties in the column, so the order is complete. In the output
        // id is column 0 and the chosen one column 1, hence {1, 0}.
        return {"SELECT x.id, x." + column + " FROM (SELECT id, " + column + " FROM datos WHERE " + where.ours +
                    ") x ORDER BY x." + column + " DESC, x.id",
                "SELECT x.id, x." + column + " FROM (SELECT id, " + column + " FROM datos WHERE " + where.sqlite +
                    ") x ORDER BY x." + column + " DESC, x.id",
                {1, 0}};
      }
      case 4: {
        static const std::vector<std::string> keys = {"peq", "ent", "fecha", "txt"};
        const std::string key = Of(keys);
        static const std::vector<std::string> kinds = {" JOIN ", " LEFT JOIN ", " RIGHT JOIN ", " FULL JOIN "};
        const std::string kind = Of(kinds);
        // Conditions of its own with prefixes, since datos takes part twice. The residual concerns
        // the right side only and is drawn even when it is not used, so the number of draws does
        // not depend on the next choice.
        const Condition d = Where("d."), residual = Atom("e.");
        const bool withResidual = Pick(2);
        const std::string on = "d." + key + " = e." + key;
        // The residual belongs to ON and the other condition to WHERE, and in outer joins that
        // matters: a residual that fails leaves the left row unmatched but present, while WHERE
        // removes rows after the join, those with NULLs in place of d included.
        return {"SELECT d.id, e.id, e.txt FROM datos d" + kind + "datos e ON " + on +
                    (withResidual ? " AND " + residual.ours : "") + " WHERE " + d.ours,
                "SELECT d.id, e.id, e.txt FROM datos d" + kind + "datos e ON " + on +
                    (withResidual ? " AND " + residual.sqlite : "") + " WHERE " + d.sqlite,
                {}};
      }
      // Reached only for 5, the one value without a case of its own.
      default: {
        // Both halves select the same column, so their types agree.
        const std::string column = Of(columns);
        const Condition other = Where("");
        const std::string op = Pick(2) ? " UNION " : " UNION ALL ";
        return {"SELECT " + column + " FROM datos WHERE " + where.ours + op + "SELECT " + column +
                    " FROM datos WHERE " + other.ours,
                "SELECT " + column + " FROM datos WHERE " + where.sqlite + op + "SELECT " + column +
                    " FROM datos WHERE " + other.sqlite,
                {}};
      }
    }
  }

 private:
  // The only state: two generators with the same seed give the same statements.
  std::mt19937 random_;
};

// An unset or empty variable gives the fallback. Text that does not begin with a number reads as
// 0, which for the statement count means that none are made.
uint32_t EnvNumber(const char* name, uint32_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

TEST_F(SQLSelectDifferential, GeneratedStatementsAgreeWithSQLite) {
  // Without the variable each run gets a new seed, so successive runs cover different statements.
  const uint32_t seed = EnvNumber("QUORVEL_SEED", std::random_device()());
  const uint32_t count = EnvNumber("QUORVEL_DIFF_COUNT", 150);
  // Printed before anything runs, so the values needed to repeat the run are in the output even if
  // it ends abruptly.
  std::printf("QUORVEL_SEED=%u QUORVEL_DIFF_COUNT=%u\n", seed, count);
  SCOPED_TRACE("QUORVEL_SEED=" + std::to_string(seed));
  Generator generator(seed);
  // Stops at the first failure, unlike the corpus test, so the output shows one mismatch. A replay
  // needs a count that reaches at least the same statement.
  for (uint32_t i = 0; i < count && !HasFailure(); ++i) {
    const Generator::Statement statement = generator.Next();
    Check(statement.ours, statement.sqlite, statement.keys);
  }
}

}  // namespace

namespace {

// The statement's words and symbols, quoted texts whole.
std::vector<std::string> Words(const std::string& text) {
  // Splits on spaces and symbols, so "TOP 3, 4 numero" gives TOP, 3, a comma, 4 and numero.
  // Two-sign operators such as <> come out as two words, which lets a mutation take away half of
  // one.
  std::vector<std::string> words;
  // The loop has no step of its own: each branch must move i forward, or it would never end.
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == ' ') {
      ++i;
    } else if (c == '\'' || c == '"') {
      // Looks for the same quote character that opened the text, so a double quote inside single
      // quotes does not end it. With no closing quote the word runs to the end of the statement.
      const size_t end = text.find(c, i + 1);
      const size_t stop = end == std::string::npos ? text.size() : end + 1;
      words.push_back(text.substr(i, stop - i));
      i = stop;
    } else if (std::string("(),.=<>+*").find(c) != std::string::npos) {
      words.push_back(std::string(1, c));
      ++i;
    } else {
      // The characters that end a word must be just those the branches above handle. One that is
      // listed only here would leave j at i, adding empty words forever. Bytes of accented letters
      // are not among them, so UTF-8 letters stay whole.
      size_t j = i;
      while (j < text.size() && std::string(" (),.=<>+*'\"").find(text[j]) == std::string::npos) ++j;
      words.push_back(text.substr(i, j - i));
      i = j;
    }
  }
  return words;
}

// Corpus statements with a word dropped, two neighbours swapped or a word doubled: each either
// runs or raises the engine's own exception, and leaves no temporary table behind (the sanitizer
// run finds leaks and bad reads).
TEST_F(SQLSelectDifferential, MutatedStatementsRaiseOnlyEngineErrors) {
  const uint32_t seed = EnvNumber("QUORVEL_SEED", std::random_device()());
  std::printf("QUORVEL_SEED=%u\n", seed);
  SCOPED_TRACE("QUORVEL_SEED=" + std::to_string(seed));
  // This one generator picks both the position and the kind of each change, so the seed alone
  // repeats the whole run.
  std::mt19937 random(seed);
  int raised = 0, ran = 0;
  for (const Case& c : Corpus()) {
    const std::vector<std::string> words = Words(c.ours);
    for (int m = 0; m < 4; ++m) {
      // A new copy each time, so each text is one change away from the original and changes do not
      // pile up.
      std::vector<std::string> mutated = words;
      // Needs at least one word, which each corpus statement has.
      const size_t at = random() % mutated.size();
      switch (random() % 3) {
        case 0: mutated.erase(mutated.begin() + static_cast<long>(at)); break;
        case 1:
          // The last word has no right neighbour; the statement then runs unchanged.
          if (at + 1 < mutated.size()) std::swap(mutated[at], mutated[at + 1]);
          break;
        // The inserted value is an element of the vector itself, which single-element insert
        // handles even when it has to reallocate.
        default: mutated.insert(mutated.begin() + static_cast<long>(at), mutated[at]);
      }
      std::string text;
      // Joining with single spaces leaves quoted texts as they were, because each is one word, its
      // inner spaces included.
      for (const std::string& w : mutated) text += (text.empty() ? "" : " ") + w;
      try {
        // Lives inside the try block, so it is destroyed, by a normal exit or by an exception,
        // before the temporary tables are looked at below.
        TKMRSQLProcessor processor(query_);
        processor.SetSQLText(rtl::Utf8ToAnsi(text));
        processor.ExecuteStatements();
        // The rows are read and thrown away, so that errors which only appear while fetching are
        // met as well.
        ResultRows(processor);
        ++ran;
      } catch (const EKMRException&) {
        ++raised;
      } catch (const std::exception& e) {
        // Any other standard exception is a failure, but not a fatal one: the remaining mutations
        // still run.
        ADD_FAILURE() << text << "\n  raised a non-engine exception: " << e.what();
      }
      // Checked after each mutation, so a table left behind is blamed on the statement that made
      // it.
      EXPECT_EQ(TemporaryTables(), std::vector<std::string>{}) << text;
    }
  }
  // Both counts must be positive, otherwise the test would pass without showing anything: if all
  // texts failed, execution would never be tried, and if none did, no error path would be.
  EXPECT_GT(raised, 0);
  EXPECT_GT(ran, 0);
}

}  // namespace
