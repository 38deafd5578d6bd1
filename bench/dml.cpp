// Row-changing SQL through the query component on an encrypted database file against SQLite's
// C API on a file (prepared statements with bound parameters, the same indexes, synchronous=FULL
// to match the engine's durable commits), in the same run, on the program's pupil table
// (`numero` unique, `alux` on curso, grupo, norden) of 100 000 rows:
//  - insert tx / insert auto: single-row INSERT by ExecSQL with parameters, 100 000 in one
//    transaction, 1 000 each committed on its own;
//  - insert select: INSERT ... SELECT of 100 000 pupils into `temporal`;
//  - update tx / update auto, delete tx / delete auto: point UPDATE and DELETE by `numero`,
//    10 000 in one transaction, 1 000 each committed on its own;
//  - update half: one UPDATE of half the table;
//  - delete temporal: "delete from temporal" of 100 000 rows.
// Each benchmark runs its work once per iteration; what it needs beforehand is made with the
// timer paused. Prints each figure's throughput ratio, ours over SQLite's (goal >= 1.0x).
// DML_BENCH_POINTS=n makes the point statements n in a transaction and n/10 autocommit (each
// point statement walks the whole table today, so the full counts take many minutes).
// Run: bench_dml --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "bench/TempFolder.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRQuery.h"
#include "platform/data/Params.h"

namespace {

constexpr int kRows = 100000;
constexpr int kBatch = 10000;
constexpr int kSingles = 1000;

std::string Numero(int i) { return std::to_string(200000 + i); }
std::string Ape(int i) { return "APELLIDO" + std::to_string(i % 997); }
std::string Nomb(int i) { return "NOMBRE" + std::to_string(i % 1009); }
std::string Cie(int i) { return "CIE" + std::to_string(i * 7); }
const char* Curso(int i) { return i % 2 == 0 ? "3" : "6"; }
std::string Grupo(int i) { return std::string(1, static_cast<char>('A' + (i / 2) % 4)); }
// The point statements in one transaction; a tenth of them autocommit.
int Points() {
  static const int n = [] {
    const char* v = std::getenv("DML_BENCH_POINTS");
    return v != nullptr && std::atoi(v) >= 10 ? std::atoi(v) : kBatch;
  }();
  return n;
}

// The k-th row a point statement reaches, spread over the table.
int Target(int k) { return static_cast<int>((static_cast<int64_t>(k) * 7919 + 13) % kRows); }

const char* const kCreateAlumnos =
    "CREATE TABLE alumnos (numero VARCHAR(6) NOT NULL, ape1 VARCHAR(30), ape2 VARCHAR(30), nomb VARCHAR(30), "
    "cie VARCHAR(16), sexo VARCHAR(1), grupo VARCHAR(1), curso VARCHAR(1), codigo VARCHAR(8), medidas VARCHAR(3), "
    "norden SMALLINT";
const char* const kCreateTemporal =
    "CREATE TABLE temporal (orden INTEGER, alumno VARCHAR(93), cie VARCHAR(16), curso VARCHAR(1), grupo VARCHAR(1), "
    "numero VARCHAR(6))";
const char* const kInsert =
    "insert into alumnos (numero, ape1, ape2, nomb, cie, sexo, grupo, curso, norden) values (:pnumero, :pape1, "
    ":pape2, :pnomb, :pcie, :psexo, :pgrupo, :pcurso, :pnorden)";
const char* const kUpdate = "update alumnos set nomb=:pnomb where numero=:pnumero";
const char* const kDelete = "delete from alumnos where numero=:pnumero";
const char* const kInsertSelect =
    "insert into temporal (orden, alumno, cie, curso, grupo, numero) select norden, ape1, cie, curso, grupo, numero "
    "from alumnos where numero<'300000'";
const char* const kUpdateHalf = "update alumnos set norden=norden+1 where curso='3'";

// ---- ours: the query component, as the program uses it

struct Engine {
  Engine() {
    KMRMainStart();
    database = std::make_unique<TKMRDatabase>();
    database->SetName("BDID");
    database->SetDatabaseName("BDID");
    database->SetDatabaseFileName(bench::TempFolder() + "/bench.KMR");
    database->SetPassword("secreto");
    database->SetCryptoAlgorithm(1);
    database->CreateDatabase();
    database->SetSilentMode(true);
    database->OpenConnection();
    Exec(std::string(kCreateAlumnos) + ", UNIQUE INDEX numero (numero), INDEX alux (curso, grupo, norden))");
    Exec(kCreateTemporal);
    insert = Query(kInsert);
    update = Query(kUpdate);
    remove = Query(kDelete);
  }
  ~Engine() {
    insert.reset();
    update.reset();
    remove.reset();
    database.reset();
    KMRMainEnd();
  }
  std::unique_ptr<TKMRQuery> Query(const std::string& text) {
    auto q = std::make_unique<TKMRQuery>();
    q->SetDatabaseName("BDID");
    q->SQL().Add(text);
    return q;
  }
  int32_t Exec(const std::string& text) {
    auto q = Query(text);
    q->ExecSQL();
    return q->RowsAffected();
  }
  void Insert(int i) {
    insert->ParamByName("pnumero").SetAsString(Numero(i));
    insert->ParamByName("pape1").SetAsString(Ape(i));
    insert->ParamByName("pape2").SetAsString(Ape(i / 7));
    insert->ParamByName("pnomb").SetAsString(Nomb(i));
    insert->ParamByName("pcie").SetAsString(Cie(i));
    insert->ParamByName("psexo").SetAsString(i % 3 == 0 ? "M" : "H");
    insert->ParamByName("pgrupo").SetAsString(Grupo(i));
    insert->ParamByName("pcurso").SetAsString(Curso(i));
    insert->ParamByName("pnorden").SetAsInteger(i % 30);
    insert->ExecSQL();
  }
  void Update(int i, int round) {
    update->ParamByName("pnomb").SetAsString("CAMBIADO" + std::to_string(round));
    update->ParamByName("pnumero").SetAsString(Numero(i));
    update->ExecSQL();
    if (update->RowsAffected() != 1) std::abort();
  }
  void Delete(int i) {
    remove->ParamByName("pnumero").SetAsString(Numero(i));
    remove->ExecSQL();
    if (remove->RowsAffected() != 1) std::abort();
  }
  void InTransaction(const std::function<void()>& work) {
    database->StartTransaction();
    work();
    database->Commit(true);
  }
  // The table of kRows pupils the point statements work on (made once, untimed, unless the
  // insert benchmark made it).
  void Fill() {
    if (filled) return;
    Exec("delete from alumnos");
    InTransaction([&] {
      for (int i = 0; i < kRows; ++i) Insert(i);
    });
    filled = true;
  }

  bool filled = false;
  std::unique_ptr<TKMRDatabase> database;
  std::unique_ptr<TKMRQuery> insert, update, remove;
};

std::unique_ptr<Engine>& TheEngine() {
  static std::unique_ptr<Engine> engine;
  return engine;
}

Engine& Ours() {
  if (!TheEngine()) TheEngine() = std::make_unique<Engine>();
  return *TheEngine();
}

// ---- theirs: SQLite, prepared and bound

struct Lite {
  Lite() {
    sqlite3_open((bench::TempFolder() + "/bench.sqlite").c_str(), &db);
    Exec("PRAGMA synchronous=FULL");
    Exec(std::string(kCreateAlumnos) + ")");
    Exec("CREATE UNIQUE INDEX numero ON alumnos(numero)");
    Exec("CREATE INDEX alux ON alumnos(curso, grupo, norden)");
    Exec(kCreateTemporal);
    sqlite3_prepare_v2(db, "insert into alumnos (numero, ape1, ape2, nomb, cie, sexo, grupo, curso, norden) values "
                           "(?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "update alumnos set nomb=? where numero=?", -1, &update, nullptr);
    sqlite3_prepare_v2(db, "delete from alumnos where numero=?", -1, &remove, nullptr);
  }
  ~Lite() {
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_finalize(remove);
    sqlite3_close(db);
  }
  int Exec(const std::string& text) {
    if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    return sqlite3_changes(db);
  }
  static void Text(sqlite3_stmt* st, int n, const std::string& v) {
    sqlite3_bind_text(st, n, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  // Runs a statement that changes one row.
  void Step(sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE || sqlite3_changes(db) != 1) std::abort();
    sqlite3_reset(st);
  }
  void Insert(int i) {
    Text(insert, 1, Numero(i));
    Text(insert, 2, Ape(i));
    Text(insert, 3, Ape(i / 7));
    Text(insert, 4, Nomb(i));
    Text(insert, 5, Cie(i));
    Text(insert, 6, i % 3 == 0 ? "M" : "H");
    Text(insert, 7, Grupo(i));
    Text(insert, 8, Curso(i));
    sqlite3_bind_int(insert, 9, i % 30);
    Step(insert);
  }
  void Update(int i, int round) {
    Text(update, 1, "CAMBIADO" + std::to_string(round));
    Text(update, 2, Numero(i));
    Step(update);
  }
  void Delete(int i) {
    Text(remove, 1, Numero(i));
    Step(remove);
  }
  void InTransaction(const std::function<void()>& work) {
    Exec("BEGIN");
    work();
    Exec("COMMIT");
  }
  void Fill() {
    if (filled) return;
    Exec("delete from alumnos");
    InTransaction([&] {
      for (int i = 0; i < kRows; ++i) Insert(i);
    });
    filled = true;
  }

  bool filled = false;
  sqlite3* db = nullptr;
  sqlite3_stmt *insert = nullptr, *update = nullptr, *remove = nullptr;
};

std::unique_ptr<Lite>& TheLite() {
  static std::unique_ptr<Lite> lite;
  return lite;
}

Lite& Theirs() {
  if (!TheLite()) TheLite() = std::make_unique<Lite>();
  return *TheLite();
}

// ---- the cases, one body for both sides

template <typename Side>
void InsertTx(benchmark::State& state, Side& s) {
  for (auto _ : state) {
    state.PauseTiming();
    s.Exec("delete from alumnos");
    state.ResumeTiming();
    s.InTransaction([&] {
      for (int i = 0; i < kRows; ++i) s.Insert(i);
    });
    s.filled = true;
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Rows numbered after the table's, removed again with the timer paused.
template <typename Side>
void InsertAuto(benchmark::State& state, Side& s) {
  s.Fill();
  for (auto _ : state) {
    for (int i = kRows; i < kRows + kSingles; ++i) s.Insert(i);
    state.PauseTiming();
    s.Exec("delete from alumnos where numero>='300000'");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSingles);
}

template <typename Side>
void InsertSelect(benchmark::State& state, Side& s) {
  s.Fill();
  for (auto _ : state) {
    state.PauseTiming();
    s.Exec("delete from temporal");
    state.ResumeTiming();
    if (s.Exec(kInsertSelect) != kRows) state.SkipWithError("rows");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

template <typename Side>
void DeleteTemporal(benchmark::State& state, Side& s) {
  s.Fill();
  for (auto _ : state) {
    state.PauseTiming();
    s.Exec("delete from temporal");
    s.Exec(kInsertSelect);
    state.ResumeTiming();
    if (s.Exec("delete from temporal") != kRows) state.SkipWithError("rows");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Each run of a point UPDATE writes a value the rows have not held (SQLite skips rewriting a row
// to the same content).
int NextRound() {
  static int round = 0;
  return ++round;
}

template <typename Side>
void UpdateTx(benchmark::State& state, Side& s) {
  s.Fill();
  for (auto _ : state) {
    const int round = NextRound();
    s.InTransaction([&] {
      for (int k = 0; k < Points(); ++k) s.Update(Target(k), round);
    });
  }
  state.SetItemsProcessed(state.iterations() * Points());
}

template <typename Side>
void UpdateAuto(benchmark::State& state, Side& s) {
  s.Fill();
  for (auto _ : state) {
    const int round = NextRound();
    for (int k = 0; k < Points() / 10; ++k) s.Update(Target(k), round);
  }
  state.SetItemsProcessed(state.iterations() * (Points() / 10));
}

template <typename Side>
void UpdateHalf(benchmark::State& state, Side& s) {
  s.Fill();
  for (auto _ : state)
    if (s.Exec(kUpdateHalf) != kRows / 2) state.SkipWithError("rows");
  state.SetItemsProcessed(state.iterations() * kRows / 2);
}

// The deleted rows are put back with the timer paused.
template <typename Side>
void DeleteBy(benchmark::State& state, Side& s, int count, bool inTransaction) {
  s.Fill();
  for (auto _ : state) {
    auto work = [&] {
      for (int k = 0; k < count; ++k) s.Delete(Target(k));
    };
    if (inTransaction) s.InTransaction(work);
    else work();
    state.PauseTiming();
    s.InTransaction([&] {
      for (int k = 0; k < count; ++k) s.Insert(Target(k));
    });
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_InsertTxOurs(benchmark::State& state) { InsertTx(state, Ours()); }
void BM_InsertTxSqlite(benchmark::State& state) { InsertTx(state, Theirs()); }
void BM_InsertAutoOurs(benchmark::State& state) { InsertAuto(state, Ours()); }
void BM_InsertAutoSqlite(benchmark::State& state) { InsertAuto(state, Theirs()); }
void BM_InsertSelectOurs(benchmark::State& state) { InsertSelect(state, Ours()); }
void BM_InsertSelectSqlite(benchmark::State& state) { InsertSelect(state, Theirs()); }
void BM_DeleteTemporalOurs(benchmark::State& state) { DeleteTemporal(state, Ours()); }
void BM_DeleteTemporalSqlite(benchmark::State& state) { DeleteTemporal(state, Theirs()); }
void BM_UpdateTxOurs(benchmark::State& state) { UpdateTx(state, Ours()); }
void BM_UpdateTxSqlite(benchmark::State& state) { UpdateTx(state, Theirs()); }
void BM_UpdateAutoOurs(benchmark::State& state) { UpdateAuto(state, Ours()); }
void BM_UpdateAutoSqlite(benchmark::State& state) { UpdateAuto(state, Theirs()); }
void BM_UpdateHalfOurs(benchmark::State& state) { UpdateHalf(state, Ours()); }
void BM_UpdateHalfSqlite(benchmark::State& state) { UpdateHalf(state, Theirs()); }
void BM_DeleteTxOurs(benchmark::State& state) { DeleteBy(state, Ours(), Points(), true); }
void BM_DeleteTxSqlite(benchmark::State& state) { DeleteBy(state, Theirs(), Points(), true); }
void BM_DeleteAutoOurs(benchmark::State& state) { DeleteBy(state, Ours(), Points() / 10, false); }
void BM_DeleteAutoSqlite(benchmark::State& state) { DeleteBy(state, Theirs(), Points() / 10, false); }

// The 100 000-row insert leaves the table the others work on; run alone, each makes it first.
#define DML_PAIR(name)                                                                          \
  BENCHMARK(BM_##name##Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();   \
  BENCHMARK(BM_##name##Sqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
DML_PAIR(InsertTx)
DML_PAIR(InsertAuto)
DML_PAIR(InsertSelect)
DML_PAIR(DeleteTemporal)
DML_PAIR(UpdateTx)
DML_PAIR(UpdateAuto)
DML_PAIR(UpdateHalf)
DML_PAIR(DeleteTx)
DML_PAIR(DeleteAuto)

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Ours();
  Theirs();
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto r = reporter.Results();
  std::printf("\nSQL row changes through the query component on an encrypted file against SQLite "
              "(synchronous=FULL), throughput ratio (goal >= 1.0x):\n");
  const char* const cases[] = {"InsertTx", "InsertAuto", "InsertSelect", "DeleteTemporal", "UpdateTx",
                               "UpdateAuto", "UpdateHalf", "DeleteTx", "DeleteAuto"};
  // Run names carry the options after a "/".
  auto timeOf = [&r](const std::string& name) {
    for (const auto& [run, ns] : r)
      if (run.rfind(name + "/", 0) == 0) return ns;
    return 0.0;
  };
  for (const char* c : cases) {
    const double ours = timeOf("BM_" + std::string(c) + "Ours"), theirs = timeOf("BM_" + std::string(c) + "Sqlite");
    if (ours <= 0 || theirs <= 0) continue;
    std::printf("  %-15s ours %10.3f ms   SQLite %10.3f ms   %6.2fx\n", c, ours, theirs, theirs / ours);
  }
  TheEngine().reset();
  TheLite().reset();
  bench::RemoveTempFolder();
  benchmark::Shutdown();
  return 0;
}
