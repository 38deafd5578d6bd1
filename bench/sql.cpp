// SELECT through the SQL processor and the query's result cursor against SQLite's prepared
// statements, in the same run, on the same fixture in plain files (4096-byte pages, the same
// indexes, warm cache), every row and every column of each result read:
//  - the program's queries: the sixth-year class list Q6, the distinct groups of a course, the
//    next pupil number (max(numero)), the pupils joined with their mathematics line, the
//    report table "temporal" in its order;
//  - classic shapes at 10k and 100k rows (1M with --full): filters on an indexed and an
//    unindexed column keeping 1 % and 50 %, ORDER BY a text and a number, DISTINCT, GROUP BY
//    with COUNT, SUM, AVG over 10 and 10k groups, inner and left joins 1:1 and 1:N, TOP 10 with
//    and without ORDER BY, UNION.
// SQLite's text columns are declared in the Spanish collation (ICU, registered through its C API,
// as this engine compares); the text ORDER BY is also timed in SQLite's BINARY order.
// Prints each figure's throughput ratio, ours over SQLite's (goal >= 1.0x).
// Run: bench_sql [--full] --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unicode/ucol.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "bench/TempFolder.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRQuery.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "platform/rtl/TextEncoding.h"

namespace {

// The tables of both sides; text columns become TEXT COLLATE es in SQLite.
const char* const kTables[] = {
    "CREATE TABLE alumnos (numero VARCHAR(7), ape1 VARCHAR(30), ape2 VARCHAR(30), nomb VARCHAR(30), "
    "cie VARCHAR(16), sexo VARCHAR(1), grupo VARCHAR(1), curso VARCHAR(1), norden SMALLINT)",
    "CREATE UNIQUE INDEX numero ON alumnos (numero)",
    "CREATE INDEX alux ON alumnos (curso, grupo, norden)",
    "CREATE TABLE puntuacion (numero VARCHAR(7), ma11 VARCHAR(4), ma12 VARCHAR(4), ma13 VARCHAR(4), "
    "ma14 VARCHAR(4), ma15 VARCHAR(4))",
    "CREATE UNIQUE INDEX pnumero ON puntuacion (numero)",
    "CREATE TABLE temporal (orden INTEGER, norden INTEGER, alumno VARCHAR(93), curso VARCHAR(1), "
    "grupo VARCHAR(1), numero VARCHAR(7))",
    "CREATE TABLE t (id INTEGER, k10 INTEGER, k10k INTEGER, gk INTEGER, ix INTEGER, v INTEGER, f FLOAT, "
    "s VARCHAR(20))",
    "CREATE INDEX tix ON t (ix)",
    "CREATE TABLE t2 (id INTEGER, w INTEGER)",
    "CREATE INDEX t2id ON t2 (id)",
    "CREATE TABLE g (gid INTEGER, name VARCHAR(20))",
    "CREATE INDEX ggid ON g (gid)",
};

// Replaces each "VARCHAR(" up to its closing bracket, so "ape1 VARCHAR(30)" becomes "ape1 TEXT
// COLLATE es". The loop ends because the new text never contains the searched one. Index
// statements pass unchanged, and their text columns take the collation from the table.
std::string SQLiteSchema(std::string text) {
  for (size_t at; (at = text.find("VARCHAR(")) != std::string::npos;)
    text.replace(at, text.find(')', at) + 1 - at, "TEXT COLLATE es");
  return text;
}

// Row i of each table, as text cells (empty: NULL never occurs) in column order.
int Mix(int i, int n) { return static_cast<int>((static_cast<int64_t>(i) * 7919 + 13) % n); }
// The pattern repeats only after 8 x 997 = 7976 values, so rows 0 and 7976 are both García0. The
// accented initials make the two orders differ: Spanish puts Ñandú between N and O, while byte
// order puts it after Zapata.
std::string Surname(int i) {
  static const char* const roots[] = {"García", "Núñez", "Muñoz", "Álvarez", "Pérez", "Zapata", "Ñandú", "López"};
  return std::string(roots[i % 8]) + std::to_string(i % 997);
}
// Depends only on the table's name and the size, so both engines get identical rows. An unknown
// name gives no rows, t2 gets only the even ids, and g gets one row for every ten of the size.
std::vector<std::vector<std::string>> Rows(const std::string& table, int n) {
  std::vector<std::vector<std::string>> rows;
  // Column gk of `t` is i / 20, so it reaches only half of these groups. With 10000 rows there are
  // 1000 groups and gk runs from 0 to 499: the inner 1:N join gives 10000 rows and the left join
  // 10500, as 500 groups have no match.
  const int groups = n / 10;
  for (int i = 0; i < n; ++i) {
    // Mix shuffles 0 to n-1 without repeats, as 7919 shares no factor with a power of ten; at
    // 10000 rows it gives 13, 7932, 5851 and so on. The unique indexes on `numero` need this. Its
    // product is taken in 64 bits because it passes the int range at a million rows. Adding
    // 1000000 keeps every number at seven digits.
    const std::string numero = std::to_string(1000000 + Mix(i, n));
    // Each branch must list its cells in the column order of kTables, because loading goes by
    // position. Here odd rows are in the sixth year and i % 4 gives the group, so the sixth year
    // has only groups B and D. The pupils and their points share `numero` row by row, which makes
    // their join 1:1.
    if (table == "alumnos")
      rows.push_back({numero, Surname(i), Surname(i / 7), "Nombre" + std::to_string(i % 113), std::to_string(i % 50),
                      i % 2 ? "H" : "M", std::string(1, static_cast<char>('A' + i % 4)), i % 2 ? "6" : "3",
                      std::to_string(i % 30)});
    else if (table == "puntuacion")
      rows.push_back({numero, "0,5", i % 3 ? "1" : "0", "X", "A", std::to_string(i % 10)});
    else if (table == "temporal")
      rows.push_back({std::to_string(Mix(i, n)), std::to_string(i % 30), Surname(i) + " " + Surname(i / 3),
                      i % 2 ? "6" : "3", std::string(1, static_cast<char>('A' + i % 4)), numero});
    else if (table == "t")
      rows.push_back({std::to_string(i), std::to_string(i % 10), std::to_string(i % 10000), std::to_string(i / 20),
                      std::to_string(Mix(i, n)), std::to_string(Mix(i, n)), std::to_string((i % 1000) / 8.0),
                      Surname(Mix(i, n))});
    else if (table == "t2" && i % 2 == 0)
      rows.push_back({std::to_string(i), std::to_string(i % 77)});
    else if (table == "g" && i < groups)
      rows.push_back({std::to_string(i), "grupo" + std::to_string(i)});
  }
  return rows;
}
const char* const kLoaded[] = {"alumnos", "puntuacion", "temporal", "t", "t2", "g"};

// SQLite passes lengths and does not promise a closing zero, so the lengths go on to ICU. The
// result is reduced to the negative, zero or positive value SQLite expects.
int CompareUtf8(void* collator, int aLength, const void* a, int bLength, const void* b) {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = ucol_strcollUTF8(static_cast<UCollator*>(collator), static_cast<const char*>(a), aLength,
                                              static_cast<const char*>(b), bLength, &status);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

// Both databases of one size.
struct Fixture {
  // Builds both databases from the same statements and the same rows. The page size is set before
  // the engine's file is created.
  explicit Fixture(int n) : rows(n) {
    const std::string folder = bench::TempFolder();
    database = std::make_unique<TKMRDatabase>();
    database->SetDatabaseName("B" + std::to_string(n));
    database->SetDatabaseFileName(folder + "/sql" + std::to_string(n) + ".KMR");
    database->SetPageSize(4096);
    database->CreateDatabase();
    database->SetSilentMode(true);
    database->OpenConnection();
    sqlite3_open((folder + "/sql" + std::to_string(n) + ".sqlite").c_str(), &lite);
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("es", &status);
    // Tertiary strength tells accents and case apart, and with non-ignorable handling spaces and
    // punctuation count as characters. SQLite's order thus comes from full Spanish rules and not
    // from bytes.
    ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_TERTIARY, &status);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    // Comes before the schema, whose text columns and indexes name this collation. SQLite takes
    // over the collator and closes it through the last argument, so nothing else may close it.
    sqlite3_create_collation_v2(lite, "es", SQLITE_UTF8, collator, CompareUtf8,
                                [](void* c) { ucol_close(static_cast<UCollator*>(c)); });
    // SQLite takes a new page size only while the database is still empty, so this has to come
    // before the first CREATE TABLE.
    LiteExec("PRAGMA page_size = 4096");
    for (const char* statement : kTables) {
      TKMRQuery ddl;
      ddl.SetDatabaseName(database->DatabaseName());
      ddl.SetSQL({statement});
      ddl.ExecSQL();
      LiteExec(SQLiteSchema(statement));
    }
    for (const char* table : kLoaded) Load(table);
  }
  // Closing the SQLite connection also releases the collator. It succeeds only once all statements
  // are finalized, which Load and RunSQLite do before they return.
  ~Fixture() {
    database.reset();
    sqlite3_close(lite);
  }
  // Stops the program on any failure, since a missing table or index on one side would make the
  // comparison worthless.
  void LiteExec(const std::string& text) {
    if (sqlite3_exec(lite, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", text.c_str(), sqlite3_errmsg(lite));
      std::abort();
    }
  }
  void Load(const std::string& name) {
    // The rows are made once and then written to both sides, in the same order.
    const std::vector<std::vector<std::string>> data = Rows(name, rows);
    TKMRTable table;
    table.SetDatabaseName(database->DatabaseName());
    table.SetTableName(name);
    table.Open();
    // The whole table goes in under one transaction, here and in SQLite below, so loading does not
    // pay for a commit per row.
    database->StartTransaction();
    for (const auto& row : data) {
      table.Append();
      for (size_t c = 0; c < row.size(); ++c) {
        db::TField& field = table.Fields()[static_cast<int32_t>(c)];
        // The cells are UTF-8 texts and are converted by the type of the field at that position:
        // texts to the ANSI encoding, floats and integers by parsing. A cell out of place would
        // make std::stoi or std::stod throw on a word.
        if (field.DataType() == db::ftString)
          field.SetAsString(rtl::Utf8ToAnsi(row[c]));
        else if (field.DataType() == db::ftFloat)
          field.SetAsFloat(std::stod(row[c]));
        else
          field.SetAsInteger(std::stoi(row[c]));
      }
      table.Post();
    }
    database->Commit(true);
    LiteExec("BEGIN");
    std::string marks;
    // Makes one question mark per column, so a table of two columns gets "?, ?". The first row
    // gives the number, and an empty table gives none.
    for (size_t c = 0; c < (data.empty() ? 0 : data[0].size()); ++c) marks += c ? ", ?" : "?";
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(lite, ("INSERT INTO " + name + " VALUES (" + marks + ")").c_str(), -1, &insert, nullptr);
    for (const auto& row : data) {
      for (size_t c = 0; c < row.size(); ++c) {
        // Numbers bound as texts are stored as numbers by the columns' affinity.
        sqlite3_bind_text(insert, static_cast<int>(c) + 1, row[c].c_str(), -1, SQLITE_TRANSIENT);
      }
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      // The statement must be reset before the next row, as SQLite refuses new bindings on one
      // that has been stepped and not reset.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    LiteExec("COMMIT");
    // Gives SQLite's planner statistics on the loaded data, so that it chooses its indexes knowing
    // how the values are spread.
    LiteExec("ANALYZE");
  }

  int rows;
  std::unique_ptr<TKMRDatabase> database;
  sqlite3* lite = nullptr;
};

// Held in a function so that main can empty it at a chosen moment, before the engine is shut down,
// instead of leaving it to the end of the process.
std::map<int, std::unique_ptr<Fixture>>& Fixtures() {
  static std::map<int, std::unique_ptr<Fixture>> fixtures;
  return fixtures;
}
// Builds the fixture the first time a size is asked for and then keeps it. The run functions call
// this before their loop, so the loading is never timed. A filtered run creates only the sizes it
// uses.
Fixture& FixtureOf(int n) {
  auto& slot = Fixtures()[n];
  if (!slot) slot = std::make_unique<Fixture>(n);
  return *slot;
}

// One shape: its text here and in SQLite ("%N" stands for the table size, "%P" for 1 % of it,
// "%H" for half of it).
struct Shape {
  Shape(std::string n, std::string o, std::string s, std::string b = "", bool p = false)
      : name(std::move(n)), ours(std::move(o)), sqlite(std::move(s)), binary(std::move(b)), program(p) {}
  std::string name, ours, sqlite, binary;  // binary: SQLite's text in BINARY order, when timed
  bool program;
};

// For 10000 rows, "ix < %P" becomes "ix < 100" and "v >= %Q" becomes "v >= 2500", with
// whole-number division. Every occurrence is replaced wherever it stands, so a query text must not
// contain these marks for another purpose, such as in a LIKE pattern.
std::string Sized(std::string text, int n) {
  const std::pair<const char*, int> marks[] = {{"%N", n}, {"%P", n / 100}, {"%H", n / 2}, {"%Q", n / 4}};
  for (const auto& [mark, value] : marks)
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 2, std::to_string(value));
  return text;
}

const std::vector<Shape>& Shapes() {
  // Both texts of a shape must give the same rows for the times to be comparable. Since `ix` and
  // `v` hold each number below n once, "< %P" keeps exactly 1 % and "= %P" a single row. The
  // UNION's halves overlap in a quarter of the rows: at 10000, 5000 and 7500 rows merge into
  // 10000.
  static const std::vector<Shape> shapes = {
      {"Q6", "SELECT cie,numero,norden,grupo,sexo,nomb+' '+ape1+' '+ape2 as alumno FROM alumnos where curso='6' "
             "order by norden",
       "SELECT cie,numero,norden,grupo,sexo,nomb||' '||ape1||' '||ape2 AS alumno FROM alumnos WHERE curso='6' "
       "ORDER BY norden", "", true},
      {"distinct_grupo",
       "select distinct grupo from alumnos where grupo is not null and grupo<>\"\" and curso=\"6\" order by grupo",
       "SELECT DISTINCT grupo FROM alumnos WHERE grupo IS NOT NULL AND curso='6' ORDER BY grupo", "", true},
      {"max_numero", "select max(numero) as numero from alumnos", "SELECT max(numero) AS numero FROM alumnos", "", true},
      {"join_ma", "SELECT a.numero,a.nomb,p.ma11,p.ma12,p.ma13,p.ma14,p.ma15 FROM alumnos a, puntuacion p "
                  "WHERE a.numero=p.numero AND a.curso='6'",
       "SELECT a.numero,a.nomb,p.ma11,p.ma12,p.ma13,p.ma14,p.ma15 FROM alumnos a, puntuacion p "
       "WHERE a.numero=p.numero AND a.curso='6'", "", true},
      {"temporal_ordered", "select * from temporal order by curso,grupo,orden",
       "SELECT * FROM temporal ORDER BY curso,grupo,orden", "", true},
      {"filter_ix_1", "SELECT * FROM t WHERE ix < %P", "SELECT * FROM t WHERE ix < %P"},
      {"point", "SELECT * FROM t WHERE ix = %P", "SELECT * FROM t WHERE ix = %P"},
      {"filter_ix_50", "SELECT * FROM t WHERE ix < %H", "SELECT * FROM t WHERE ix < %H"},
      {"filter_noix_1", "SELECT * FROM t WHERE v < %P", "SELECT * FROM t WHERE v < %P"},
      {"filter_noix_50", "SELECT * FROM t WHERE v < %H", "SELECT * FROM t WHERE v < %H"},
      {"order_text", "SELECT id, s FROM t ORDER BY s", "SELECT id, s FROM t ORDER BY s",
       "SELECT id, s FROM t ORDER BY s COLLATE BINARY"},
      {"order_number", "SELECT id, v FROM t ORDER BY v", "SELECT id, v FROM t ORDER BY v"},
      {"distinct", "SELECT DISTINCT k10k FROM t", "SELECT DISTINCT k10k FROM t"},
      {"group_10", "SELECT k10, COUNT(*), SUM(v), AVG(f) FROM t GROUP BY k10",
       "SELECT k10, COUNT(*), SUM(v), AVG(f) FROM t GROUP BY k10"},
      {"group_10k", "SELECT k10k, COUNT(*), SUM(v), AVG(f) FROM t GROUP BY k10k",
       "SELECT k10k, COUNT(*), SUM(v), AVG(f) FROM t GROUP BY k10k"},
      {"inner_1_1", "SELECT t.id, t.v, t2.w FROM t JOIN t2 ON t.id = t2.id",
       "SELECT t.id, t.v, t2.w FROM t JOIN t2 ON t.id = t2.id"},
      {"left_1_1", "SELECT t.id, t.v, t2.w FROM t LEFT JOIN t2 ON t.id = t2.id",
       "SELECT t.id, t.v, t2.w FROM t LEFT JOIN t2 ON t.id = t2.id"},
      {"inner_1_n", "SELECT g.gid, g.name, t.id FROM g JOIN t ON g.gid = t.gk",
       "SELECT g.gid, g.name, t.id FROM g JOIN t ON g.gid = t.gk"},
      {"left_1_n", "SELECT g.gid, g.name, t.id FROM g LEFT JOIN t ON g.gid = t.gk",
       "SELECT g.gid, g.name, t.id FROM g LEFT JOIN t ON g.gid = t.gk"},
      {"top10", "SELECT TOP 10 * FROM t", "SELECT * FROM t LIMIT 10"},
      {"top10_ordered", "SELECT TOP 10 * FROM t ORDER BY v", "SELECT * FROM t ORDER BY v LIMIT 10"},
      {"union", "SELECT k10k, v FROM t WHERE v < %H UNION SELECT k10k, v FROM t WHERE v >= %Q",
       "SELECT k10k, v FROM t WHERE v < %H UNION SELECT k10k, v FROM t WHERE v >= %Q"},
  };
  return shapes;
}

void RunOurs(benchmark::State& state, int n, const std::string& text) {
  // Fetched before the loop, so a fixture built on this call stays out of the time.
  Fixture& f = FixtureOf(n);
  int64_t rows = 0;
  // One query for every run, as SQLite's statement is prepared once: it is closed and opened
  // again, as the program's windows do with theirs.
  TKMRQuery query;
  query.SetDatabaseName(f.database->DatabaseName());
  query.SetSQL({text});
  for (auto _ : state) {
    query.Open();
    const int32_t columns = query.FieldCount();
    // Visits every row and reads each column in its own kind, texts as strings and the rest as
    // floats. DoNotOptimize keeps reads whose results nobody uses.
    for (query.First(); !query.Eof(); query.Next()) {
      for (int32_t c = 0; c < columns; ++c) {
        const db::TField& field = query.Fields()[c];
        if (field.DataType() == db::ftString)
          benchmark::DoNotOptimize(field.AsString());
        else
          benchmark::DoNotOptimize(field.AsFloat());
      }
      ++rows;
    }
    query.Close();
  }
  // This is the number of rows per iteration, not in total. It should agree between the two sides
  // of a shape: filter_ix_50 at 10000 rows shows 5000.
  state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}

void RunSQLite(benchmark::State& state, int n, const std::string& text) {
  Fixture& f = FixtureOf(n);
  sqlite3_stmt* statement = nullptr;
  // A text SQLite rejects marks the benchmark as failed with SQLite's own message, and the loop is
  // never entered.
  if (sqlite3_prepare_v2(f.lite, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(f.lite));
    return;
  }
  int64_t rows = 0;
  for (auto _ : state) {
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int c = 0; c < columns; ++c) {
        // The type is asked for each value and not once per column. The left joins give NULL where
        // there is no match, and this takes the other branch, where SQLite returns 0.0.
        if (sqlite3_column_type(statement, c) == SQLITE_TEXT)
          benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
        else
          benchmark::DoNotOptimize(sqlite3_column_double(statement, c));
      }
      ++rows;
    }
    // Returns the statement to its start, so the next iteration runs the query again without
    // preparing it.
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}

// Gives names such as "BM_point/10000/ours". The registration and the final table both build them
// here, so a result is always looked up under the name it was registered with.
std::string Name(const Shape& shape, int n, const char* side) {
  return "BM_" + shape.name + "/" + std::to_string(n) + "/" + side;
}

}  // namespace

int main(int argc, char** argv) {
  bool full = false;
  int kept = 1;
  // Takes --full out before Initialize sees the arguments and closes the gap it leaves. Counting
  // starts at 1 to keep the program's name, so a call with --full and one other option ends with
  // argc at 2.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--full") == 0)
      full = true;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  // The engine is started before any fixture can be built. Its counterpart at the end comes after
  // the fixtures are gone.
  KMRMainStart();
  std::vector<int> sizes = {10000, 100000};
  if (full) sizes.push_back(1000000);
  for (const Shape& shape : Shapes()) {
    for (int n : sizes) {
      // The program's queries run on the program's sizes only: a school's pupils.
      if (shape.program && n > 10000) continue;
      // The lambdas copy these texts, because they run only after both loops have ended and the
      // local strings no longer exist.
      const std::string ours = Sized(shape.ours, n), sqlite = Sized(shape.sqlite, n), binary = Sized(shape.binary, n);
      benchmark::RegisterBenchmark(Name(shape, n, "ours").c_str(),
                                   [n, ours](benchmark::State& s) { RunOurs(s, n, ours); })
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(Name(shape, n, "sqlite").c_str(),
                                   [n, sqlite](benchmark::State& s) { RunSQLite(s, n, sqlite); })
          ->Unit(benchmark::kMillisecond);
      // Only shapes with a third text get this extra run, which shows how much of SQLite's time
      // goes into the Spanish comparison.
      if (!binary.empty())
        benchmark::RegisterBenchmark(Name(shape, n, "sqlite_binary").c_str(),
                                     [n, binary](benchmark::State& s) { RunSQLite(s, n, binary); })
            ->Unit(benchmark::kMillisecond);
    }
  }
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto r = reporter.Results();
  std::printf("\nSELECT through the processor against SQLite (ICU Spanish collation), throughput ratio, ours over "
              "SQLite's (goal >= 1.0x):\n");
  for (const Shape& shape : Shapes())
    for (int n : sizes) {
      auto a = r.find(Name(shape, n, "ours")), b = r.find(Name(shape, n, "sqlite"));
      // Leaves out pairs that did not run, such as the program's queries at the larger sizes or
      // those excluded by a filter, and avoids dividing by zero.
      if (a == r.end() || b == r.end() || a->second <= 0) continue;
      // The ratio is SQLite's time over ours, so larger is better: 8 ms here against 12 ms in
      // SQLite prints 1.50x.
      std::printf("  %-18s %8d  ours %10.3f ms   SQLite %10.3f ms   %6.2fx", shape.name.c_str(), n, a->second,
                  b->second, b->second / a->second);
      auto c = r.find(Name(shape, n, "sqlite_binary"));
      if (c != r.end()) std::printf("   (BINARY order: %.2fx)", c->second / a->second);
      std::printf("\n");
    }
  // The fixtures close their databases first, then the engine ends, and only then is the folder
  // with their files removed.
  Fixtures().clear();
  KMRMainEnd();
  bench::RemoveTempFolder();
  benchmark::Shutdown();
  return 0;
}
