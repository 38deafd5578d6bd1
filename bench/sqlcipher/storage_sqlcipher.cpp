// The encrypted anchor of bench_storage, a process of its own because SQLCipher and SQLite both
// export sqlite3_*: builds the same pupils table in an SQLCipher file (AES-256, 4096-byte pages,
// about 1000 cached pages, synchronous=FULL, journal_mode=DELETE; the key derivation happens
// before the clock starts) and prints the nanoseconds per row of one operation.
//   bench_storage_sqlcipher insert <rows> <folder>   rows inserted in one transaction
//   bench_storage_sqlcipher lookup <rows> <folder>   point lookups by the unique id
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string op = argv[1];
  const int rows = std::atoi(argv[2]);
  const std::string path = std::string(argv[3]) + "/anchor-" + op + ".sqlcipher";
  std::remove(path.c_str());
  sqlite3* db = Open(path);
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
