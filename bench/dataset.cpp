// The framework's in-memory table against SQLite's in-memory database, in the same run:
//  - walk: 100 000 rows from first to last, reading three kept fields (a text, an integer and a
//    float) of each row; SQLite steps "SELECT numero, curso, nota FROM alumnos" reading the same
//    three columns;
//  - locate: 1 000 Locate calls on the text field "numero" (exact), spread over the table;
//    SQLite runs "SELECT rowid FROM alumnos WHERE numero = ? LIMIT 1" without an index.
// Prints rows (walk) and searches (locate) per second with the ratio to SQLite (goal >= 1.0x).
// Run: bench_dataset --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

namespace {

// Rows in each of the two tables. The walks check their row count against it, and main compares a
// line's item count with it to choose the unit, so kLocates has to stay different from it.
constexpr int kRows = 100000;
constexpr int kLocates = 1000;

// Gives 200000 to 299999 for the rows: always six digits, within the field's size of 10, and never
// repeated, so a search has exactly one matching row.
std::string Numero(int i) { return std::to_string(200000 + i); }
// 7919 shares no factor with 100000, so the names are a permutation of the row numbers: row 1 gets
// 7919, row 13 gets 102947 % 100000 = 2947. The largest product, 99999 * 7919, still fits a 32-bit
// int.
std::string Nombre(int i) { return "ALUMNO " + std::to_string(i * 7919 % kRows); }
int Curso(int i) { return i % 2 == 0 ? 3 : 6; }
double Nota(int i) { return (i % 100) / 10.0; }
// The row a locate looks for: spread over the whole table.
int Target(int k) { return static_cast<int>((static_cast<int64_t>(k) * 7919 + 13) % kRows); }

// Built on the first call and then shared, cursor included, by the walk and the locate benchmark.
// Each positions the cursor itself, so neither depends on where the other left it.
db::TClientDataSet& Table() {
  static std::unique_ptr<db::TClientDataSet> ds = [] {
    auto t = std::make_unique<db::TClientDataSet>();
    t->FieldDefs().Add("numero", db::ftString, 10);
    t->FieldDefs().Add("nombre", db::ftString, 30);
    t->FieldDefs().Add("curso", db::ftInteger);
    t->FieldDefs().Add("nota", db::ftFloat);
    t->CreateDataSet();
    // The fields are looked up by name once, before the loop, and the references then serve every
    // appended row.
    auto& numero = t->FieldByName("numero");
    auto& nombre = t->FieldByName("nombre");
    auto& curso = t->FieldByName("curso");
    auto& nota = t->FieldByName("nota");
    for (int i = 0; i < kRows; ++i) {
      t->Append();
      numero.SetAsString(Numero(i));
      nombre.SetAsString(Nombre(i));
      curso.SetAsInteger(Curso(i));
      nota.SetAsFloat(Nota(i));
      t->Post();
    }
    return t;
  }();
  return *ds;
}

// Holds the same rows as Table(), since both loops take their values from the same four functions.
sqlite3* Sqlite() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    sqlite3_open(":memory:", &d);
    sqlite3_exec(d, "CREATE TABLE alumnos(numero TEXT, nombre TEXT, curso INTEGER, nota REAL)", nullptr, nullptr, nullptr);
    // One transaction spans all the inserts; without it each INSERT would commit on its own and
    // the load would be much slower.
    sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(d, "INSERT INTO alumnos VALUES(?, ?, ?, ?)", -1, &ins, nullptr);
    for (int i = 0; i < kRows; ++i) {
      const std::string n = Numero(i), m = Nombre(i);
      // SQLITE_TRANSIENT makes SQLite copy the text. The strings die at the end of each pass,
      // while a binding outlives the reset.
      sqlite3_bind_text(ins, 1, n.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 2, m.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ins, 3, Curso(i));
      sqlite3_bind_double(ins, 4, Nota(i));
      sqlite3_step(ins);
      // A stepped statement must be reset before new values can be bound to it.
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
    return d;
  }();
  return db;
}

void BM_WalkDataSet(benchmark::State& state) {
  db::TClientDataSet& t = Table();
  db::TField& numero = t.FieldByName("numero");
  db::TField& curso = t.FieldByName("curso");
  db::TField& nota = t.FieldByName("nota");
  int64_t sum = 0;
  for (auto _ : state) {
    int rows = 0;
    for (t.First(); !t.Eof(); t.Next()) {
      // The sum gives every read a use, so the compiler can't drop it. Row 99 adds 6 characters +
      // 6 + 9, its 9.9 being truncated.
      sum += static_cast<int64_t>(numero.AsString().size()) + curso.AsInteger() + static_cast<int64_t>(nota.AsFloat());
      ++rows;
    }
    if (rows != kRows) state.SkipWithError("wrong row count");
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_WalkDataSet)->Unit(benchmark::kMillisecond);

void BM_WalkSqlite(benchmark::State& state) {
  sqlite3* d = Sqlite();
  sqlite3_stmt* st = nullptr;
  // Prepared once outside the timed loop, so the walk's figure leaves out parsing the SQL.
  sqlite3_prepare_v2(d, "SELECT numero, curso, nota FROM alumnos", -1, &st, nullptr);
  int64_t sum = 0;
  for (auto _ : state) {
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      // Building a string charges this side for copying the text of each row, not just for reading
      // its length.
      std::string n(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), static_cast<size_t>(sqlite3_column_bytes(st, 0)));
      sum += static_cast<int64_t>(n.size()) + sqlite3_column_int(st, 1) + static_cast<int64_t>(sqlite3_column_double(st, 2));
      ++rows;
    }
    // Rewinds the statement so that the next iteration starts again at the first row.
    sqlite3_reset(st);
    if (rows != kRows) state.SkipWithError("wrong row count");
  }
  sqlite3_finalize(st);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_WalkSqlite)->Unit(benchmark::kMillisecond);

void BM_LocateDataSet(benchmark::State& state) {
  db::TClientDataSet& t = Table();
  db::TField& numero = t.FieldByName("numero");
  for (auto _ : state) {
    for (int k = 0; k < kLocates; ++k) {
      const std::string key = Numero(Target(k));
      // Reading the field back checks that the cursor really stands on the row found. The keys
      // start at rows 13, 7932 and 15851.
      if (!t.Locate("numero", rtl::OleVariant::FromString(key), 0) || numero.AsString() != key)
        state.SkipWithError("not found");
    }
  }
  state.SetItemsProcessed(state.iterations() * kLocates);
}
BENCHMARK(BM_LocateDataSet)->Unit(benchmark::kMillisecond);

void BM_LocateSqlite(benchmark::State& state) {
  sqlite3* d = Sqlite();
  sqlite3_stmt* st = nullptr;
  // With no index SQLite scans from the first row, and LIMIT 1 ends the scan at the match: the key
  // of row 13 costs 14 rows, that of row 7932 costs 7933.
  sqlite3_prepare_v2(d, "SELECT rowid FROM alumnos WHERE numero = ? LIMIT 1", -1, &st, nullptr);
  for (auto _ : state) {
    for (int k = 0; k < kLocates; ++k) {
      const std::string key = Numero(Target(k));
      sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_ROW) state.SkipWithError("not found");
      // The column has to be read before the reset, which ends access to the current row.
      benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
      sqlite3_reset(st);
    }
  }
  sqlite3_finalize(st);
  state.SetItemsProcessed(state.iterations() * kLocates);
}
BENCHMARK(BM_LocateSqlite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Both tables are filled here, before any benchmark runs, so that no measured time includes the
  // loading.
  Table();
  Sqlite();
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto r = reporter.Results();
  std::printf("\nThe in-memory table against SQLite :memory: in the same run (goal >= 1.0x):\n");
  const struct {
    const char* name;
    const char* ours;
    const char* anchor;
    int items;
    const char* unit;
  } lines[] = {{"walk", "BM_WalkDataSet", "BM_WalkSqlite", kRows, "M rows/s"},
               {"locate", "BM_LocateDataSet", "BM_LocateSqlite", kLocates, "K searches/s"}};
  for (const auto& l : lines) {
    auto a = r.find(l.ours), b = r.find(l.anchor);
    // A side that is absent from the results, for instance filtered out, drops the whole line; the
    // time check also guards the divisions by it.
    if (a == r.end() || b == r.end() || a->second <= 0) continue;
    // The times are in milliseconds per iteration; rows in millions, searches in thousands.
    const double unit = l.items == kRows ? 1e6 : 1e3;
    // A walk of 5 ms gives 100000 / 5 * 1e3 / 1e6 = 20 M rows/s. Both sides handle the same number
    // of items, so the ratio is simply SQLite's time over the table's: above 1 the table is
    // faster.
    std::printf("  %-7s table %9.2f %s   SQLite %9.2f %s   %5.2fx\n", l.name, l.items / a->second * 1e3 / unit, l.unit,
                l.items / b->second * 1e3 / unit, l.unit, b->second / a->second);
  }
  benchmark::Shutdown();
  return 0;
}
