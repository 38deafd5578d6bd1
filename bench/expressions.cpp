// Filter evaluation speed: rows per second for the program's dataset filters (curso='6' and
// grupo='A', numero='200123'), a LIKE and an arithmetic comparison, evaluated over one million
// in-memory rows of the test cursor's table, each read into the cursor's record buffer (a parsed
// TKMRExpression bound to the cursor, one GetBoolean per row), against SQLite counting the rows
// of the same WHERE over the same rows in an in-memory table without an index, in the same run.
// Prints each as a ratio of rows per second (goal: at least 1.0x SQLite).
// Run: bench_expressions --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "engine/values/expressions/KMRExpression.h"

// The storage engine's cursor is not part of the benchmark: the rows are read through the test
// cursor of the engine's tests, compiled in here.
#include "tests/engine/values/support/KMRTestCursor.cpp"

namespace {

constexpr int kRows = 1000000;

const char* const kNames[] = {"ANA",   "BEA",    "CARLOS", "DIANA", "ELENA",  "FERNANDO", "GLORIA", "HUGO",
                              "IRENE", "JAVIER", "LAURA",  "MARIO", "NURIA",  "OSCAR",    "PAULA",  "RAUL"};

struct Filter {
  const char* Name;
  const char* Engine;  // filter text of the engine
  const char* Sqlite;  // WHERE of SQLite
};

const Filter kFilters[] = {
    {"curso_grupo", "curso='6' and grupo='A'", "curso='6' and grupo='A'"},
    {"numero", "numero='200123'", "numero='200123'"},
    {"like", "nomb LIKE '%AR%'", "nomb LIKE '%AR%'"},
    {"arithmetic", "nota * 2 > norden + 10", "nota * 2 > norden + 10"},
};

std::string Numero(int i) { return std::to_string(200000 + i % 800000); }
const char* Curso(int i) { return i % 2 ? "6" : "3"; }
std::string Grupo(int i) { return std::string(1, static_cast<char>('A' + (i / 2) % 4)); }
int Norden(int i) { return i % 30; }
double Nota(int i) { return (i % 101) / 10.0; }

// The engine's rows: one test database with table alumnos, filled once.
struct EngineRows {
  TKMRTestDatabase Database;
  std::unique_ptr<TKMRTestCursor> Cursor;

  EngineRows() {
    TKMRFieldDefs defs;
    BuildTestFieldDefs(defs, {{"numero", aftString, 6},
                              {"nomb", aftString, 30},
                              {"curso", aftString, 1},
                              {"grupo", aftString, 1},
                              {"norden", aftSmallInt},
                              {"nota", aftFloat}});
    TKMRIndexDefs indexes;
    TKMRConstraintDefs constraints;
    Cursor = std::make_unique<TKMRTestCursor>(Database, "alumnos");
    Cursor->CreateTable(defs, indexes, constraints);
    Cursor->OpenTable(nullptr, nullptr, nullptr);
    for (int i = 0; i < kRows; ++i) {
      Cursor->AppendRecord({Numero(i), std::string(kNames[i % 16]), std::string(Curso(i)), Grupo(i),
                            std::to_string(Norden(i)), std::to_string(Nota(i))});
    }
  }
};

EngineRows& Engine() {
  static EngineRows rows;
  return rows;
}

sqlite3* Sqlite() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    sqlite3_open(":memory:", &d);
    sqlite3_exec(d,
                 "CREATE TABLE alumnos(numero TEXT, nomb TEXT, curso TEXT, grupo TEXT, norden INTEGER, nota REAL);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(d, "INSERT INTO alumnos VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < kRows; ++i) {
      const std::string numero = Numero(i), grupo = Grupo(i);
      sqlite3_bind_text(insert, 1, numero.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, kNames[i % 16], -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 3, Curso(i), -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 4, grupo.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 5, Norden(i));
      sqlite3_bind_double(insert, 6, Nota(i));
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(d, "COMMIT;", nullptr, nullptr, nullptr);
    return d;
  }();
  return db;
}

// Each stored record is read into the cursor's record buffer, as the storage engine's cursor does,
// and the filter evaluated on it.
void BM_Engine(benchmark::State& state) {
  const Filter& filter = kFilters[state.range(0)];
  TKMRTestCursor& cursor = *Engine().Cursor;
  const std::vector<TKMRMemoryBlock>& records = Engine().Database.Find("alumnos")->Records;
  const size_t size = static_cast<size_t>(cursor.DataEnd);
  TKMRExpression expression;
  expression.ParseFilter(&cursor, filter.Engine, false, false);
  int64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (const TKMRMemoryBlock& record : records) {
      std::memcpy(cursor.RecordBuffer, record.Get(), size);
      matches += expression.GetBoolean() ? 1 : 0;
    }
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetLabel(filter.Name);
}
BENCHMARK(BM_Engine)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The same through the test cursor's navigation (First, GetRecord), which looks its table up by
// name for every record: shown for information, not part of the ratio.
void BM_EngineNavigation(benchmark::State& state) {
  const Filter& filter = kFilters[state.range(0)];
  TKMRTestCursor& cursor = *Engine().Cursor;
  TKMRExpression expression;
  expression.ParseFilter(&cursor, filter.Engine, false, false);
  int64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    cursor.First();
    while (cursor.GetRecord(grmNext) == grOK) matches += expression.GetBoolean() ? 1 : 0;
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetLabel(filter.Name);
}
BENCHMARK(BM_EngineNavigation)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Sqlite(benchmark::State& state) {
  const Filter& filter = kFilters[state.range(0)];
  sqlite3_stmt* count = nullptr;
  const std::string sql = std::string("SELECT count(*) FROM alumnos WHERE ") + filter.Sqlite;
  if (sqlite3_prepare_v2(Sqlite(), sql.c_str(), -1, &count, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(Sqlite()));
  int64_t matches = 0;
  for (auto _ : state) {
    sqlite3_reset(count);
    sqlite3_step(count);
    matches = sqlite3_column_int64(count, 0);
    benchmark::DoNotOptimize(matches);
  }
  sqlite3_finalize(count);
  state.counters["matches"] = static_cast<double>(matches);
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetLabel(filter.Name);
}
BENCHMARK(BM_Sqlite)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Engine();
  Sqlite();
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto results = reporter.Results();
  std::printf("\nRows per second of the engine's filters against SQLite in the same run (goal >= 1.0x):\n");
  for (int i = 0; i < 4; ++i) {
    const std::string arg = "/" + std::to_string(i);
    auto engine = results.find("BM_Engine" + arg), sqlite = results.find("BM_Sqlite" + arg);
    if (engine == results.end() || sqlite == results.end() || engine->second <= 0) continue;
    std::printf("  %-12s engine %7.1f M rows/s   SQLite %7.1f M rows/s   %5.2fx\n", kFilters[i].Name,
                kRows / engine->second / 1e3, kRows / sqlite->second / 1e3, sqlite->second / engine->second);
  }
  benchmark::Shutdown();
  return 0;
}
