// The sixth-year answer and point tables of bench_evaluation on the SQLite C API, shared by the
// SQLite anchor (linked into bench_evaluation) and the SQLCipher anchor (its own program,
// bench_storage_sqlcipher): the sheets saved, the two tables with the rows of kPupils pupils and
// no index, and the two measured operations. Compiled against whichever sqlite3.h the including
// program sees.
#pragma once

#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/SheetStore.h"

namespace sheets {

// Sixth-year pupils, each with an answer row and a point row.
constexpr int kPupils = 500;

inline std::string Numero(int i) { return std::to_string(200000 + i); }

// A complete sheet of pupil i, its answers and points varying with `round`: every item answered
// and scored.
inline evaluation::SheetRows Sheet(int i, int round) {
  evaluation::SheetRows rows{Numero(i), "CIE" + Numero(i), {}, {}};
  for (const evaluation::KeyItem& item : evaluation::SixthYearKey().items) {
    rows.answers.push_back({item.field, std::string(1, "ABCD"[(i + round) % 4])});
    rows.points.push_back({item.field, (i + round) % 2 ? "1" : "0"});
  }
  return rows;
}

// The k-th save of a run: pupils in turn, each save of a pupil with other answers and points
// than the pupil's rows hold (the rows start with round 0), so that every save changes both rows
// (a database may skip writing a row that it is given unchanged).
inline evaluation::SheetRows SaveOf(int k) { return Sheet(k % kPupils, k / kPupils + 1); }

constexpr const char* kTables[2] = {"respuestas", "puntuacion"};

inline sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) std::abort();
  return st;
}

inline void Exec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
}

// Both tables, without an index, with every pupil's first sheet, journal_mode=DELETE and
// synchronous=FULL. An already opened (and keyed) connection is given.
inline void Fill(sqlite3* db) {
  Exec(db, "PRAGMA journal_mode=DELETE");
  Exec(db, "PRAGMA synchronous=FULL");
  std::string columns, marks;
  for (const evaluation::KeyItem& item : evaluation::SixthYearKey().items) {
    columns += ", " + std::string(item.field) + " TEXT";
    marks += ", ?";
  }
  for (int t = 0; t < 2; ++t) {
    const std::string table = kTables[t];
    Exec(db, "CREATE TABLE " + table + "(numero TEXT, cie TEXT" + columns + ")");
    Exec(db, "BEGIN");
    sqlite3_stmt* ins = Prepare(db, "INSERT INTO " + table + " VALUES(?, ?" + marks + ")");
    for (int i = 0; i < kPupils; ++i) {
      const evaluation::SheetRows rows = Sheet(i, 0);
      int p = 1;
      sqlite3_bind_text(ins, p++, rows.numero.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, p++, rows.cie.c_str(), -1, SQLITE_TRANSIENT);
      for (const evaluation::FieldWrite& w : t == 0 ? rows.answers : rows.points)
        sqlite3_bind_text(ins, p++, w.text->c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    Exec(db, "COMMIT");
  }
}

// The UPDATE of `cie` and the 128 item fields of the row found by `numero`, for each table.
inline std::vector<sqlite3_stmt*> PrepareSave(sqlite3* db) {
  std::vector<sqlite3_stmt*> updates;
  for (const char* table : kTables) {
    std::string sql = "UPDATE " + std::string(table) + " SET cie = ?";
    for (const evaluation::KeyItem& item : evaluation::SixthYearKey().items) sql += ", " + std::string(item.field) + " = ?";
    updates.push_back(Prepare(db, sql + " WHERE numero = ?"));
  }
  return updates;
}

// One save: both rows updated in one transaction. Answers the rows changed (2 when it worked).
inline int Save(sqlite3* db, const std::vector<sqlite3_stmt*>& updates, const evaluation::SheetRows& rows) {
  int changed = 0;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (size_t t = 0; t < 2; ++t) {
    sqlite3_stmt* st = updates[t];
    int p = 1;
    sqlite3_bind_text(st, p++, rows.cie.c_str(), -1, SQLITE_TRANSIENT);
    for (const evaluation::FieldWrite& w : t == 0 ? rows.answers : rows.points)
      sqlite3_bind_text(st, p++, w.text->c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, p, rows.numero.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_DONE) changed += sqlite3_changes(db);
    sqlite3_reset(st);
  }
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return -1;
  return changed;
}

// The point rows' `numero` and 128 item fields.
inline sqlite3_stmt* PrepareRead(sqlite3* db) {
  std::string sql = "SELECT numero";
  for (const evaluation::KeyItem& item : evaluation::SixthYearKey().items) sql += ", " + std::string(item.field);
  return Prepare(db, sql + " FROM puntuacion");
}

// One read: every point row's 128 item fields as texts, their lengths added to `bytes`. Answers
// the rows read (kPupils when it worked).
inline int Read(sqlite3_stmt* st, size_t& bytes) {
  const int columns = static_cast<int>(evaluation::SixthYearKey().items.size());
  int rows = 0;
  for (; sqlite3_step(st) == SQLITE_ROW; ++rows)
    for (int c = 1; c <= columns; ++c)
      bytes += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                           static_cast<size_t>(sqlite3_column_bytes(st, c)))
                   .size();
  sqlite3_reset(st);
  return rows;
}

}  // namespace sheets
