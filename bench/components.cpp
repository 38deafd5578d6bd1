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
// Prints each figure's throughput ratio, ours over SQLite's (goal >= 1.0x). The engine's file is
// encrypted: each figure is also set against SQLCipher (AES-256, 4096-byte pages,
// synchronous=FULL), which runs in a program of its own (bench/sqlcipher/storage_sqlcipher.cpp:
// its symbols clash with SQLite's) with the same table, rows and statements (PupilsSql.h).
// The searches, the walk and the count run first, on the 100 000 rows of both; the posts after.
// Run: bench_components --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "bench/TempFolder.h"
#include "bench/sqlcipher/CipherAnchor.h"
#include "bench/sqlcipher/PupilsSql.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"

namespace {

using pupils::Ape;
using pupils::Curso;
using pupils::kBatch;
using pupils::kLocates;
using pupils::kPosts;
using pupils::kRows;
using pupils::Nomb;
using pupils::Numero;
using pupils::Target;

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

sqlite3* Sqlite() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    sqlite3_open((bench::TempFolder() + "/bench.sqlite").c_str(), &d);
    pupils::Fill(d);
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
  sqlite3_stmt* st = pupils::Prepare(Sqlite(), pupils::kLocateNumero);
  for (auto _ : state)
    for (int k = 0; k < kLocates; ++k)
      if (!pupils::LocateNumero(st, k)) state.SkipWithError("not found");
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
  sqlite3_stmt* st = pupils::Prepare(Sqlite(), pupils::kLocateNames);
  for (auto _ : state)
    for (int k = 0; k < kLocates; ++k)
      if (!pupils::LocateNames(st, k)) state.SkipWithError("not found");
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
  sqlite3_stmt* st = pupils::Prepare(Sqlite(), pupils::kWalk);
  int64_t sum = 0, rows = 0;
  for (auto _ : state) rows += pupils::Walk(st, sum);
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
  sqlite3_stmt* st = pupils::Prepare(Sqlite(), pupils::kCount);
  int64_t sum = 0;
  for (auto _ : state) sum += pupils::Count(st);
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
  sqlite3_stmt* ins = pupils::Prepare(d, pupils::kInsert);
  for (auto _ : state)
    for (int k = 0; k < kPosts; ++k) pupils::Insert(ins, NextRow()++);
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
  sqlite3_stmt* ins = pupils::Prepare(d, pupils::kInsert);
  for (auto _ : state) {
    sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
    for (int k = 0; k < kBatch; ++k) pupils::Insert(ins, NextRow()++);
    sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(ins);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_BatchSqlite)->Unit(benchmark::kMillisecond);

// ---- the encrypted anchor: SQLCipher in its own program, each figure for as many items as ours

#ifdef SQLCIPHER_ANCHOR
void BM_PostSqlcipher(benchmark::State& state) { bench::RunCipherAnchor(state, "components-post", kRows, kPosts); }
void BM_BatchSqlcipher(benchmark::State& state) { bench::RunCipherAnchor(state, "components-batch", kRows, kBatch); }
void BM_LocateNumeroSqlcipher(benchmark::State& state) {
  bench::RunCipherAnchor(state, "components-locate-numero", kRows, kLocates);
}
void BM_LocateNameSqlcipher(benchmark::State& state) {
  bench::RunCipherAnchor(state, "components-locate-names", kRows, kLocates);
}
void BM_WalkSqlcipher(benchmark::State& state) { bench::RunCipherAnchor(state, "components-walk", kRows, kRows); }
void BM_CountSqlcipher(benchmark::State& state) { bench::RunCipherAnchor(state, "components-count", kRows, 1); }
BENCHMARK(BM_PostSqlcipher)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchSqlcipher)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateNumeroSqlcipher)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateNameSqlcipher)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkSqlcipher)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountSqlcipher)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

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
    const char* cipher;
  } lines[] = {{"post", "BM_PostOurs", "BM_PostSqlite", "BM_PostSqlcipher"},
               {"batch", "BM_BatchOurs", "BM_BatchSqlite", "BM_BatchSqlcipher"},
               {"locate numero", "BM_LocateNumeroOurs", "BM_LocateNumeroSqlite", "BM_LocateNumeroSqlcipher"},
               {"locate names", "BM_LocateNameOurs", "BM_LocateNameSqlite", "BM_LocateNameSqlcipher"},
               {"walk", "BM_WalkOurs", "BM_WalkSqlite", "BM_WalkSqlcipher"},
               {"count", "BM_CountOurs", "BM_CountSqlite", "BM_CountSqlcipher"}};
  for (const auto& l : lines) {
    auto a = r.find(l.ours), b = r.find(l.anchor);
    if (a == r.end() || b == r.end() || a->second <= 0) continue;
    std::printf("  %-14s ours %10.3f ms   SQLite %10.3f ms   %6.2fx", l.name, a->second, b->second, b->second / a->second);
    auto c = r.find(std::string(l.cipher) + "/iterations:1/manual_time");
    if (c != r.end()) std::printf("   SQLCipher %10.3f ms   %6.2fx", c->second, c->second / a->second);
    std::printf("\n");
  }
  TheEngine().reset();
  sqlite3_close(Sqlite());
  bench::RemoveTempFolder();
  benchmark::Shutdown();
  return 0;
}
