// The answer sheets' store on the engine against SQLite in the same run, on a school of 1 000
// pupils (500 sixth-year pupils with an answer row and a point row each):
//  - save: one complete sixth-year sheet (128 answers and 128 points with `numero` and `cie`)
//    saved through the data module's store: both rows found by `numero`, edited and posted in one
//    transaction committed with a flush, in the encrypted database file. SQLite (plain file,
//    journal_mode=DELETE, synchronous=FULL) finds the two rows by `numero` without an index and
//    updates their 130 columns in one transaction;
//  - read: the 128 point columns of the 500 point rows read as texts; SQLite steps the same
//    SELECT.
// Prints each pair's ratio (goal: the save and the read at least as fast as SQLite, <= 1.0x in
// time). SQLCipher, the anchor the goal names, clashes with SQLite's symbols in one program: plain
// SQLite stands in, which leaves the encryption on our side only.
// Run: bench_evaluation --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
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
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "platform/os/Paths.h"

namespace {

constexpr int kSixthYear = 500;

std::string Numero(int i) { return std::to_string(200000 + i); }

// A complete sheet: every item answered and scored.
evaluation::SheetRows Sheet(int i, int round) {
  evaluation::SheetRows rows{Numero(i), "CIE" + Numero(i), {}, {}};
  for (const evaluation::KeyItem& item : evaluation::SixthYearKey().items) {
    rows.answers.push_back({item.field, std::string(1, "ABCD"[(i + round) % 4])});
    rows.points.push_back({item.field, (i + round) % 2 ? "1" : "0"});
  }
  return rows;
}

program::TDMdatos& Module() {
  static std::unique_ptr<program::TDMdatos> module = [] {
    bench::CreateSchoolDrive();
    auto m = std::make_unique<program::TDMdatos>();
    for (int i = 0; i < kSixthYear; ++i) m->SixthYearSheets().SaveRows(Sheet(i, 0));
    return m;
  }();
  return *module;
}

sqlite3* Sqlite() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    sqlite3_open((bench::TempFolder() + "/anchor.sqlite").c_str(), &d);
    sqlite3_exec(d, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    std::string columns;
    for (const evaluation::KeyItem& item : evaluation::SixthYearKey().items) columns += ", " + std::string(item.field) + " TEXT";
    for (const char* table : {"respuestas", "puntuacion"}) {
      sqlite3_exec(d, ("CREATE TABLE " + std::string(table) + "(numero TEXT, cie TEXT" + columns + ")").c_str(), nullptr,
                   nullptr, nullptr);
      sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
      for (int i = 0; i < kSixthYear; ++i) {
        const evaluation::SheetRows rows = Sheet(i, 0);
        std::string values = "'" + rows.numero + "', '" + rows.cie + "'";
        for (const evaluation::FieldWrite& w : std::string(table) == "respuestas" ? rows.answers : rows.points)
          values += ", '" + *w.text + "'";
        char* error = nullptr;
        if (sqlite3_exec(d, ("INSERT INTO " + std::string(table) + " VALUES(" + values + ")").c_str(), nullptr, nullptr,
                         &error) != SQLITE_OK) {
          std::fprintf(stderr, "anchor: %s\n", error);
          std::abort();
        }
      }
      sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
    }
    return d;
  }();
  return db;
}

void BM_SaveSheet(benchmark::State& state) {
  evaluation::SheetStore& store = Module().SixthYearSheets();
  int k = 0;
  for (auto _ : state) {
    store.SaveRows(Sheet(k % kSixthYear, k));
    ++k;
  }
}
BENCHMARK(BM_SaveSheet)->Unit(benchmark::kMillisecond);

void BM_SaveSheetSqlite(benchmark::State& state) {
  sqlite3* d = Sqlite();
  std::vector<sqlite3_stmt*> updates;
  for (const char* table : {"respuestas", "puntuacion"}) {
    std::string sql = "UPDATE " + std::string(table) + " SET cie = ?";
    for (const evaluation::KeyItem& item : evaluation::SixthYearKey().items) sql += ", " + std::string(item.field) + " = ?";
    sql += " WHERE numero = ?";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(d, sql.c_str(), -1, &st, nullptr);
    updates.push_back(st);
  }
  int k = 0;
  for (auto _ : state) {
    const evaluation::SheetRows rows = Sheet(k % kSixthYear, k);
    sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
    for (size_t t = 0; t < 2; ++t) {
      sqlite3_stmt* st = updates[t];
      int p = 1;
      sqlite3_bind_text(st, p++, rows.cie.c_str(), -1, SQLITE_TRANSIENT);
      for (const evaluation::FieldWrite& w : t == 0 ? rows.answers : rows.points)
        sqlite3_bind_text(st, p++, w.text->c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, p, rows.numero.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_DONE || sqlite3_changes(d) != 1) state.SkipWithError("update failed");
      sqlite3_reset(st);
    }
    sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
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
    if (rows != kSixthYear) state.SkipWithError("wrong row count");
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ReadPoints)->Unit(benchmark::kMillisecond);

void BM_ReadPointsSqlite(benchmark::State& state) {
  sqlite3* d = Sqlite();
  std::string sql = "SELECT numero";
  for (const evaluation::KeyItem& item : evaluation::SixthYearKey().items) sql += ", " + std::string(item.field);
  sql += " FROM puntuacion";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(d, sql.c_str(), -1, &st, nullptr);
  size_t bytes = 0;
  const int columns = static_cast<int>(evaluation::SixthYearKey().items.size());
  for (auto _ : state) {
    int rows = 0;
    for (; sqlite3_step(st) == SQLITE_ROW; ++rows)
      for (int c = 1; c <= columns; ++c)
        bytes += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                             static_cast<size_t>(sqlite3_column_bytes(st, c)))
                     .size();
    sqlite3_reset(st);
    if (rows != kSixthYear) state.SkipWithError("wrong row count");
  }
  sqlite3_finalize(st);
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ReadPointsSqlite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Module();
  Sqlite();
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto r = reporter.Results();
  std::printf("\nThe answer sheets' store against SQLite in the same run (time ratio, goal <= 1.0x; each under 100 ms):\n");
  for (const auto& [name, ours, anchor] : {std::tuple{"save a sheet", "BM_SaveSheet", "BM_SaveSheetSqlite"},
                                          std::tuple{"read 500 point rows", "BM_ReadPoints", "BM_ReadPointsSqlite"}}) {
    auto a = r.find(ours), b = r.find(anchor);
    if (a == r.end() || b == r.end() || b->second <= 0) continue;
    std::printf("  %-20s ours %8.2f ms   SQLite %8.2f ms   %5.2fx\n", name, a->second, b->second, a->second / b->second);
  }
  benchmark::Shutdown();
  sqlite3_close(Sqlite());
  KMRMainEnd();
  bench::RemoveTempFolder();
  return 0;
}
