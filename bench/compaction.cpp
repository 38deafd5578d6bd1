// Compaction of the program's pupil table on an encrypted file against SQLite's VACUUM, in the
// same run: a fresh file of BENCH_COMPACTION_ROWS rows (default 100 000; the unique index
// "numero" and the index "ape1;ape2;nomb", SQLite with the same indexes and synchronous=FULL)
// with 30 % of the rows deleted is compacted (TKMRDatabase::CompactDatabase: a new file, every
// table copied, the new file renamed over the old one) / vacuumed. Prints the ratio (goal >= 1.0x).
// Run: bench_compaction --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "bench/TempFolder.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"

namespace {

// The environment is read once and the result kept, so both benchmarks and the printed summary
// work with the same row count. Text that atoi cannot read gives 0 rows.
int Rows() {
  static const int rows = std::getenv("BENCH_COMPACTION_ROWS") ? std::atoi(std::getenv("BENCH_COMPACTION_ROWS")) : 100000;
  return rows;
}

// The offset keeps the number at eight digits, the width of the "numero" field, so text order
// equals row order: row 42 gives "10000042".
std::string Numero(int i) { return std::to_string(10000000 + i); }
// Scatters the surnames so that neighbouring rows land far apart in the name index: rows 0, 1 and
// 2 give 0, 103 and 206. As 977 is prime, the names repeat only after 977 rows.
std::string Ape(int i) { return "APELLIDO" + std::to_string(i * 7919 % 977); }
// Every tenth row from 0 to 2 of each ten goes.
bool Deleted(int n) { return n % 10 < 3; }

void BM_CompactOurs(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = bench::TempFolder() + "/compact.KMR";
    // Every repetition runs this function again, so the file left by the previous one has to go
    // before CreateDatabase.
    std::filesystem::remove(path);
    auto db = std::make_unique<TKMRDatabase>();
    db->SetDatabaseName("COMPACT");
    db->SetDatabaseFileName(path);
    db->SetPassword("secreto");
    db->SetCryptoAlgorithm(1);
    db->SetSilentMode(true);
    db->SetMaxConnections(100);
    db->CreateDatabase();
    db->OpenConnection();
    {
      // The inner block destroys the table before the connection closes and the compaction starts.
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
      for (int i = 0; i < Rows(); ++i) {
        t.Append();
        t.FieldByName("numero").SetAsString(Numero(i));
        t.FieldByName("ape1").SetAsString(Ape(i));
        t.FieldByName("ape2").SetAsString(Ape(i + 1));
        t.FieldByName("nomb").SetAsString("NOMBRE");
        t.FieldByName("norden").SetAsInteger(i % 30);
        t.Post();
      }
      int n = 0;
      // The loop has no step of its own: it relies on Delete leaving the cursor on the following
      // row, so only kept rows call Next. Here n counts rows visited, not rows left.
      for (t.First(); !t.Eof();)
        if (Deleted(n++))
          t.Delete();
        else
          t.Next();
      db->Commit();
      t.Close();
    }
    // Compaction renames a new file over this one, so the connection is closed first, still off
    // the clock.
    db->CloseConnection();
    state.ResumeTiming();
    db->CompactDatabase();
  }
}
// One iteration is enough, as each rebuilds the whole table. It also adds "/iterations:1" to the
// reported name, which main looks up.
BENCHMARK(BM_CompactOurs)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_VacuumSqlite(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = bench::TempFolder() + "/vacuum.db";
    std::filesystem::remove(path);
    sqlite3* d = nullptr;
    sqlite3_open(path.c_str(), &d);
    sqlite3_exec(d,
                 "PRAGMA synchronous=FULL; PRAGMA journal_mode=DELETE;"
                 "CREATE TABLE alumnos(numero TEXT NOT NULL, ape1 TEXT, ape2 TEXT, nomb TEXT, norden INTEGER);"
                 "CREATE UNIQUE INDEX numero ON alumnos(numero);"
                 "CREATE INDEX nombres ON alumnos(ape1, ape2, nomb); BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(d, "INSERT INTO alumnos VALUES(?, ?, ?, 'NOMBRE', ?)", -1, &ins, nullptr);
    for (int i = 0; i < Rows(); ++i) {
      const std::string n = Numero(i), a = Ape(i), b = Ape(i + 1);
      sqlite3_bind_text(ins, 1, n.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 2, a.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 3, b.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ins, 4, i % 30);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    // Rowids start at 1, so rowid - 1 is the loop's i and the same rows go as in Deleted: rowids
    // 1, 2, 3, 11 and so on. The COMMIT must precede VACUUM, which cannot run inside a
    // transaction.
    sqlite3_exec(d, "DELETE FROM alumnos WHERE (rowid - 1) % 10 < 3; COMMIT;", nullptr, nullptr, nullptr);
    state.ResumeTiming();
    sqlite3_exec(d, "VACUUM", nullptr, nullptr, nullptr);
    state.PauseTiming();
    sqlite3_close(d);
    // The clock must be running when the iteration ends, because the next PauseTiming or the end
    // of the loop stops it.
    state.ResumeTiming();
  }
}
BENCHMARK(BM_VacuumSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  KMRMainStart();
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto r = reporter.Results();
  auto a = r.find("BM_CompactOurs/iterations:1"), b = r.find("BM_VacuumSqlite/iterations:1");
  // Prints nothing if a filter left out either benchmark. The ratio is SQLite's time over ours, so
  // 300 ms against 200 ms gives 1.50x.
  if (a != r.end() && b != r.end() && a->second > 0)
    std::printf("\nCompaction of %d rows, 30 %% deleted: ours %.1f ms, SQLite VACUUM %.1f ms, %.2fx (goal >= 1.0x)\n",
                Rows(), a->second, b->second, b->second / a->second);
  KMRMainEnd();
  bench::RemoveTempFolder();
  benchmark::Shutdown();
  return 0;
}
