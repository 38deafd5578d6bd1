// The encrypted anchor of bench_storage and bench_components, a process of its own because
// SQLCipher and SQLite both export sqlite3_*: builds the benchmark's table in an SQLCipher file
// (AES-256, 4096-byte pages; the key derivation happens before the clock starts) and prints the
// nanoseconds per item of one operation.
// Both with about 1000 cached pages, synchronous=FULL, journal_mode=DELETE.
// bench_storage:
//   bench_storage_sqlcipher insert <rows> <folder>   rows inserted in one transaction
//   bench_storage_sqlcipher lookup <rows> <folder>   point lookups by the unique id
// bench_components (its pupils table of PupilsSql.h, 100 000 rows; <rows> is not used):
//   components-post            per autocommit INSERT (100 of them)
//   components-batch           per INSERT of one transaction of 10 000
//   components-locate-numero   per indexed SELECT by numero (1 000)
//   components-locate-names    per indexed SELECT by ape1, ape2, nomb (1 000)
//   components-walk            per row of a SELECT of three columns over every row
//   components-count           per SELECT COUNT(*) ... WHERE curso = '3' (10 of them)
// bench_dml (its cases of DmlSql.h on their 100 000-row table; <rows> is not used):
//   dml-<case>                 per row the case changes, its set-up and restore untimed
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/sqlcipher/DmlSql.h"
#include "bench/sqlcipher/PupilsSql.h"

namespace {

sqlite3* Open(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::exit(2);
  sqlite3_exec(db, "PRAGMA key = 'bench-password'", nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "PRAGMA cipher_page_size = 4096; PRAGMA cache_size = 1000; PRAGMA synchronous = FULL; "
               "PRAGMA journal_mode = DELETE",
               nullptr, nullptr, nullptr);
  // The key is derived on the first read.
  sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  return db;
}

std::string Surname(int i) { return "SURNAME " + std::to_string(i * 7919 % 100000); }

// Nanoseconds per item of one bench_components operation, -1 when it fails.
double RunComponents(const std::string& op, sqlite3* db) {
  pupils::Fill(db);
  using Clock = std::chrono::steady_clock;
  auto perItem = [](Clock::time_point start, int64_t items) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(items);
  };
  if (op == "components-post" || op == "components-batch") {
    const bool batch = op == "components-batch";
    const int n = batch ? pupils::kBatch : pupils::kPosts;
    sqlite3_stmt* ins = pupils::Prepare(db, pupils::kInsert);
    const auto start = Clock::now();
    if (batch) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int k = 0; k < n; ++k) pupils::Insert(ins, pupils::kRows + k);
    if (batch) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ns = perItem(start, n);
    sqlite3_finalize(ins);
    return ns;
  }
  if (op == "components-locate-numero" || op == "components-locate-names") {
    const bool numero = op == "components-locate-numero";
    sqlite3_stmt* st = pupils::Prepare(db, numero ? pupils::kLocateNumero : pupils::kLocateNames);
    const auto start = Clock::now();
    bool found = true;
    for (int k = 0; k < pupils::kLocates; ++k)
      found = (numero ? pupils::LocateNumero(st, k) : pupils::LocateNames(st, k)) && found;
    const double ns = perItem(start, pupils::kLocates);
    sqlite3_finalize(st);
    return found ? ns : -1;
  }
  if (op == "components-walk") {
    sqlite3_stmt* st = pupils::Prepare(db, pupils::kWalk);
    int64_t sum = 0;
    const auto start = Clock::now();
    const int64_t rows = pupils::Walk(st, sum);
    const double ns = perItem(start, rows);
    sqlite3_finalize(st);
    return rows == pupils::kRows && sum > 0 ? ns : -1;
  }
  if (op == "components-count") {
    sqlite3_stmt* st = pupils::Prepare(db, pupils::kCount);
    const int queries = 10;
    int64_t sum = 0;
    const auto start = Clock::now();
    for (int k = 0; k < queries; ++k) sum += pupils::Count(st);
    const double ns = perItem(start, queries);
    sqlite3_finalize(st);
    return sum == int64_t{queries} * pupils::kRows / 2 ? ns : -1;
  }
  return -1;
}

// Nanoseconds per row of one bench_dml case, -1 when it fails. The side takes the connection.
double RunDml(const std::string& name, sqlite3* db) {
  for (dmlsql::Case c : dmlsql::kCases) {
    if (name != dmlsql::Name(c)) continue;
    dmlsql::Lite side(db);
    dmlsql::SetUp(c, side);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = dmlsql::Run(c, side);
    const auto stop = std::chrono::steady_clock::now();
    if (!ok) return -1;
    return std::chrono::duration<double, std::nano>(stop - start).count() / dmlsql::Items(c);
  }
  sqlite3_close(db);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string op = argv[1];
  const int rows = std::atoi(argv[2]);
  const std::string path = std::string(argv[3]) + "/anchor-" + op + ".sqlcipher";
  std::remove(path.c_str());
  sqlite3* db = Open(path);
  if (op.rfind("dml-", 0) == 0) {
    const double ns = RunDml(op.substr(4), db);
    std::remove(path.c_str());
    if (ns <= 0) return 3;
    std::printf("%.1f\n", ns);
    return 0;
  }
  if (op.rfind("components-", 0) == 0) {
    const double ns = RunComponents(op, db);
    sqlite3_close(db);
    std::remove(path.c_str());
    if (ns <= 0) return 3;
    std::printf("%.1f\n", ns);
    return 0;
  }
  sqlite3_exec(db, "CREATE TABLE pupils (id INTEGER, surname TEXT, name TEXT, course INTEGER)", nullptr, nullptr,
               nullptr);
  sqlite3_exec(db, "CREATE UNIQUE INDEX pupils_id ON pupils (id)", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO pupils VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
  const auto start = std::chrono::steady_clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (int i = 0; i < rows; ++i) {
    const std::string surname = Surname(i), name = "NAME " + std::to_string(i % 977);
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_text(insert, 2, surname.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 4, i % 6 + 1);
    if (sqlite3_step(insert) != SQLITE_DONE) return 3;
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  auto stop = std::chrono::steady_clock::now();
  sqlite3_finalize(insert);
  double ns = std::chrono::duration<double, std::nano>(stop - start).count() / rows;
  if (op == "lookup") {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT surname, name, course FROM pupils WHERE id = ?", -1, &select, nullptr);
    const int lookups = 1000;
    const auto begin = std::chrono::steady_clock::now();
    for (int k = 0; k < lookups; ++k) {
      sqlite3_bind_int(select, 1, static_cast<int>((static_cast<int64_t>(k) * 7919) % rows));
      if (sqlite3_step(select) != SQLITE_ROW) return 4;
      sqlite3_reset(select);
    }
    const auto end = std::chrono::steady_clock::now();
    sqlite3_finalize(select);
    ns = std::chrono::duration<double, std::nano>(end - begin).count() / lookups;
  }
  sqlite3_close(db);
  std::remove(path.c_str());
  std::printf("%.1f\n", ns);
  return 0;
}
