// The table component on an encrypted database file against SQLite's C API on a file, in the
// same run, with the program's pupil table (texts, a SMALLINT; a unique index on "numero" and an
// index on "ape1;ape2;nomb"; SQLite with the same indexes, prepared statements and
// synchronous=FULL, as our commits are durable):
//  - post:    10 000 rows posted in one transaction / one transaction of INSERTs;
//  - post 1:  100 posts outside a transaction / 100 autocommit INSERTs;
//  - locate:  1 000 Locate calls on "numero" through its index / an indexed SELECT;
//  - walk:    First .. Next over every row reading three fields / stepping a SELECT;
//  - compact: compaction of the file with 30 % of the rows deleted / VACUUM.
// Rows: BENCH_COMPONENT_ROWS (default 100 000). Prints each figure as a ratio (goal >= 1.0x).
// Run: bench_components --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"

namespace {

constexpr int kPosts = 10000;
constexpr int kLocates = 1000;

int Rows() {
  static const int rows = std::getenv("BENCH_COMPONENT_ROWS") ? std::atoi(std::getenv("BENCH_COMPONENT_ROWS")) : 100000;
  return rows;
}

std::string Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-bench-components-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

std::string Numero(int i) { return std::to_string(10000000 + i); }
std::string Ape(int i) { return "APELLIDO" + std::to_string(i * 7919 % 977); }
int Target(int k) { return static_cast<int>((static_cast<int64_t>(k) * 7919 + 13) % Rows()); }

// --- ours

std::unique_ptr<TKMRDatabase> MakeDatabase(const std::string& path, const std::string& name) {
  auto db = std::make_unique<TKMRDatabase>();
  db->SetDatabaseName(name);
  db->SetDatabaseFileName(path);
  db->SetPassword("secreto");
  db->SetCryptoAlgorithm(1);
  db->SetSilentMode(true);
  db->SetMaxConnections(100);
  return db;
}

void CreateTable() {
  TKMRTable t;
  t.SetDatabaseName("BENCH");
  t.SetTableName("alumnos");
  t.FieldDefs().Add("numero", db::ftString, 8, true);
  t.FieldDefs().Add("ape1", db::ftString, 30);
  t.FieldDefs().Add("ape2", db::ftString, 30);
  t.FieldDefs().Add("nomb", db::ftString, 30);
  t.FieldDefs().Add("norden", db::ftSmallint);
  t.IndexDefs().Add("numero", "numero", db::ixPrimary | db::ixUnique);
  t.IndexDefs().Add("nombres", "ape1;ape2;nomb", 0);
  t.CreateTable();
}

void PostRows(TKMRTable& t, int first, int count) {
  db::TField& numero = t.FieldByName("numero");
  db::TField& ape1 = t.FieldByName("ape1");
  db::TField& ape2 = t.FieldByName("ape2");
  db::TField& nomb = t.FieldByName("nomb");
  db::TField& norden = t.FieldByName("norden");
  for (int i = first; i < first + count; ++i) {
    t.Append();
    numero.SetAsString(Numero(i));
    ape1.SetAsString(Ape(i));
    ape2.SetAsString(Ape(i + 1));
    nomb.SetAsString("NOMBRE");
    norden.SetAsInteger(i % 30);
    t.Post();
  }
}

struct Ours {
  std::unique_ptr<TKMRDatabase> db;
  std::unique_ptr<TKMRTable> table;
  std::string path;
  Ours() {
    KMRMainStart();
    path = Folder() + "/ours.KMR";
    db = MakeDatabase(path, "BENCH");
    db->CreateDatabase();
    db->OpenConnection();
    CreateTable();
    table = std::make_unique<TKMRTable>();
    table->SetDatabaseName("BENCH");
    table->SetTableName("alumnos");
    table->SetIndexName("numero");
    table->Open();
    db->StartTransaction();
    PostRows(*table, 0, Rows());
    db->Commit();
  }
};

Ours& OurTable() {
  static Ours ours;
  return ours;
}

// --- SQLite

sqlite3* OpenSqlite(const std::string& path) {
  sqlite3* d = nullptr;
  sqlite3_open(path.c_str(), &d);
  sqlite3_exec(d, "PRAGMA synchronous=FULL; PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr);
  return d;
}

void SqliteInsert(sqlite3* d, int first, int count) {
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(d, "INSERT INTO alumnos VALUES(?, ?, ?, ?, ?)", -1, &ins, nullptr);
  for (int i = first; i < first + count; ++i) {
    const std::string n = Numero(i), a = Ape(i), b = Ape(i + 1);
    sqlite3_bind_text(ins, 1, n.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, a.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, b.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 4, "NOMBRE", -1, SQLITE_STATIC);
    sqlite3_bind_int(ins, 5, i % 30);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
}

sqlite3* Sqlite() {
  static sqlite3* d = [] {
    sqlite3* s = OpenSqlite(Folder() + "/theirs.db");
    sqlite3_exec(s,
                 "CREATE TABLE alumnos(numero TEXT NOT NULL, ape1 TEXT, ape2 TEXT, nomb TEXT, norden INTEGER);"
                 "CREATE UNIQUE INDEX numero ON alumnos(numero);"
                 "CREATE INDEX nombres ON alumnos(ape1, ape2, nomb);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(s, "BEGIN", nullptr, nullptr, nullptr);
    SqliteInsert(s, 0, Rows());
    sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
    return s;
  }();
  return d;
}

// --- posts

void BM_PostOurs(benchmark::State& state) {
  Ours& o = OurTable();
  static int next = Rows() + 1000000;
  for (auto _ : state) {
    o.db->StartTransaction();
    PostRows(*o.table, next, kPosts);
    o.db->Commit();
    next += kPosts;
  }
  state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_PostOurs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PostSqlite(benchmark::State& state) {
  sqlite3* d = Sqlite();
  static int next = Rows() + 1000000;
  for (auto _ : state) {
    sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
    SqliteInsert(d, next, kPosts);
    sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
    next += kPosts;
  }
  state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_PostSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- single posts, each its own durable commit

constexpr int kSinglePosts = 100;

void BM_PostSingleOurs(benchmark::State& state) {
  Ours& o = OurTable();
  static int next = Rows() + 5000000;
  for (auto _ : state) {
    PostRows(*o.table, next, kSinglePosts);
    next += kSinglePosts;
  }
  state.SetItemsProcessed(state.iterations() * kSinglePosts);
}
BENCHMARK(BM_PostSingleOurs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InsertSingleSqlite(benchmark::State& state) {
  sqlite3* d = Sqlite();
  static int next = Rows() + 5000000;
  for (auto _ : state) {
    SqliteInsert(d, next, kSinglePosts);
    next += kSinglePosts;
  }
  state.SetItemsProcessed(state.iterations() * kSinglePosts);
}
BENCHMARK(BM_InsertSingleSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- locate

void BM_LocateOurs(benchmark::State& state) {
  TKMRTable& t = *OurTable().table;
  db::TField& numero = t.FieldByName("numero");
  for (auto _ : state) {
    for (int k = 0; k < kLocates; ++k) {
      const std::string key = Numero(Target(k));
      if (!t.Locate("numero", rtl::OleVariant::FromString(key), 0) || numero.AsString() != key)
        state.SkipWithError("not found");
    }
  }
  state.SetItemsProcessed(state.iterations() * kLocates);
}
BENCHMARK(BM_LocateOurs)->Unit(benchmark::kMillisecond);

void BM_LocateSqlite(benchmark::State& state) {
  sqlite3* d = Sqlite();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(d, "SELECT rowid, numero FROM alumnos WHERE numero = ? LIMIT 1", -1, &st, nullptr);
  for (auto _ : state) {
    for (int k = 0; k < kLocates; ++k) {
      const std::string key = Numero(Target(k));
      sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_ROW) state.SkipWithError("not found");
      benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
      sqlite3_reset(st);
    }
  }
  sqlite3_finalize(st);
  state.SetItemsProcessed(state.iterations() * kLocates);
}
BENCHMARK(BM_LocateSqlite)->Unit(benchmark::kMillisecond);

// --- walk

void BM_WalkOurs(benchmark::State& state) {
  TKMRTable& t = *OurTable().table;
  db::TField& numero = t.FieldByName("numero");
  db::TField& ape1 = t.FieldByName("ape1");
  db::TField& norden = t.FieldByName("norden");
  int64_t sum = 0;
  int rows = 0;
  for (auto _ : state) {
    rows = 0;
    for (t.First(); !t.Eof(); t.Next()) {
      sum += static_cast<int64_t>(numero.AsString().size() + ape1.AsString().size()) + norden.AsInteger();
      ++rows;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["rows"] = rows;
}
BENCHMARK(BM_WalkOurs)->Unit(benchmark::kMillisecond);

void BM_WalkSqlite(benchmark::State& state) {
  sqlite3* d = Sqlite();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(d, "SELECT numero, ape1, norden FROM alumnos ORDER BY numero", -1, &st, nullptr);
  int64_t sum = 0;
  int rows = 0;
  for (auto _ : state) {
    rows = 0;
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
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["rows"] = rows;
}
BENCHMARK(BM_WalkSqlite)->Unit(benchmark::kMillisecond);

// --- compaction (a fresh file of Rows() rows, 30 % deleted, each iteration)

void BM_CompactOurs(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = Folder() + "/compact.KMR";
    std::filesystem::remove(path);
    auto db = MakeDatabase(path, "COMPACT");
    db->CreateDatabase();
    db->OpenConnection();
    {
      TKMRTable t;
      t.SetDatabaseName("COMPACT");
      t.SetTableName("alumnos");
      t.FieldDefs().Add("numero", db::ftString, 8, true);
      t.FieldDefs().Add("ape1", db::ftString, 30);
      t.FieldDefs().Add("ape2", db::ftString, 30);
      t.FieldDefs().Add("nomb", db::ftString, 30);
      t.FieldDefs().Add("norden", db::ftSmallint);
      t.IndexDefs().Add("numero", "numero", db::ixPrimary | db::ixUnique);
      t.IndexDefs().Add("nombres", "ape1;ape2;nomb", 0);
      t.CreateTable();
      t.Open();
      db->StartTransaction();
      PostRows(t, 0, Rows());
      int n = 0;
      for (t.First(); !t.Eof();)
        if (n++ % 10 < 3)
          t.Delete();
        else
          t.Next();
      db->Commit();
      t.Close();
    }
    db->CloseConnection();
    state.ResumeTiming();
    db->CompactDatabase();
  }
}
BENCHMARK(BM_CompactOurs)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_VacuumSqlite(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = Folder() + "/vacuum.db";
    std::filesystem::remove(path);
    sqlite3* d = OpenSqlite(path);
    sqlite3_exec(d,
                 "CREATE TABLE alumnos(numero TEXT NOT NULL, ape1 TEXT, ape2 TEXT, nomb TEXT, norden INTEGER);"
                 "CREATE UNIQUE INDEX numero ON alumnos(numero);"
                 "CREATE INDEX nombres ON alumnos(ape1, ape2, nomb);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
    SqliteInsert(d, 0, Rows());
    sqlite3_exec(d, "DELETE FROM alumnos WHERE rowid % 10 < 3; COMMIT;", nullptr, nullptr, nullptr);
    state.ResumeTiming();
    sqlite3_exec(d, "VACUUM", nullptr, nullptr, nullptr);
    state.PauseTiming();
    sqlite3_close(d);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_VacuumSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  OurTable();
  Sqlite();
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto r = reporter.Results();
  std::printf("\nThe table component on an encrypted file against SQLite on a file, %d rows (goal >= 1.0x):\n", Rows());
  const struct {
    const char* name;
    const char* ours;
    const char* anchor;
  } lines[] = {{"post", "BM_PostOurs/iterations:3", "BM_PostSqlite/iterations:3"},
               {"post 1", "BM_PostSingleOurs/iterations:3", "BM_InsertSingleSqlite/iterations:3"},
               {"locate", "BM_LocateOurs", "BM_LocateSqlite"},
               {"walk", "BM_WalkOurs", "BM_WalkSqlite"},
               {"compact", "BM_CompactOurs/iterations:1", "BM_VacuumSqlite/iterations:1"}};
  for (const auto& l : lines) {
    auto a = r.find(l.ours), b = r.find(l.anchor);
    if (a == r.end() || b == r.end() || a->second <= 0) continue;
    std::printf("  %-8s ours %10.2f ms   SQLite %10.2f ms   %5.2fx\n", l.name, a->second, b->second,
                b->second / a->second);
  }
  OurTable().table->Close();
  OurTable().db->CloseConnection();
  std::filesystem::remove_all(Folder());
  benchmark::Shutdown();
  return 0;
}
