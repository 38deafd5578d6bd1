// The row-changing cases of bench_dml, shared by bench_dml (ours and the SQLite anchor) and the
// SQLCipher anchor (its own program, bench_storage_sqlcipher): the pupil rows, the statements, the
// SQLite C API side (prepared statements, bound parameters, the same indexes, synchronous=FULL)
// and each case as an untimed set-up, a timed run and an untimed restore, written once over any
// side that offers Exec, Insert, Update, Delete, InTransaction and Fill. Compiled against whichever
// sqlite3.h the including program sees.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace dmlsql {

constexpr int kRows = 100000;
constexpr int kBatch = 10000;
constexpr int kSingles = 1000;

inline std::string Numero(int i) { return std::to_string(200000 + i); }
inline std::string Ape(int i) { return "APELLIDO" + std::to_string(i % 997); }
inline std::string Nomb(int i) { return "NOMBRE" + std::to_string(i % 1009); }
inline std::string Cie(int i) { return "CIE" + std::to_string(i * 7); }
inline const char* Curso(int i) { return i % 2 == 0 ? "3" : "6"; }
inline std::string Grupo(int i) { return std::string(1, static_cast<char>('A' + (i / 2) % 4)); }
inline const char* Sexo(int i) { return i % 3 == 0 ? "M" : "H"; }
// The point statements in one transaction (DML_BENCH_POINTS, default kBatch); a tenth of them
// autocommit.
inline int Points() {
  static const int n = [] {
    const char* v = std::getenv("DML_BENCH_POINTS");
    return v != nullptr && std::atoi(v) >= 10 ? std::atoi(v) : kBatch;
  }();
  return n;
}

// The k-th row a point statement reaches, spread over the table.
inline int Target(int k) { return static_cast<int>((static_cast<int64_t>(k) * 7919 + 13) % kRows); }

constexpr const char* kCreateAlumnos =
    "CREATE TABLE alumnos (numero VARCHAR(6) NOT NULL, ape1 VARCHAR(30), ape2 VARCHAR(30), nomb VARCHAR(30), "
    "cie VARCHAR(16), sexo VARCHAR(1), grupo VARCHAR(1), curso VARCHAR(1), codigo VARCHAR(8), medidas VARCHAR(3), "
    "norden SMALLINT";
constexpr const char* kCreateTemporal =
    "CREATE TABLE temporal (orden INTEGER, alumno VARCHAR(93), cie VARCHAR(16), curso VARCHAR(1), grupo VARCHAR(1), "
    "numero VARCHAR(6))";
constexpr const char* kInsertSelect =
    "insert into temporal (orden, alumno, cie, curso, grupo, numero) select norden, ape1, cie, curso, grupo, numero "
    "from alumnos where numero<'300000'";
constexpr const char* kUpdateHalf = "update alumnos set norden=norden+1 where curso='3'";

// ---- SQLite's C API on an opened (for SQLCipher: keyed) connection, which it closes

struct Lite {
  explicit Lite(sqlite3* opened) : db(opened) {
    Exec("PRAGMA synchronous=FULL");
    Exec(std::string(kCreateAlumnos) + ")");
    Exec("CREATE UNIQUE INDEX numero ON alumnos(numero)");
    Exec("CREATE INDEX alux ON alumnos(curso, grupo, norden)");
    Exec(kCreateTemporal);
    insert = Prepare("insert into alumnos (numero, ape1, ape2, nomb, cie, sexo, grupo, curso, norden) values "
                     "(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    update = Prepare("update alumnos set nomb=? where numero=?");
    remove = Prepare("delete from alumnos where numero=?");
  }
  ~Lite() {
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_finalize(remove);
    sqlite3_close(db);
  }
  Lite(const Lite&) = delete;
  Lite& operator=(const Lite&) = delete;

  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) std::abort();
    return st;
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
    Text(insert, 6, Sexo(i));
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

  bool filled = false;
  sqlite3* db = nullptr;
  sqlite3_stmt *insert = nullptr, *update = nullptr, *remove = nullptr;
};

// ---- the cases

enum class Case { InsertTx, InsertAuto, InsertSelect, DeleteTemporal, UpdateTx, UpdateAuto, UpdateHalf, DeleteTx, DeleteAuto };

constexpr Case kCases[] = {Case::InsertTx,   Case::InsertAuto, Case::InsertSelect, Case::DeleteTemporal, Case::UpdateTx,
                           Case::UpdateAuto, Case::UpdateHalf, Case::DeleteTx,     Case::DeleteAuto};

inline const char* Name(Case c) {
  static const char* const names[] = {"InsertTx", "InsertAuto", "InsertSelect", "DeleteTemporal", "UpdateTx",
                                      "UpdateAuto", "UpdateHalf", "DeleteTx", "DeleteAuto"};
  return names[static_cast<int>(c)];
}

// The rows one run changes.
inline int Items(Case c) {
  switch (c) {
    case Case::InsertAuto: return kSingles;
    case Case::UpdateTx:
    case Case::DeleteTx: return Points();
    case Case::UpdateAuto:
    case Case::DeleteAuto: return Points() / 10;
    case Case::UpdateHalf: return kRows / 2;
    default: return kRows;
  }
}

// The table of kRows pupils the cases work on (made once, unless the insert case made it).
template <typename Side>
void Fill(Side& s) {
  if (s.filled) return;
  s.Exec("delete from alumnos");
  s.InTransaction([&] {
    for (int i = 0; i < kRows; ++i) s.Insert(i);
  });
  s.filled = true;
}

// Untimed, before each run.
template <typename Side>
void SetUp(Case c, Side& s) {
  if (c == Case::InsertTx) {
    s.Exec("delete from alumnos");
    return;
  }
  Fill(s);
  if (c == Case::InsertSelect) s.Exec("delete from temporal");
  if (c == Case::DeleteTemporal) {
    s.Exec("delete from temporal");
    s.Exec(kInsertSelect);
  }
}

// Each run of a point UPDATE writes a value the rows have not held (SQLite skips rewriting a row
// to the same content).
inline int NextRound() {
  static int round = 0;
  return ++round;
}

// The timed work; false when a statement changed another count of rows than it should.
template <typename Side>
bool Run(Case c, Side& s) {
  const int points = Items(c);
  switch (c) {
    case Case::InsertTx:
      s.InTransaction([&] {
        for (int i = 0; i < kRows; ++i) s.Insert(i);
      });
      s.filled = true;
      return true;
    case Case::InsertAuto:
      // Rows numbered after the table's.
      for (int i = kRows; i < kRows + kSingles; ++i) s.Insert(i);
      return true;
    case Case::InsertSelect: return s.Exec(kInsertSelect) == kRows;
    case Case::DeleteTemporal: return s.Exec("delete from temporal") == kRows;
    case Case::UpdateTx:
    case Case::UpdateAuto: {
      const int round = NextRound();
      auto work = [&] {
        for (int k = 0; k < points; ++k) s.Update(Target(k), round);
      };
      if (c == Case::UpdateTx) s.InTransaction(work);
      else work();
      return true;
    }
    case Case::UpdateHalf: return s.Exec(kUpdateHalf) == kRows / 2;
    case Case::DeleteTx:
    case Case::DeleteAuto: {
      auto work = [&] {
        for (int k = 0; k < points; ++k) s.Delete(Target(k));
      };
      if (c == Case::DeleteTx) s.InTransaction(work);
      else work();
      return true;
    }
  }
  return false;
}

// Untimed, after each run: what the run added or removed goes back.
template <typename Side>
void Restore(Case c, Side& s) {
  if (c == Case::InsertAuto) s.Exec("delete from alumnos where numero>='300000'");
  if (c == Case::DeleteTx || c == Case::DeleteAuto)
    s.InTransaction([&] {
      for (int k = 0; k < Items(c); ++k) s.Insert(Target(k));
    });
}

}  // namespace dmlsql
