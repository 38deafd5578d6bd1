// The storage engine through session and cursor against SQLite (prepared statements) in the same
// run, and, encrypted, against SQLCipher (AES-256) in a helper process of its own. Both sides use
// 4096-byte pages; SQLite keeps about 1000 cached pages, synchronous=FULL and
// journal_mode=DELETE. A pupils table (id INTEGER, surname STRING(30), name STRING(30), course
// INTEGER) with 0, 1 (unique id) or 3 indexes (id, surname+name, course):
//  - InsertTx/rows/indexes: rows inserted in one transaction (a new file each time);
//  - InsertPerRow/rows: a commit per row (1 index; 100 000 rows only with --full);
//  - Lookup: 1 000 point lookups by the unique id in a 10 000-row table;
//  - Range: 100 scans of 100 rows along the id index;
//  - CountIndexed / CountUnindexed: a filtered count on the indexed course / the name, and
//    CountAfterInsert: one insert, then the indexed count again;
//  - MemoryInsert: 10 000 rows into a MEMORY table against SQLite :memory:;
//  - EncryptedInsert / EncryptedLookup: 10 000 rows, 1 index, our cipher 1 (256-bit key)
//    against SQLCipher (key derivation outside the clock).
// Each ratio is the anchor's time divided by ours (throughput ratio; goals: >= 1.0x on every plain
// row, >= 1.5x for the one-transaction insert and point lookups, >= 1.25x encrypted, MEMORY >= 1.0x).
// Run: bench_storage [--full] --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "bench/TempFolder.h"
#include "bench/sqlcipher/CipherAnchor.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/storage/local/KMRLocalSession.h"
#include "engine/values/cursor/KMRScanCondition.h"
#include "engine/values/definitions/KMRConstraintDefs.h"
#include "engine/values/variant/KMRVariant.h"

namespace {

// Row count of the shared read tables. Target spreads lookups over it, and EngineCount and
// SqliteCount start their new ids well above it.
constexpr int kLookupRows = 10000;
constexpr int kLookups = 1000;
constexpr int kScans = 100;
constexpr int kScanRows = 100;
// Set by main from --full. PerRowArgs reads it, so it has to hold its final value before that
// benchmark is registered.
bool gFull = false;
// Both table classes draw from this one counter, so no two tables of a run share a file name or a
// MEMORY table name.
int gFileCounter = 0;

// Scatters the surnames instead of letting them arrive sorted: row 1 gives 7919, row 13 gives
// 102947 % 100000 = 2947. 7919 shares no factor with 100000, so rows 0 to 99999 all get different
// surnames.
std::string Surname(int i) { return "SURNAME " + std::to_string(i * 7919 % 100000); }
// Repeats every 977 rows. In the 10 000 loaded rows 'NAME 5' belongs to ids 5, 982, 1959 and so
// on, 11 rows in all.
std::string Name(int i) { return "NAME " + std::to_string(i % 977); }
// Runs through 1 to 6. Course 3 falls on ids with i % 6 == 2, which is 1667 of the ids 0 to 9999.
int Course(int i) { return i % 6 + 1; }
// Picks the k-th id to look up, the same on both sides. With rows = 10000, k = 0, 1, 2 give 0,
// 7919, 5838, so successive seeks land far apart. The product is taken in 64 bits before the
// modulo, and the result stays in 0..rows-1.
int Target(int k, int rows) { return static_cast<int>((static_cast<int64_t>(k) * 7919) % rows); }

// ---- the engine

class EngineTable {
 public:
  // A new database (a file, or MEMORY) with the pupils table of that many indexes.
  EngineTable(int indexes, bool memory, const std::string& password = "") {
    session_.MaxConnections = 10;
    if (memory) {
      session_.DatabaseName = "MEMORY";
      table_ = "PUPILS" + std::to_string(++gFileCounter);
    } else {
      session_.DatabaseName = "bench";
      session_.DatabaseFileName = bench::TempFolder() + "/storage" + std::to_string(++gFileCounter) + ".KMR";
      // CreateDatabase takes no arguments, so the file name, password and cipher have to be on the
      // session before it is called.
      session_.Password.Password = password;
      session_.Password.CryptoAlgorithm = caRijndael_256;
      session_.CreateDatabase();
      table_ = "PUPILS";
    }
    session_.SetConnected(true);
    TKMRFieldDefs fields;
    // The order of the add calls fixes the field numbers: Insert, Key and ReadID address ID,
    // SURNAME, NAME and COURSE as 0 to 3. A field added in between would shift them.
    auto add = [&](const char* name, TKMRAdvancedFieldType type, int32_t size) {
      TKMRFieldDef* f = fields.AddFieldDef();
      f->Name = name;
      f->SetDataType(type, size);
    };
    add("ID", aftInteger, 0);
    add("SURNAME", aftString, 30);
    add("NAME", aftString, 30);
    add("COURSE", aftInteger, 0);
    TKMRIndexDefs defs;
    // The count works as a threshold: 0 builds no index, 1 builds BYID, 3 builds all of them. A
    // value of 2 would give the same table as 1.
    if (indexes >= 1) {
      TKMRIndexDef* id = defs.AddIndexDef();
      id->Name = "BYID";
      id->BuildFromLists({"ID"}, {"ASC"}, {"CASE"});
      // Unique, so a repeated id makes Insert fail. That is why the counting benchmarks take their
      // new ids from a running counter.
      id->Unique = 1;
    }
    if (indexes >= 3) {
      TKMRIndexDef* names = defs.AddIndexDef();
      names->Name = "BYNAME";
      names->BuildFromLists({"SURNAME", "NAME"}, {"ASC", "ASC"}, {"NO_CASE", "NO_CASE"});
      TKMRIndexDef* course = defs.AddIndexDef();
      course->Name = "BYCOURSE";
      course->BuildFromLists({"COURSE"}, {"ASC"}, {"CASE"});
    }
    TKMRConstraintDefs constraints;
    // cursor_ creates the table and, for MEMORY, deletes it later. A second cursor, Cursor, is
    // opened on the finished table and does the reading and writing.
    cursor_.Session = &session_;
    cursor_.TableName = table_;
    cursor_.CreateTable(fields, defs, constraints);
    Cursor = std::make_unique<TKMRLocalCursor>();
    Cursor->Session = &session_;
    Cursor->TableName = table_;
    // The table has to be open before its field definitions can be set up, and the record buffer
    // is allocated last, once the cursor knows the fields.
    Cursor->OpenTable(nullptr, nullptr, nullptr);
    Cursor->InitFieldDefs();
    Cursor->RecordBuffer = Cursor->AllocRecordBuffer();
  }
  ~EngineTable() {
    // Cursor is declared before session_, so left to itself it would be destroyed after the
    // session it points to. Resetting it here also closes it before the table is deleted and the
    // session disconnected.
    Cursor.reset();
    if (session_.DatabaseName == "MEMORY") cursor_.DeleteTable();
    session_.SetConnected(false);
    // The file goes only after the session has let go of it. The constructor sets this name for
    // file databases alone, so a MEMORY table has nothing to remove.
    if (!session_.DatabaseFileName.empty()) std::remove(session_.DatabaseFileName.c_str());
  }

  void Insert(int i) {
    // Starts each row from a freshly initialised record buffer, so nothing of the previous row
    // carries over.
    Cursor->InitRecord(Cursor->RecordBuffer, false);
    id_.SetAsInteger(i);
    surname_.SetAsString(Surname(i));
    name_.SetAsString(Name(i));
    course_.SetAsInteger(Course(i));
    Cursor->SetFieldValue(id_, 0, nullptr, true);
    Cursor->SetFieldValue(surname_, 1, nullptr, true);
    Cursor->SetFieldValue(name_, 2, nullptr, true);
    Cursor->SetFieldValue(course_, 3, nullptr, true);
    Cursor->Post(true);
    // A failed insert ends the whole run, because a table with missing rows would make the timing
    // meaningless.
    if (Cursor->LastResult != 0) std::abort();
  }
  void InsertRows(int rows, bool oneTransaction) {
    // Without the outer transaction each Post commits by itself, which is the cost the per-row
    // benchmarks measure.
    if (oneTransaction) session_.StartTransaction();
    for (int i = 0; i < rows; ++i) Insert(i);
    if (oneTransaction) session_.Commit(true);
  }
  // A key buffer with ID = id.
  void* Key(int id) {
    // The caller owns the returned buffer and has to give it back through
    // EngineMemoryManager().FreeAndNillMem, as the lookup and range loops do.
    void* key = Cursor->AllocKeyBuffer();
    Cursor->InitKeyBuffer(key);
    id_.SetAsInteger(id);
    Cursor->SetFieldValue(id_, 0, key, true);
    return key;
  }
  // Reads from the cursor's current record, so a successful GetRecord has to come first. It
  // overwrites id_, which Insert and Key also use as scratch.
  int32_t ReadID() {
    Cursor->GetFieldValue(id_, 0, true);
    return id_.GetAsInteger();
  }

  // Public because the benchmarks set index, range, filter and search key on it directly. Whatever
  // they set stays for the next benchmark that shares the table.
  std::unique_ptr<TKMRLocalCursor> Cursor;

 private:
  TKMRLocalSession session_;
  // Declared after session_ and therefore destroyed before it, which matters because it holds a
  // pointer to the session.
  TKMRLocalCursor cursor_;
  std::string table_;
  TKMRVariant id_, surname_, name_, course_;
};

// ---- SQLite

class SqliteTable {
 public:
  SqliteTable(int indexes, bool memory) {
    path_ = memory ? ":memory:" : bench::TempFolder() + "/anchor" + std::to_string(++gFileCounter) + ".sqlite";
    sqlite3_open(path_.c_str(), &db_);
    // The page size has to be set before the first table is created, since SQLite fixes it when
    // the database file is first written.
    sqlite3_exec(db_,
                 "PRAGMA page_size = 4096; PRAGMA cache_size = 1000; PRAGMA synchronous = FULL; "
                 "PRAGMA journal_mode = DELETE",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "CREATE TABLE pupils (id INTEGER, surname TEXT, name TEXT, course INTEGER)", nullptr, nullptr,
                 nullptr);
    // Mirrors the index thresholds of EngineTable, so both sides maintain the same indexes for a
    // given argument.
    if (indexes >= 1) sqlite3_exec(db_, "CREATE UNIQUE INDEX by_id ON pupils (id)", nullptr, nullptr, nullptr);
    if (indexes >= 3) {
      // NOCASE on both columns matches the NO_CASE setting of the engine's BYNAME index.
      sqlite3_exec(db_, "CREATE INDEX by_name ON pupils (surname COLLATE NOCASE, name COLLATE NOCASE)", nullptr,
                   nullptr, nullptr);
      sqlite3_exec(db_, "CREATE INDEX by_course ON pupils (course)", nullptr, nullptr, nullptr);
    }
    // Prepared once the table exists, because SQLite resolves table names while preparing. All
    // inserts then reuse this one statement.
    insert_ = Prepare("INSERT INTO pupils VALUES (?, ?, ?, ?)");
  }
  ~SqliteTable() {
    // Statements are finalized first, because sqlite3_close refuses to close a connection that
    // still has open ones. The file is removed after that.
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
    if (path_ != ":memory:") std::remove(path_.c_str());
  }
  // The statement belongs to this object and lives until the destructor. Callers reset it between
  // uses and do not finalize it.
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
    statements_.push_back(s);
    return s;
  }
  void Insert(int i) {
    const std::string surname = Surname(i), name = Name(i);
    sqlite3_bind_int(insert_, 1, i);
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the local strings need not
    // outlive the call.
    sqlite3_bind_text(insert_, 2, surname.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert_, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert_, 4, Course(i));
    if (sqlite3_step(insert_) != SQLITE_DONE) std::abort();
    // A stepped statement has to be reset before its parameters can be bound again for the next
    // row.
    sqlite3_reset(insert_);
  }
  void InsertRows(int rows, bool oneTransaction) {
    // Without BEGIN SQLite runs in autocommit mode, so each insert is a transaction of its own.
    if (oneTransaction) sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < rows; ++i) Insert(i);
    if (oneTransaction) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }
  int64_t Count(const char* sql) {
    sqlite3_stmt* s = Prepare(sql);
    sqlite3_step(s);
    return sqlite3_column_int64(s, 0);
  }

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

// The 10 000-row, 3-index tables the reading rows share.
EngineTable& EngineReadTable() {
  // Built and filled on the first call, then shared by all reading benchmarks and their
  // repetitions. The callers fetch it before their timed loop, so loading is not measured. The
  // object is never deleted, so the file stays for the whole run.
  static EngineTable* t = [] {
    auto* table = new EngineTable(3, false);
    table->InsertRows(kLookupRows, true);
    return table;
  }();
  return *t;
}

SqliteTable& SqliteReadTable() {
  // The SQLite twin with the same rows and indexes, also loaded once and kept until the process
  // ends.
  static SqliteTable* t = [] {
    auto* table = new SqliteTable(3, false);
    table->InsertRows(kLookupRows, true);
    return table;
  }();
  return *t;
}

// ---- inserts

void BM_EngineInsertTx(benchmark::State& state) {
  for (auto _ : state) {
    // The table is created and destroyed inside the loop without pausing the clock, so the time
    // covers creating the database, the inserts and the clean-up. The SQLite version below is
    // timed the same way. range(0) is the row count, range(1) the index count.
    EngineTable t(static_cast<int>(state.range(1)), false);
    t.InsertRows(static_cast<int>(state.range(0)), true);
  }
}
void BM_SqliteInsertTx(benchmark::State& state) {
  for (auto _ : state) {
    SqliteTable t(static_cast<int>(state.range(1)), false);
    t.InsertRows(static_cast<int>(state.range(0)), true);
  }
}
void InsertArgs(benchmark::internal::Benchmark* b) {
  // Gives six cases, two row counts times three index counts. Both sides apply this same function,
  // so their names differ only in the engine part and main can pair them.
  for (int rows : {10000, 100000})
    for (int indexes : {0, 1, 3}) b->Args({rows, indexes});
  // One iteration per repetition, as each one builds a complete table.
  b->Iterations(1)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_EngineInsertTx)->Apply(InsertArgs);
BENCHMARK(BM_SqliteInsertTx)->Apply(InsertArgs);

void BM_EngineInsertPerRow(benchmark::State& state) {
  for (auto _ : state) {
    // One unique index and no outer transaction, so each row pays for its own commit.
    EngineTable t(1, false);
    t.InsertRows(static_cast<int>(state.range(0)), false);
  }
}
void BM_SqliteInsertPerRow(benchmark::State& state) {
  for (auto _ : state) {
    SqliteTable t(1, false);
    t.InsertRows(static_cast<int>(state.range(0)), false);
  }
}
// Depends on gFull, so it must run after the command line has been read. The BENCHMARK macro
// registers before main starts, which is why main registers the per-row pair itself.
void PerRowArgs(benchmark::internal::Benchmark* b) {
  b->Arg(10000);
  if (gFull) b->Arg(100000);
  b->Iterations(1)->Unit(benchmark::kMillisecond);
}

// ---- reading

void BM_EngineLookup(benchmark::State& state) {
  EngineTable& t = EngineReadTable();
  TKMRLocalCursor& c = *t.Cursor;
  // The cursor is shared with the range and count benchmarks, so the index is chosen anew each
  // time. The search key uses the first field of that index.
  c.SetIndexName("BYID");
  c.KeySearchFieldCount = 1;
  for (auto _ : state) {
    for (int k = 0; k < kLookups; ++k) {
      const int id = Target(k, kLookupRows);
      void* key = t.Key(id);
      c.KeySearchBuffer = key;
      // The seek finds the key, GetRecord loads the row and ReadID checks that it is the right
      // one, and a failure stops the chain early. For k = 2 the id sought and read back is 5838.
      const bool found = c.SeekKey(scanEqual) && c.GetRecord(grmCurrent) == grOK && t.ReadID() == id;
      // Detaches the key from the cursor before it is freed, so the cursor is not left with a
      // pointer to released memory.
      c.KeySearchBuffer = nullptr;
      EngineMemoryManager().FreeAndNillMem(key);
      if (!found) state.SkipWithError("not found");
    }
  }
}
BENCHMARK(BM_EngineLookup)->Unit(benchmark::kMillisecond);

void BM_SqliteLookup(benchmark::State& state) {
  SqliteTable& t = SqliteReadTable();
  // Prepared outside the timed loop, so only binding, stepping and reading are measured.
  sqlite3_stmt* s = t.Prepare("SELECT id, surname, name, course FROM pupils WHERE id = ?");
  for (auto _ : state) {
    for (int k = 0; k < kLookups; ++k) {
      sqlite3_bind_int(s, 1, Target(k, kLookupRows));
      if (sqlite3_step(s) != SQLITE_ROW) state.SkipWithError("not found");
      benchmark::DoNotOptimize(sqlite3_column_int(s, 0));
      sqlite3_reset(s);
    }
  }
}
BENCHMARK(BM_SqliteLookup)->Unit(benchmark::kMillisecond);

void BM_EngineRange(benchmark::State& state) {
  EngineTable& t = EngineReadTable();
  TKMRLocalCursor& c = *t.Cursor;
  c.SetIndexName("BYID");
  for (auto _ : state) {
    for (int k = 0; k < kScans; ++k) {
      // Starts stay below 9900, so the last id, from + 99, is always a loaded row. For k = 1 the
      // scan runs from 7919 to 8018.
      const int from = Target(k, kLookupRows - kScanRows);
      void* start = t.Key(from);
      void* end = t.Key(from + kScanRows - 1);
      c.SetRange(start, end, 1, 1, false, false);
      // Positions the cursor ahead of the range's first row, so the first grmNext returns that
      // row. The check for exactly 100 rows depends on this, and on both ends being included.
      c.First();
      int n = 0;
      while (c.GetRecord(grmNext) == grOK) {
        benchmark::DoNotOptimize(t.ReadID());
        ++n;
      }
      // Lifts the range before its key buffers are freed. Left in place it would also restrict
      // later benchmarks on the shared cursor.
      c.CancelRange();
      EngineMemoryManager().FreeAndNillMem(start);
      EngineMemoryManager().FreeAndNillMem(end);
      if (n != kScanRows) state.SkipWithError("wrong range");
    }
  }
}
BENCHMARK(BM_EngineRange)->Unit(benchmark::kMillisecond);

void BM_SqliteRange(benchmark::State& state) {
  SqliteTable& t = SqliteReadTable();
  // BETWEEN includes both ends, so from and from + 99 give 100 rows, as on the engine side.
  sqlite3_stmt* s = t.Prepare("SELECT id, surname, name, course FROM pupils WHERE id BETWEEN ? AND ? ORDER BY id");
  for (auto _ : state) {
    for (int k = 0; k < kScans; ++k) {
      const int from = Target(k, kLookupRows - kScanRows);
      sqlite3_bind_int(s, 1, from);
      sqlite3_bind_int(s, 2, from + kScanRows - 1);
      int n = 0;
      while (sqlite3_step(s) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int(s, 0));
        ++n;
      }
      sqlite3_reset(s);
      if (n != kScanRows) state.SkipWithError("wrong range");
    }
  }
}
BENCHMARK(BM_SqliteRange)->Unit(benchmark::kMillisecond);

// Filtered counts: course = 3 (indexed), name = 'NAME 5' (no index of its own).
void EngineCount(benchmark::State& state, const char* filter, bool insertFirst) {
  EngineTable& t = EngineReadTable();
  TKMRLocalCursor& c = *t.Cursor;
  c.SetIndexName("");
  c.SetFilter(filter, false, false);
  // Static, because the library may call this function several times and the ids must go on
  // rising, or the unique index would reject them. They start at 1010000, clear of the loaded ids
  // 0 to 9999, so lookups and ranges are unaffected. 1010000 % 6 is 2, so the first new row is in
  // course 3 and raises that count from 1667 to 1668.
  static int next = kLookupRows + 1000000;
  for (auto _ : state) {
    if (insertFirst) t.Insert(next++);
    benchmark::DoNotOptimize(c.GetRecordCount());
    // Resets the record bitmap after each count, so an iteration does not start with what the one
    // before it left behind.
    c.ResetRecordBitmap();
  }
  // The cursor is shared, and a filter left on it would hide rows from later lookups and scans.
  c.CancelFilter();
}
void BM_EngineCountIndexed(benchmark::State& state) { EngineCount(state, "COURSE = 3", false); }
void BM_EngineCountUnindexed(benchmark::State& state) { EngineCount(state, "NAME = 'NAME 5'", false); }
// The insert is inside the clock and has no surrounding transaction, so its commit is part of the
// time.
void BM_EngineCountAfterInsert(benchmark::State& state) { EngineCount(state, "COURSE = 3", true); }
BENCHMARK(BM_EngineCountIndexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineCountUnindexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineCountAfterInsert)->Unit(benchmark::kMicrosecond);

// The statement is prepared before the loop and reset after each count. The id counter starts at
// the same value as in EngineCount, so both sides add the same sequence of rows.
void SqliteCount(benchmark::State& state, const char* sql, bool insertFirst) {
  SqliteTable& t = SqliteReadTable();
  sqlite3_stmt* s = t.Prepare(sql);
  static int next = kLookupRows + 1000000;
  for (auto _ : state) {
    if (insertFirst) t.Insert(next++);
    sqlite3_step(s);
    benchmark::DoNotOptimize(sqlite3_column_int64(s, 0));
    sqlite3_reset(s);
  }
}
void BM_SqliteCountIndexed(benchmark::State& state) {
  SqliteCount(state, "SELECT COUNT(*) FROM pupils WHERE course = 3", false);
}
void BM_SqliteCountUnindexed(benchmark::State& state) {
  SqliteCount(state, "SELECT COUNT(*) FROM pupils WHERE name = 'NAME 5'", false);
}
void BM_SqliteCountAfterInsert(benchmark::State& state) {
  SqliteCount(state, "SELECT COUNT(*) FROM pupils WHERE course = 3", true);
}
BENCHMARK(BM_SqliteCountIndexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteCountUnindexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteCountAfterInsert)->Unit(benchmark::kMicrosecond);

// ---- MEMORY

void BM_EngineMemoryInsert(benchmark::State& state) {
  for (auto _ : state) {
    // Creating and deleting the MEMORY table is timed together with the inserts, as is opening and
    // closing :memory: below.
    EngineTable t(1, true);
    t.InsertRows(10000, true);
  }
}
void BM_SqliteMemoryInsert(benchmark::State& state) {
  for (auto _ : state) {
    SqliteTable t(1, true);
    t.InsertRows(10000, true);
  }
}
BENCHMARK(BM_EngineMemoryInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteMemoryInsert)->Unit(benchmark::kMillisecond);

// ---- encrypted

void BM_EngineEncryptedInsert(benchmark::State& state) {
  for (auto _ : state) {
    // The clock is stopped while the encrypted database is created and connected, so only the
    // inserts and their commit count.
    state.PauseTiming();
    auto t = std::make_unique<EngineTable>(1, false, "bench-password");
    state.ResumeTiming();
    t->InsertRows(10000, true);
    state.PauseTiming();
    // Destroyed by hand while the clock is stopped. A plain local would be torn down at the end of
    // the loop body, after timing had resumed.
    t.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EngineEncryptedInsert)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EngineEncryptedLookup(benchmark::State& state) {
  // An encrypted table of its own with just the id index, filled once and kept for later
  // repetitions, like the plain read tables.
  static EngineTable* t = [] {
    auto* table = new EngineTable(1, false, "bench-password");
    table->InsertRows(kLookupRows, true);
    return table;
  }();
  TKMRLocalCursor& c = *t->Cursor;
  c.SetIndexName("BYID");
  c.KeySearchFieldCount = 1;
  for (auto _ : state) {
    for (int k = 0; k < kLookups; ++k) {
      const int id = Target(k, kLookupRows);
      void* key = t->Key(id);
      // Same sequence as in BM_EngineLookup: set the key, seek, load, verify, detach, free. A
      // change to one loop belongs in the other too, or the plain and encrypted figures stop being
      // comparable.
      c.KeySearchBuffer = key;
      const bool found = c.SeekKey(scanEqual) && c.GetRecord(grmCurrent) == grOK && t->ReadID() == id;
      c.KeySearchBuffer = nullptr;
      EngineMemoryManager().FreeAndNillMem(key);
      if (!found) state.SkipWithError("not found");
    }
  }
}
BENCHMARK(BM_EngineEncryptedLookup)->Unit(benchmark::kMillisecond);

#ifdef SQLCIPHER_ANCHOR
using bench::RunCipherAnchor;
void BM_SqlcipherInsert(benchmark::State& state) { RunCipherAnchor(state, "insert", 10000, 10000); }
void BM_SqlcipherLookup(benchmark::State& state) { RunCipherAnchor(state, "lookup", kLookupRows, kLookups); }
// Manual time, because the work happens in the helper process and this process's own clock would
// not describe it. The flag and the fixed iteration count add suffixes to the benchmark name,
// which main tries when it looks for the anchor.
BENCHMARK(BM_SqlcipherInsert)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlcipherLookup)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // --full is this program's own flag. It is taken out here, and the remaining arguments go to
    // the benchmark library.
    if (std::strcmp(argv[i], "--full") == 0) gFull = true;
    else args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  // Registered only now, as PerRowArgs reads gFull while it is being applied.
  benchmark::RegisterBenchmark("BM_EngineInsertPerRow", BM_EngineInsertPerRow)->Apply(PerRowArgs);
  benchmark::RegisterBenchmark("BM_SqliteInsertPerRow", BM_SqliteInsertPerRow)->Apply(PerRowArgs);
  benchmark::Initialize(&count, args.data());
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto r = reporter.Results();
  std::printf("\nThroughput against the anchor of the same run (anchor time / ours):\n");
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& [name, ns] : r) {
    if (name.rfind("BM_Engine", 0) != 0) continue;
    // 9 is the length of "BM_Engine", so "BM_EngineLookup" leaves "Lookup" and its anchor is
    // "BM_SqliteLookup".
    std::string rest = name.substr(9);
    std::string anchor = "BM_Sqlite" + rest;
    // Encrypted rows are paired with SQLCipher, dropping the 9 letters of "Encrypted":
    // "EncryptedInsert/iterations:1" becomes "BM_SqlcipherInsert/iterations:1".
    if (rest.rfind("Encrypted", 0) == 0) anchor = "BM_Sqlcipher" + rest.substr(9);
    // Tries the plain name first, then the suffixes of manually timed benchmarks. The encrypted
    // insert matches with "/manual_time" and the encrypted lookup with
    // "/iterations:3/manual_time". If none exists the name stays as built and the row prints as
    // "no anchor".
    for (const std::string& candidate : {anchor, anchor + "/manual_time", anchor + "/iterations:1/manual_time",
                                         anchor + "/iterations:3/manual_time"}) {
      if (r.count(candidate)) {
        anchor = candidate;
        break;
      }
    }
    rows.push_back({name, anchor});
  }
  for (const auto& [ours, anchor] : rows) {
    auto a = r.find(ours), b = r.find(anchor);
    // Also guards the division below against a zero time.
    if (b == r.end() || a->second <= 0) {
      std::printf("  %-44s no anchor\n", ours.c_str());
      continue;
    }
    // Skips "BM_" in the printed name. If the engine takes 2 ms and the anchor 5 ms, the row shows
    // 2.50x.
    std::printf("  %-44s %6.2fx\n", ours.c_str() + 3, b->second / a->second);
  }
  benchmark::Shutdown();
  bench::RemoveTempFolder();
  return 0;
}
