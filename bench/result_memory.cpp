// The memory a large SELECT result holds: a result of 1,000,000 rows (about 40 bytes each),
// distinct or ordered, is read whole through the query component, in a process of its own, and the process's
// peak resident size (getrusage ru_maxrss) is printed next to the bound the temporary database
// keeps a result's rows in memory up to (a tenth of the free memory when the table is made:
// beyond it rows and index pages go to temporary files) and next to the peak of the same process
// that opens the database and reads one row. Cases: the bound as the machine's free memory gives
// it, and a bound of 16 MiB (the engine's free-memory limit set to ten times that).
//
// Usage: bench_result_memory [rows]   (default 1000000)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/TempFolder.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRQuery.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"

extern char** environ;

namespace {

constexpr int64_t kBoundMiB = 16;

std::unique_ptr<TKMRDatabase> OpenDatabase(const std::string& file) {
  auto database = std::make_unique<TKMRDatabase>();
  database->SetDatabaseName("RESULTMEMORY");
  database->SetDatabaseFileName(file);
  database->SetPageSize(4096);
  database->SetSilentMode(true);
  return database;
}

void CreateRows(const std::string& file, int rows) {
  std::unique_ptr<TKMRDatabase> database = OpenDatabase(file);
  database->CreateDatabase();
  database->OpenConnection();
  TKMRQuery ddl;
  ddl.SetDatabaseName(database->DatabaseName());
  ddl.SetSQL({"CREATE TABLE t (id INTEGER, v INTEGER, s VARCHAR(20))"});
  ddl.ExecSQL();
  TKMRTable table;
  table.SetDatabaseName(database->DatabaseName());
  table.SetTableName("t");
  table.Open();
  database->StartTransaction();
  for (int i = 0; i < rows; ++i) {
    table.Append();
    table.Fields()[0].SetAsInteger(i);
    table.Fields()[1].SetAsInteger(static_cast<int32_t>((int64_t{i} * 7919) % rows));
    table.Fields()[2].SetAsString("row " + std::to_string(i));
    table.Post();
  }
  database->Commit(true);
}

int64_t PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The child: opens the database, sets the limit (0: none) and reads the statement's rows whole;
// prints "<bound bytes> <rows> <peak KiB> <seconds>".
int Child(const std::string& file, int64_t limit, const std::string& text) {
  KMRMainStart();
  {
    EngineMemoryManager().SetMemoryLimit(limit);
    std::unique_ptr<TKMRDatabase> database = OpenDatabase(file);
    database->OpenConnection();
    const int64_t bound = EngineMemoryManager().GetFreeMemory() / 10;
    const auto start = std::chrono::steady_clock::now();
    TKMRQuery query;
    query.SetDatabaseName(database->DatabaseName());
    query.SetSQL({text});
    query.Open();
    int64_t rows = 0;
    for (query.First(); !query.Eof(); query.Next()) ++rows;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%lld %lld %lld %.3f\n", static_cast<long long>(bound), static_cast<long long>(rows),
                static_cast<long long>(PeakResidentKiB()), seconds);
    query.Close();
  }
  KMRMainEnd();
  return 0;
}

struct Measured {
  long long bound = 0, rows = 0, peakKiB = 0;
  double seconds = 0;
};

Measured RunChild(const std::string& file, int64_t limit, const std::string& text) {
  const std::string self = "/proc/self/exe";
  const std::string limitText = std::to_string(limit);
  std::vector<char*> argv = {const_cast<char*>("bench_result_memory"), const_cast<char*>("--child"),
                             const_cast<char*>(file.c_str()), const_cast<char*>(limitText.c_str()),
                             const_cast<char*>(text.c_str()), nullptr};
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  std::string output;
  char buffer[256];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Measured m;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(output.c_str(), "%lld %lld %lld %lf", &m.bound, &m.rows, &m.peakKiB, &m.seconds) != 4) {
    std::fprintf(stderr, "the measuring process failed: %s\n", output.c_str());
    std::exit(1);
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--child") == 0) return Child(argv[2], std::atoll(argv[3]), argv[4]);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const std::string file = bench::TempFolder() + "/result_memory.KMR";
  KMRMainStart();
  CreateRows(file, rows);
  KMRMainEnd();
  const std::string oneRow = "SELECT TOP 1 id FROM t";
  struct Statement {
    const char* name;
    std::string text;
  };
  // Every row made distinct (each is), and every row ordered: both copied into a result.
  const Statement statements[] = {{"distinct", "SELECT DISTINCT id, v, s FROM t"},
                                  {"ordered", "SELECT id, v, s FROM t ORDER BY v"}};
  struct Case {
    const char* name;
    int64_t limit;
  };
  const Case cases[] = {{"a tenth of free memory", 0}, {"16 MiB", kBoundMiB * 10 * 1024 * 1024}};
  std::printf("A result of %d rows read whole: peak resident size against the bound of the rows a result keeps in "
              "memory\n",
              rows);
  std::printf("  %-8s %-22s %10s %10s %12s %8s\n", "result", "bound", "bound MiB", "peak MiB", "opened only",
              "seconds");
  for (const Case& c : cases) {
    const Measured base = RunChild(file, c.limit, oneRow);
    for (const Statement& statement : statements) {
      const Measured m = RunChild(file, c.limit, statement.text);
      if (m.rows != rows) {
        std::fprintf(stderr, "%lld rows read, %d expected\n", m.rows, rows);
        return 1;
      }
      std::printf("  %-8s %-22s %10.1f %10.1f %12.1f %8.3f\n", statement.name, c.name,
                  static_cast<double>(m.bound) / 1048576.0, static_cast<double>(m.peakKiB) / 1024.0,
                  static_cast<double>(base.peakKiB) / 1024.0, m.seconds);
    }
  }
  bench::RemoveTempFolder();
  return 0;
}
