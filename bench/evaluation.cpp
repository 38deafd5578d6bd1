// The answer sheets' store on the engine against SQLCipher and SQLite in the same run, on a
// school of 1 000 pupils (500 sixth-year pupils with an answer row and a point row each):
//  - save: one complete sixth-year sheet (128 answers and 128 points with `numero` and `cie`)
//    saved through the data module's store: both rows found by `numero`, edited and posted in one
//    transaction committed with a flush, in the encrypted database file. The anchors find the two
//    rows by `numero` without an index and update their 130 columns in one transaction
//    (journal_mode=DELETE, synchronous=FULL; bench/sqlcipher/SheetsSql.h);
//  - read: the 128 point columns of the 500 point rows read as texts; the anchors step the same
//    SELECT.
// The anchor the goal names is SQLCipher (an encrypted file, as ours), run in a program of its own
// (bench/sqlcipher/CipherAnchor.h); plain SQLite in this process is a second anchor. Prints each
// pair's ratio (goal: the save and the read at least as fast as SQLCipher, <= 1.0x in time).
// Run: bench_evaluation --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/SheetStore.h"
#include "app/program/Datos.h"
#include "app/program/SchoolDatabase.h"
#include "bench/RatioReporter.h"
#include "bench/SchoolDrive.h"
#include "bench/TempFolder.h"
#include "bench/sqlcipher/CipherAnchor.h"
#include "bench/sqlcipher/SheetsSql.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "platform/os/Paths.h"

namespace {

using sheets::kPupils;

// Operations of one SQLCipher anchor run.
constexpr int kAnchorSaves = 200;
constexpr int kAnchorReads = 50;

program::TDMdatos& Module() {
  static std::unique_ptr<program::TDMdatos> module = [] {
    bench::CreateSchoolDrive();
    auto m = std::make_unique<program::TDMdatos>();
    for (int i = 0; i < kPupils; ++i) m->SixthYearSheets().SaveRows(sheets::Sheet(i, 0));
    return m;
  }();
  return *module;
}

sqlite3* Sqlite() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    if (sqlite3_open((bench::TempFolder() + "/anchor.sqlite").c_str(), &d) != SQLITE_OK) std::abort();
    sheets::Fill(d);
    return d;
  }();
  return db;
}

void BM_SaveSheet(benchmark::State& state) {
  evaluation::SheetStore& store = Module().SixthYearSheets();
  int k = 0;
  for (auto _ : state) {
    store.SaveRows(sheets::SaveOf(k));
    ++k;
  }
}
BENCHMARK(BM_SaveSheet)->Unit(benchmark::kMillisecond);

void BM_SaveSheetSqlite(benchmark::State& state) {
  sqlite3* d = Sqlite();
  const std::vector<sqlite3_stmt*> updates = sheets::PrepareSave(d);
  int k = 0;
  for (auto _ : state) {
    if (sheets::Save(d, updates, sheets::SaveOf(k)) != 2) state.SkipWithError("the save did not change both rows");
    ++k;
  }
  for (sqlite3_stmt* st : updates) sqlite3_finalize(st);
}
BENCHMARK(BM_SaveSheetSqlite)->Unit(benchmark::kMillisecond);

void BM_ReadPoints(benchmark::State& state) {
  Module();
  TKMRTable points;
  points.SetDatabaseName("qvel16.kmr");
  points.SetTableName("Puntuacion");
  std::vector<db::TField*> fields;
  size_t bytes = 0;
  for (auto _ : state) {
    points.Open();
    if (fields.empty())
      for (const evaluation::KeyItem& item : evaluation::SixthYearKey().items)
        fields.push_back(&points.FieldByName(std::string(item.field)));
    int rows = 0;
    for (points.First(); !points.Eof(); points.Next(), ++rows)
      for (db::TField* field : fields) bytes += field->AsString().size();
    points.Close();
    fields.clear();
    if (rows != kPupils) state.SkipWithError("wrong row count");
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ReadPoints)->Unit(benchmark::kMillisecond);

void BM_ReadPointsSqlite(benchmark::State& state) {
  sqlite3_stmt* st = sheets::PrepareRead(Sqlite());
  size_t bytes = 0;
  for (auto _ : state)
    if (sheets::Read(st, bytes) != kPupils) state.SkipWithError("wrong row count");
  sqlite3_finalize(st);
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ReadPointsSqlite)->Unit(benchmark::kMillisecond);

#ifdef SQLCIPHER_ANCHOR
void BM_SaveSheetSqlcipher(benchmark::State& state) { bench::RunCipherAnchor(state, "evaluation-save", kAnchorSaves, 1); }
void BM_ReadPointsSqlcipher(benchmark::State& state) { bench::RunCipherAnchor(state, "evaluation-read", kAnchorReads, 1); }
BENCHMARK(BM_SaveSheetSqlcipher)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPointsSqlcipher)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Module();
  Sqlite();
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto r = reporter.Results();
  std::printf("\nThe answer sheets' store against its anchors in the same run (time ratio; goal <= 1.0x of SQLCipher, "
              "each under 100 ms):\n");
  // Milliseconds per iteration (the benchmarks' unit); -1 for a benchmark that did not run.
  auto ms = [&r](const std::string& name) {
    auto it = r.find(name);
    return it == r.end() ? -1.0 : it->second;
  };
  auto ratio = [](double ours, double anchor) { return ours > 0 && anchor > 0 ? ours / anchor : -1.0; };
  for (const auto& [name, ours, cipher, plain] :
       {std::tuple{"save a sheet", "BM_SaveSheet", "BM_SaveSheetSqlcipher", "BM_SaveSheetSqlite"},
        std::tuple{"read 500 point rows", "BM_ReadPoints", "BM_ReadPointsSqlcipher", "BM_ReadPointsSqlite"}}) {
    const double o = ms(ours), c = ms(std::string(cipher) + "/iterations:1/manual_time"), p = ms(plain);
    std::printf("  %-20s ours %7.3f ms   SQLCipher %7.3f ms %6.2fx   SQLite %7.3f ms %6.2fx\n", name, o, c, ratio(o, c), p,
                ratio(o, p));
  }
  benchmark::Shutdown();
  sqlite3_close(Sqlite());
  KMRMainEnd();
  bench::RemoveTempFolder();
  return 0;
}
