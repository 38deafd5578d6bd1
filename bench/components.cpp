// The engine's table component on an encrypted database file against SQLite's C API on a file
// (prepared statements, the same indexes, synchronous=FULL to match the engine's durable
// commits), in the same run, with the program's pupil table of 100 000 rows:
//  - post: one row posted outside a transaction (a durable commit each) against an autocommit
//    INSERT;
//  - batch: 10 000 posts inside one transaction against one transaction of 10 000 INSERTs;
//  - locate: 1 000 Locate calls on the unique index "numero" and on "ape1;ape2;nomb" against
//    an indexed SELECT of the same row;
//  - walk: First ... Next over every row reading three fields against stepping a SELECT;
//  - count: the record count of the table filtered on curso against SELECT COUNT(*) ... WHERE.
// Prints each figure's throughput ratio, ours over SQLite's (goal >= 1.0x).
// The searches, the walk and the count run first, on the 100 000 rows of both; the posts after.
// Run: bench_components --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "bench/TempFolder.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"

namespace {

constexpr int kRows = 100000;
constexpr int kPosts = 100;
constexpr int kBatch = 10000;
constexpr int kLocates = 1000;

std::string Numero(int i) { return std::to_string(200000 + i); }
std::string Ape(int i) { return "APELLIDO" + std::to_string(i % 997); }
std::string Nomb(int i) { return "NOMBRE" + std::to_string(i); }
const char* Curso(int i) { return i % 2 == 0 ? "3" : "6"; }
int Target(int k) { return static_cast<int>((static_cast<int64_t>(k) * 7919 + 13) % kRows); }

// Rows added by the post benchmarks take numbers after the table's.
int& NextRow() {
  static int next = kRows;
  return next;
}

struct Engine {
  Engine() {
    KMRMainStart();
    database = std::make_unique<TKMRDatabase>();
    database->SetDatabaseName("BDID");
    database->SetDatabaseFileName(bench::TempFolder() + "/bench.KMR");
    database->SetPassword("secreto");
    database->SetCryptoAlgorithm(1);
    database->CreateDatabase();
    table = std::make_unique<TKMRTable>();
    table->SetDatabaseName("BDID");
    table->SetTableName("alumnos");
    table->FieldDefs().Add("numero", db::ftString, 6, true);
    table->FieldDefs().Add("ape1", db::ftString, 30);
    table->FieldDefs().Add("ape2", db::ftString, 30);
    table->FieldDefs().Add("nomb", db::ftString, 30);
    table->FieldDefs().Add("curso", db::ftString, 1);
    table->FieldDefs().Add("norden", db::ftSmallint);
    table->IndexDefs().Add("numero", "numero", db::ixPrimary | db::ixUnique);
    table->IndexDefs().Add("nombres", "ape1;ape2;nomb", 0);
    table->CreateTable();
    table->Open();
    database->StartTransaction();
    for (int i = 0; i < kRows; ++i) Append(i);
    database->Commit(true);
  }
  ~Engine() {
    table.reset();
    database.reset();
    KMRMainEnd();
  }
  void Append(int i) {
    table->Append();
    table->FieldByName("numero").SetAsString(Numero(i));
    table->FieldByName("ape1").SetAsString(Ape(i));
    table->FieldByName("ape2").SetAsString(Ape(i / 7));
    table->FieldByName("nomb").SetAsString(Nomb(i));
    table->FieldByName("curso").SetAsString(Curso(i));
    table->FieldByName("norden").SetAsInteger(i % 30);
    table->Post();
  }
  std::unique_ptr<TKMRDatabase> database;
  std::unique_ptr<TKMRTable> table;
};

std::unique_ptr<Engine>& TheEngine() {
  static std::unique_ptr<Engine> engine;
  return engine;
}

Engine& Ours() {
  if (!TheEngine()) TheEngine() = std::make_unique<Engine>();
  return *TheEngine();
}

void SqliteInsert(sqlite3_stmt* ins, int i) {
  const std::string n = Numero(i), a = Ape(i), b = Ape(i / 7), m = Nomb(i);
  sqlite3_bind_text(ins, 1, n.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(ins, 2, a.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(ins, 3, b.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(ins, 4, m.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(ins, 5, Curso(i), -1, SQLITE_STATIC);
  sqlite3_bind_int(ins, 6, i % 30);
  if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
  sqlite3_reset(ins);
}

sqlite3* Sqlite() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    sqlite3_open((bench::TempFolder() + "/bench.sqlite").c_str(), &d);
    sqlite3_exec(d, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_exec(d,
                 "CREATE TABLE alumnos(numero TEXT PRIMARY KEY, ape1 TEXT, ape2 TEXT, nomb TEXT, curso TEXT, "
                 "norden INTEGER); CREATE INDEX nombres ON alumnos(ape1, ape2, nomb)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(d, "INSERT INTO alumnos VALUES(?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
    for (int i = 0; i < kRows; ++i) SqliteInsert(ins, i);
    sqlite3_finalize(ins);
    sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
    return d;
  }();
  return db;
}


// ---- locate

void BM_LocateNumeroOurs(benchmark::State& state) {
  Engine& e = Ours();
  e.table->SetIndexName("numero");
  db::TField& numero = e.table->FieldByName("numero");
  for (auto _ : state)
    for (int k = 0; k < kLocates; ++k) {
      const std::string key = Numero(Target(k));
      if (!e.table->Locate("numero", rtl::OleVariant::FromString(key), 0) || numero.AsString() != key)
        state.SkipWithError("not found");
    }
  state.SetItemsProcessed(state.iterations() * kLocates);
}
BENCHMARK(BM_LocateNumeroOurs)->Unit(benchmark::kMillisecond);

void BM_LocateNumeroSqlite(benchmark::State& state) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(Sqlite(), "SELECT numero FROM alumnos WHERE numero = ?", -1, &st, nullptr);
  for (auto _ : state)
    for (int k = 0; k < kLocates; ++k) {
      const std::string key = Numero(Target(k));
      sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_ROW) state.SkipWithError("not found");
      sqlite3_reset(st);
    }
  sqlite3_finalize(st);
  state.SetItemsProcessed(state.iterations() * kLocates);
}
BENCHMARK(BM_LocateNumeroSqlite)->Unit(benchmark::kMillisecond);

void BM_LocateNameOurs(benchmark::State& state) {
  Engine& e = Ours();
  e.table->SetIndexName("nombres");
  db::TField& numero = e.table->FieldByName("numero");
  for (auto _ : state)
    for (int k = 0; k < kLocates; ++k) {
      const int i = Target(k);
      const rtl::OleVariant key = rtl::OleVariant::ArrayOf({rtl::OleVariant::FromString(Ape(i)),
                                                            rtl::OleVariant::FromString(Ape(i / 7)),
                                                            rtl::OleVariant::FromString(Nomb(i))});
      if (!e.table->Locate("ape1;ape2;nomb", key, 0) || numero.AsString() != Numero(i)) state.SkipWithError("not found");
    }
  state.SetItemsProcessed(state.iterations() * kLocates);
}
BENCHMARK(BM_LocateNameOurs)->Unit(benchmark::kMillisecond);

void BM_LocateNameSqlite(benchmark::State& state) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(Sqlite(), "SELECT numero FROM alumnos WHERE ape1 = ? AND ape2 = ? AND nomb = ? LIMIT 1", -1, &st,
                     nullptr);
  for (auto _ : state)
    for (int k = 0; k < kLocates; ++k) {
      const int i = Target(k);
      const std::string a = Ape(i), b = Ape(i / 7), m = Nomb(i);
      sqlite3_bind_text(st, 1, a.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, b.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, m.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_ROW) state.SkipWithError("not found");
      sqlite3_reset(st);
    }
  sqlite3_finalize(st);
  state.SetItemsProcessed(state.iterations() * kLocates);
}
BENCHMARK(BM_LocateNameSqlite)->Unit(benchmark::kMillisecond);

// ---- walk and count (over every row the table holds by then)

void BM_WalkOurs(benchmark::State& state) {
  Engine& e = Ours();
  e.table->SetIndexName("");
  db::TField& numero = e.table->FieldByName("numero");
  db::TField& ape1 = e.table->FieldByName("ape1");
  db::TField& norden = e.table->FieldByName("norden");
  int64_t sum = 0, rows = 0;
  for (auto _ : state)
    for (e.table->First(); !e.table->Eof(); e.table->Next()) {
      sum += static_cast<int64_t>(numero.AsString().size() + ape1.AsString().size()) + norden.AsInteger();
      ++rows;
    }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(rows);
}
BENCHMARK(BM_WalkOurs)->Unit(benchmark::kMillisecond);

void BM_WalkSqlite(benchmark::State& state) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(Sqlite(), "SELECT numero, ape1, norden FROM alumnos", -1, &st, nullptr);
  int64_t sum = 0, rows = 0;
  for (auto _ : state) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string n(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), static_cast<size_t>(sqlite3_column_bytes(st, 0)));
      std::string a(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), static_cast<size_t>(sqlite3_column_bytes(st, 1)));
      sum += static_cast<int64_t>(n.size() + a.size()) + sqlite3_column_int(st, 2);
      ++rows;
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(rows);
}
BENCHMARK(BM_WalkSqlite)->Unit(benchmark::kMillisecond);

void BM_CountOurs(benchmark::State& state) {
  Engine& e = Ours();
  e.table->SetFilterText("curso = '3'");
  int64_t sum = 0;
  for (auto _ : state) {
    e.table->SetFiltered(true);
    sum += e.table->RecordCount();
    e.table->SetFiltered(false);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_CountOurs)->Unit(benchmark::kMillisecond);

void BM_CountSqlite(benchmark::State& state) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(Sqlite(), "SELECT COUNT(*) FROM alumnos WHERE curso = '3'", -1, &st, nullptr);
  int64_t sum = 0;
  for (auto _ : state) {
    if (sqlite3_step(st) == SQLITE_ROW) sum += sqlite3_column_int64(st, 0);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_CountSqlite)->Unit(benchmark::kMillisecond);

// ---- posts

void BM_PostOurs(benchmark::State& state) {
  Engine& e = Ours();
  for (auto _ : state)
    for (int k = 0; k < kPosts; ++k) e.Append(NextRow()++);
  state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_PostOurs)->Unit(benchmark::kMillisecond);

void BM_PostSqlite(benchmark::State& state) {
  sqlite3* d = Sqlite();
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(d, "INSERT INTO alumnos VALUES(?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
  for (auto _ : state)
    for (int k = 0; k < kPosts; ++k) SqliteInsert(ins, NextRow()++);
  sqlite3_finalize(ins);
  state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_PostSqlite)->Unit(benchmark::kMillisecond);

void BM_BatchOurs(benchmark::State& state) {
  Engine& e = Ours();
  for (auto _ : state) {
    e.database->StartTransaction();
    for (int k = 0; k < kBatch; ++k) e.Append(NextRow()++);
    e.database->Commit(true);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_BatchOurs)->Unit(benchmark::kMillisecond);

void BM_BatchSqlite(benchmark::State& state) {
  sqlite3* d = Sqlite();
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(d, "INSERT INTO alumnos VALUES(?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
  for (auto _ : state) {
    sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
    for (int k = 0; k < kBatch; ++k) SqliteInsert(ins, NextRow()++);
    sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(ins);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_BatchSqlite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Ours();
  Sqlite();
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto r = reporter.Results();
  std::printf("\nThe table component on an encrypted file against SQLite (synchronous=FULL), throughput ratio "
              "(goal >= 1.0x):\n");
  const struct {
    const char* name;
    const char* ours;
    const char* anchor;
  } lines[] = {{"post", "BM_PostOurs", "BM_PostSqlite"},
               {"batch", "BM_BatchOurs", "BM_BatchSqlite"},
               {"locate numero", "BM_LocateNumeroOurs", "BM_LocateNumeroSqlite"},
               {"locate names", "BM_LocateNameOurs", "BM_LocateNameSqlite"},
               {"walk", "BM_WalkOurs", "BM_WalkSqlite"},
               {"count", "BM_CountOurs", "BM_CountSqlite"}};
  for (const auto& l : lines) {
    auto a = r.find(l.ours), b = r.find(l.anchor);
    if (a == r.end() || b == r.end() || a->second <= 0) continue;
    std::printf("  %-14s ours %10.3f ms   SQLite %10.3f ms   %6.2fx\n", l.name, a->second, b->second, b->second / a->second);
  }
  TheEngine().reset();
  sqlite3_close(Sqlite());
  bench::RemoveTempFolder();
  benchmark::Shutdown();
  return 0;
}
