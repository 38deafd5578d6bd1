// The pupils table of bench_components on the SQLite C API, shared by the SQLite anchor (linked
// into bench_components) and the SQLCipher anchor (its own program, bench_storage_sqlcipher): the
// rows, the schema with the same indexes, and each measured operation. Compiled against whichever
// sqlite3.h the including program sees.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace pupils {

constexpr int kRows = 100000;
constexpr int kPosts = 100;
constexpr int kBatch = 10000;
constexpr int kLocates = 1000;

inline std::string Numero(int i) { return std::to_string(200000 + i); }
inline std::string Ape(int i) { return "APELLIDO" + std::to_string(i % 997); }
inline std::string Nomb(int i) { return "NOMBRE" + std::to_string(i); }
inline const char* Curso(int i) { return i % 2 == 0 ? "3" : "6"; }
// The row of the k-th search.
inline int Target(int k) { return static_cast<int>((static_cast<int64_t>(k) * 7919 + 13) % kRows); }

constexpr const char* kInsert = "INSERT INTO alumnos VALUES(?, ?, ?, ?, ?, ?)";
constexpr const char* kLocateNumero = "SELECT numero FROM alumnos WHERE numero = ?";
constexpr const char* kLocateNames = "SELECT numero FROM alumnos WHERE ape1 = ? AND ape2 = ? AND nomb = ? LIMIT 1";
constexpr const char* kWalk = "SELECT numero, ape1, norden FROM alumnos";
constexpr const char* kCount = "SELECT COUNT(*) FROM alumnos WHERE curso = '3'";

inline sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) std::abort();
  return st;
}

inline void Insert(sqlite3_stmt* ins, int i) {
  const std::string n = Numero(i), a = Ape(i), b = Ape(i / 7), m = Nomb(i);
  sqlite3_bind_text(ins, 1, n.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(ins, 2, a.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(ins, 3, b.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(ins, 4, m.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(ins, 5, Curso(i), -1, SQLITE_STATIC);
  sqlite3_bind_int(ins, 6, i % 30);
  if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
  sqlite3_reset(ins);
}

// The table with its indexes and kRows rows, synchronous=FULL. An already opened (and keyed)
// connection is given.
inline void Fill(sqlite3* db) {
  sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "CREATE TABLE alumnos(numero TEXT PRIMARY KEY, ape1 TEXT, ape2 TEXT, nomb TEXT, curso TEXT, "
               "norden INTEGER); CREATE INDEX nombres ON alumnos(ape1, ape2, nomb)",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = Prepare(db, kInsert);
  for (int i = 0; i < kRows; ++i) Insert(ins, i);
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// One search of the k-th target; false when the row is not found.
inline bool LocateNumero(sqlite3_stmt* st, int k) {
  const std::string key = Numero(Target(k));
  sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  const bool found = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_reset(st);
  return found;
}

inline bool LocateNames(sqlite3_stmt* st, int k) {
  const int i = Target(k);
  const std::string a = Ape(i), b = Ape(i / 7), m = Nomb(i);
  sqlite3_bind_text(st, 1, a.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, b.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 3, m.c_str(), -1, SQLITE_TRANSIENT);
  const bool found = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_reset(st);
  return found;
}

// Steps the walk over every row reading three columns; answers the rows read (their sum goes to
// `sum`, so that nothing is optimised away).
inline int64_t Walk(sqlite3_stmt* st, int64_t& sum) {
  int64_t rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string n(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), static_cast<size_t>(sqlite3_column_bytes(st, 0)));
    std::string a(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), static_cast<size_t>(sqlite3_column_bytes(st, 1)));
    sum += static_cast<int64_t>(n.size() + a.size()) + sqlite3_column_int(st, 2);
    ++rows;
  }
  sqlite3_reset(st);
  return rows;
}

inline int64_t Count(sqlite3_stmt* st) {
  int64_t n = 0;
  if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
  sqlite3_reset(st);
  return n;
}

}  // namespace pupils
