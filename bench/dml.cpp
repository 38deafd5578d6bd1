// Row-changing SQL through the query component on an encrypted database file against SQLite's
// C API on a file (prepared statements with bound parameters, the same indexes, synchronous=FULL
// to match the engine's durable commits), in the same run, and against SQLCipher (AES-256, the
// same statements) in its own program (bench_storage_sqlcipher), on the program's pupil table
// (`numero` unique, `alux` on curso, grupo, norden) of 100 000 rows:
//  - insert tx / insert auto: single-row INSERT by ExecSQL with parameters, 100 000 in one
//    transaction, 1 000 each committed on its own;
//  - insert select: INSERT ... SELECT of 100 000 pupils into `temporal`;
//  - update tx / update auto, delete tx / delete auto: point UPDATE and DELETE by `numero`,
//    10 000 in one transaction, 1 000 each committed on its own;
//  - update half: one UPDATE of half the table;
//  - delete temporal: "delete from temporal" of 100 000 rows.
// The cases, the rows and the SQLite side are bench/sqlcipher/DmlSql.h, shared with the SQLCipher
// program. Each benchmark runs its work once per iteration; what it needs beforehand is made with
// the timer paused. Prints each figure's throughput ratio, ours over SQLite's and over SQLCipher's
// (goal >= 1.0x).
// DML_BENCH_POINTS=n makes the point statements n in a transaction and n/10 autocommit.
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
#include "bench/sqlcipher/CipherAnchor.h"
#include "bench/sqlcipher/DmlSql.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRQuery.h"
#include "platform/data/Params.h"

namespace {

using namespace dmlsql;

constexpr const char* kInsert =
    "insert into alumnos (numero, ape1, ape2, nomb, cie, sexo, grupo, curso, norden) values (:pnumero, :pape1, "
    ":pape2, :pnomb, :pcie, :psexo, :pgrupo, :pcurso, :pnorden)";
constexpr const char* kUpdate = "update alumnos set nomb=:pnomb where numero=:pnumero";
constexpr const char* kDelete = "delete from alumnos where numero=:pnumero";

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
    insert->ParamByName("psexo").SetAsString(Sexo(i));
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

// ---- theirs: SQLite on a plain file

std::unique_ptr<Lite>& TheLite() {
  static std::unique_ptr<Lite> lite;
  return lite;
}

Lite& Theirs() {
  if (!TheLite()) {
    sqlite3* db = nullptr;
    if (sqlite3_open((bench::TempFolder() + "/bench.sqlite").c_str(), &db) != SQLITE_OK) std::abort();
    TheLite() = std::make_unique<Lite>(db);
  }
  return *TheLite();
}

// ---- one body for every side

template <typename Side>
void RunCase(benchmark::State& state, Side& s, Case c) {
  for (auto _ : state) {
    state.PauseTiming();
    SetUp(c, s);
    state.ResumeTiming();
    if (!Run(c, s)) state.SkipWithError("rows");
    state.PauseTiming();
    Restore(c, s);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * Items(c));
}

// The 100 000-row insert leaves the table the others work on; run alone, each makes it first.
void RegisterCases() {
  for (Case c : kCases) {
    benchmark::RegisterBenchmark((std::string("BM_") + Name(c) + "Ours").c_str(),
                                 [c](benchmark::State& state) { RunCase(state, Ours(), c); })
        ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("BM_") + Name(c) + "Sqlite").c_str(),
                                 [c](benchmark::State& state) { RunCase(state, Theirs(), c); })
        ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
#ifdef SQLCIPHER_ANCHOR
    // The SQLCipher program fills its own table; its time is that of the case's run alone.
    benchmark::RegisterBenchmark((std::string("BM_") + Name(c) + "Sqlcipher").c_str(),
                                 [c](benchmark::State& state) {
                                   bench::RunCipherAnchor(state, (std::string("dml-") + Name(c)).c_str(), kRows,
                                                          Items(c));
                                   state.SetItemsProcessed(state.iterations() * Items(c));
                                 })
        ->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
#endif
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RegisterCases();
  Ours();
  Theirs();
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto r = reporter.Results();
  std::printf("\nSQL row changes through the query component on an encrypted file against SQLite "
              "(synchronous=FULL) and SQLCipher (AES-256, its own program), throughput ratio (goal >= 1.0x):\n");
  // Run names carry the options after a "/".
  auto timeOf = [&r](const std::string& name) {
    for (const auto& [run, ns] : r)
      if (run.rfind(name + "/", 0) == 0) return ns;
    return 0.0;
  };
  for (Case c : kCases) {
    const std::string name = std::string("BM_") + Name(c);
    const double ours = timeOf(name + "Ours"), theirs = timeOf(name + "Sqlite"), cipher = timeOf(name + "Sqlcipher");
    if (ours <= 0) continue;
    std::printf("  %-15s ours %10.3f ms", Name(c), ours);
    if (theirs > 0) std::printf("   SQLite %10.3f ms %6.2fx", theirs, theirs / ours);
    if (cipher > 0) std::printf("   SQLCipher %10.3f ms %6.2fx", cipher, cipher / ours);
    std::printf("\n");
  }
  TheEngine().reset();
  TheLite().reset();
  bench::RemoveTempFolder();
  benchmark::Shutdown();
  return 0;
}
