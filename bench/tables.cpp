// Records inserted and read per second through the disk table object (TKMRDiskTableData and its
// record operations, no cursor layer above it) against SQLite (prepared statements) in the same
// run, both on plain files. The same rows on both sides: a short key (primary / unique), three
// 30-character names, an integer, a 200-byte memo and, on every 100th row, a 100 KB BLOB; one
// secondary index on the first name (case-insensitive). Durability alike: SQLite keeps
// synchronous=FULL, journal_mode=DELETE, 4096-byte pages.
//  - InsertTx/rows: rows inserted in one transaction, committed with a flush (a new file each time);
//  - InsertPerRow/rows: a flushed commit per row (a few thousand rows keep a run short);
//  - ReadTableOrder / ReadIndexOrder: every row of a 10 000-row table read in table order and
//    along the secondary index, every field read (memo and BLOB bytes included).
// Each ratio is our throughput over SQLite's (SQLite's time divided by ours).
// Run: bench_tables --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "bench/TempFolder.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "engine/storage/table/KMRDiskTableData.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/definitions/KMRConstraintDefs.h"
#include "engine/values/definitions/KMRNullBits.h"

namespace {

constexpr int kReadRows = 10000;
// With 10 000 rows this gives 100 BLOBs of 102 400 bytes each.
constexpr int kBlobEvery = 100;
constexpr size_t kBlobSize = 100 * 1024;
constexpr size_t kMemoSize = 200;
int gFileCounter = 0;

// The row i of both sides.
struct RowData {
  std::string key, name1, name2, name3, memo;
  int32_t number = 0;
  // Only a flag: the bytes are the same for each such row and come from BlobBytes, so they are not
  // copied into the row.
  bool hasBlob = false;
};

const std::vector<uint8_t>& BlobBytes() {
  // Built once and kept until the program ends, which lets SQLite bind it without a copy. The
  // pattern is (i * 7 + 3) modulo 256: byte 0 is 3, byte 36 is 255 and byte 37 wraps to 6.
  static const std::vector<uint8_t> blob = [] {
    std::vector<uint8_t> b(kBlobSize);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
  }();
  return blob;
}

std::string Padded(std::string s, size_t n, char fill) {
  // resize pads a short string and also cuts a long one, so the result is always exactly n
  // characters.
  s.resize(n, fill);
  return s;
}

RowData MakeRow(int i) {
  RowData r;
  char key[16];
  // Eight characters, the full width of the CODE field: row 42 becomes K0000042. The leading zeros
  // make text order equal to row order, so the primary key arrives in ascending order.
  std::snprintf(key, sizeof key, "K%07d", i);
  r.key = key;
  // Scatters the first names so that the secondary index is not filled in sorted order: row 13
  // gives 102947 % 100003 = 2944. The cast keeps the product in 64 bits.
  r.name1 = Padded("SURNAME " + std::to_string(static_cast<int64_t>(i) * 7919 % 100003) + " ", 30, 'A');
  r.name2 = Padded("SECOND " + std::to_string(i % 977) + " ", 30, 'B');
  r.name3 = Padded("NAME " + std::to_string(i % 1999) + " ", 30, 'C');
  r.memo = Padded("MEMO " + std::to_string(i) + " ", kMemoSize, 'm');
  r.number = i;
  // True for rows 0, 100, 200 and so on.
  r.hasBlob = i % kBlobEvery == 0;
  return r;
}

// Summed over every field read, so that no read is optimised away.
struct ReadSum {
  int64_t total = 0;
  void Add(const void* data, size_t n) {
    // Adds the first byte, the last byte and the length, so "AB" adds 65 + 66 + 2 = 133. Empty or
    // null fields have length 0 and are skipped, which avoids following a null pointer or reading
    // before the data.
    if (n) total += static_cast<const uint8_t*>(data)[0] + static_cast<const uint8_t*>(data)[n - 1] + static_cast<int64_t>(n);
  }
};

// ---- the engine

class BenchSession : public TKMRBaseSession {
 public:
  // Does nothing, as the benchmark commits through the database object and never rolls back.
  void Rollback() override {}
};

class EngineTable {
 public:
  EngineTable() {
    path_ = bench::TempFolder() + "/tables" + std::to_string(++gFileCounter) + ".KMR";
    TKMRPassword password;
    // A temporary object creates the file and is destroyed at the end of this statement, before
    // db_ opens the same path.
    TKMRDiskDatabaseData(path_, password, 10).CreateDatabase();
    db_ = std::make_unique<TKMRDiskDatabaseData>(path_, password);
    db_->ConnectSession(session_);
    TKMRFieldDefs fields;
    // The order of the add calls sets the field numbers used everywhere below: 0 to 3 for the
    // texts, 4 for the number, 5 for the memo and 6 for the BLOB.
    auto add = [&](const char* name, TKMRAdvancedFieldType type, int32_t size) {
      TKMRFieldDef* f = fields.AddFieldDef();
      f->Name = name;
      f->SetDataType(type, size);
    };
    add("CODE", aftString, 8);
    add("NAME1", aftString, 30);
    add("NAME2", aftString, 30);
    add("NAME3", aftString, 30);
    add("NUM", aftInteger, 0);
    add("MEMO", aftMemo, 0);
    add("DATA", aftBlob, 0);
    TKMRIndexDefs indexes;
    TKMRIndexDef* pk = indexes.AddIndexDef();
    pk->Name = "PK";
    pk->BuildFromLists({"CODE"}, {"ASC"}, {"CASE"});
    pk->Primary = 1;
    pk->Unique = 1;
    TKMRIndexDef* byName = indexes.AddIndexDef();
    byName->Name = "BYNAME1";
    byName->BuildFromLists({"NAME1"}, {"ASC"}, {"NO_CASE"});
    {
      // The table is created through a cursor and table object of their own. Both are gone before
      // the long-lived table_ opens it.
      TKMRCursor cursor;
      cursor.Session = &session_;
      cursor.TableName = "T";
      TKMRDiskTableData table(db_.get());
      table.CreateTable(cursor, fields, indexes, TKMRConstraintDefs());
    }
    table_ = new TKMRDiskTableData(db_.get());
    // From here the database object owns table_, so the destructor of this class does not delete
    // it.
    db_->Tables.push_back(table_);
    cursor_.Session = &session_;
    cursor_.TableName = "T";
    table_->OpenTable(cursor_);
    const TKMRFieldDefs& defs = *table_->FieldManager->FieldDefs;
    // cursor_ keeps a raw pointer into this vector, so it must not be resized while the table is
    // in use.
    buffer_.assign(static_cast<size_t>(defs.GetMemoryRecordSize()) + 7, 0);
    cursor_.RecordBuffer = buffer_.data();
    // Offsets and sizes are known only once the table is open. They are kept so that rows can be
    // written and read straight in the buffer. The memo and BLOB are reached by field number
    // through BlobManager instead.
    for (int32_t f = 0; f < 5; ++f) offsets_[f] = defs.GetItem(f)->MemoryOffset;
    for (int32_t f = 0; f < 4; ++f) sizes_[f] = defs.GetItem(f)->MemorySize;
    // The secondary index is found by name, because reading needs the ObjectID it has in the
    // opened table.
    const TKMRIndexDefs& ids = *table_->IndexManager->IndexDefs;
    for (int32_t i = 0; i < ids.GetCount(); ++i)
      if (ids.GetItem(i)->Name == "BYNAME1") nameIndex_ = ids.GetItem(i)->ObjectID;
  }
  ~EngineTable() {
    // Releases the memo and BLOB entries still attached to the last inserted row. This needs both
    // the open table and the buffer, so it comes before CloseTable.
    table_->BlobManager->FreeCacheEntry(buffer_.data(), 5, true);
    table_->BlobManager->FreeCacheEntry(buffer_.data(), 6, true);
    table_->CloseTable(cursor_);
    cursor_.RecordBuffer = nullptr;
    db_->DisconnectSession(session_);
    // Deletes the table object along with the database. The file is removed after that.
    db_.reset();
    std::remove(path_.c_str());
  }

  void Insert(const RowData& r) {
    uint8_t* b = buffer_.data();
    // Frees the previous row's memo and BLOB entries first. The memset below wipes the buffer that
    // refers to them, and they could then no longer be released.
    table_->BlobManager->FreeCacheEntry(b, 5, true);
    table_->BlobManager->FreeCacheEntry(b, 6, true);
    // Zeroes the text fields too. PutText writes no terminator, so a shorter text would otherwise
    // keep the tail of the previous one.
    std::memset(b, 0, buffer_.size());
    PutText(0, r.key);
    PutText(1, r.name1);
    PutText(2, r.name2);
    PutText(3, r.name3);
    kmr_le::Put<int32_t>(b + offsets_[4], r.number);
    SetNullBit(false, 4, b);
    const auto memoSize = static_cast<int64_t>(r.memo.size());
    table_->BlobManager->SetBlobData(b, 5, TKMRBlobValueHeader{1, memoSize, memoSize},
                                     reinterpret_cast<const uint8_t*>(r.memo.data()));
    if (r.hasBlob) {
      const auto blobSize = static_cast<int64_t>(BlobBytes().size());
      table_->BlobManager->SetBlobData(b, 6, TKMRBlobValueHeader{1, blobSize, blobSize}, BlobBytes().data());
    } else {
      // Marks the BLOB as null, the case for 99 rows out of 100.
      SetNullBit(true, 6, b);
    }
    if (!table_->InsertRecord(cursor_)) std::abort();
  }
  // Rows 0..rows-1, in one transaction, or each in its own; every commit flushed.
  void InsertRows(int rows, bool oneTransaction) {
    // Set for the whole loop in both modes, as the commits are made directly on the database
    // object. One transaction means a single commit after the loop, and per-row mode commits after
    // each insert, so 2000 rows make 2000 commits.
    session_.InTransaction = true;
    for (int i = 0; i < rows; ++i) {
      Insert(MakeRow(i));
      if (!oneTransaction) db_->Commit(session_.SessionID, true);
    }
    if (oneTransaction) db_->Commit(session_.SessionID, true);
    session_.InTransaction = false;
  }
  // Every row, every field, in table order (indexID 0) or along the secondary index.
  int64_t ReadAll(bool byIndex) {
    // Reads into a buffer of its own, so buffer_ and the blob entries attached to it stay as
    // Insert left them.
    std::vector<uint8_t> b(buffer_.size(), 0);
    TKMRGetRecordInfo info;
    info.GetRecordMode = grmNext;
    // Starts ahead of the first row, so the first grmNext returns row one. The same info object
    // goes into each call and carries the position along.
    info.BeforeFirst = true;
    info.RecordBuffer = b.data();
    if (byIndex) info.IndexID = nameIndex_;
    ReadSum sum;
    int64_t n = 0;
    for (;; ++n) {
      if (byIndex)
        table_->IndexManager->GetRecordInIndexOrder(session_.SessionID, info, nullptr, 0);
      else
        table_->RecordManager->GetRecord(session_.SessionID, info);
      // Any result other than grOK ends the loop, an error as well as the end of the table. The
      // row count check after the loop tells the two apart.
      if (info.Result != grOK) break;
      for (int f = 0; f < 4; ++f) {
        const char* text = reinterpret_cast<const char*>(b.data() + offsets_[f]);
        // The length is bounded by the field size, since a name that fills all 30 characters need
        // not have a terminator within it.
        sum.Add(text, strnlen(text, static_cast<size_t>(sizes_[f])));
      }
      sum.total += kmr_le::Get<int32_t>(b.data() + offsets_[4]);
      for (int f = 5; f <= 6; ++f) {
        TKMRBlobValueHeader h;
        // The returned bytes are used before FreeCacheEntry releases them. Freeing after each
        // field keeps entries from piling up over 10 000 rows. Null data means a null field, which
        // adds nothing.
        const uint8_t* data = table_->BlobManager->GetBlobData(session_.SessionID, b.data(), f, h);
        if (data) sum.Add(data, static_cast<size_t>(h.StoredSize));
        table_->BlobManager->FreeCacheEntry(b.data(), f, true);
      }
    }
    // A read that stopped early would look faster than it is, so a mismatch ends the run.
    if (n != table_->RecordManager->RecordCount) std::abort();
    return sum.total;
  }

 private:
  void PutText(int32_t field, const std::string& s) {
    uint8_t* b = buffer_.data();
    SetNullBit(false, field, b);
    // Copies at most the field's size and relies on Insert having zeroed the buffer beforehand.
    std::memcpy(b + offsets_[field], s.data(), std::min<size_t>(s.size(), static_cast<size_t>(sizes_[field])));
  }

  std::string path_;
  BenchSession session_;
  std::unique_ptr<TKMRDiskDatabaseData> db_;
  TKMRDiskTableData* table_ = nullptr;  // owned by the database object
  TKMRCursor cursor_;
  std::vector<uint8_t> buffer_;
  int32_t offsets_[5] = {};
  int32_t sizes_[4] = {};
  int32_t nameIndex_ = 0;
};

// ---- SQLite

class SqliteTable {
 public:
  SqliteTable() {
    path_ = bench::TempFolder() + "/anchor" + std::to_string(++gFileCounter) + ".sqlite";
    sqlite3_open(path_.c_str(), &db_);
    // The page size comes before CREATE TABLE, because SQLite fixes it when the file is first
    // written.
    Exec("PRAGMA page_size = 4096; PRAGMA synchronous = FULL; PRAGMA journal_mode = DELETE");
    // The columns are in the same order as the engine's fields, so the column numbers in ReadAll
    // match the field numbers there.
    Exec("CREATE TABLE t (code TEXT PRIMARY KEY, name1 TEXT, name2 TEXT, name3 TEXT, num INTEGER, memo TEXT, "
         "data BLOB)");
    Exec("CREATE INDEX by_name1 ON t (name1 COLLATE NOCASE)");
    insert_ = Prepare("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?)");
  }
  ~SqliteTable() {
    // Statements have to be finalized before sqlite3_close will close the connection.
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
    std::remove(path_.c_str());
  }
  void Insert(const RowData& r) {
    // Parameters count from 1, while the result columns in ReadAll count from 0. SQLITE_TRANSIENT
    // has SQLite copy the text, as the row is a temporary.
    sqlite3_bind_text(insert_, 1, r.key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert_, 2, r.name1.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert_, 3, r.name2.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert_, 4, r.name3.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert_, 5, r.number);
    sqlite3_bind_text(insert_, 6, r.memo.c_str(), static_cast<int>(r.memo.size()), SQLITE_TRANSIENT);
    // The BLOB is bound as SQLITE_STATIC, without a copy, because BlobBytes lives until the
    // program ends. The explicit null matters: bindings survive sqlite3_reset, so row 1 would
    // otherwise store the BLOB of row 0 again.
    if (r.hasBlob)
      sqlite3_bind_blob(insert_, 7, BlobBytes().data(), static_cast<int>(BlobBytes().size()), SQLITE_STATIC);
    else
      sqlite3_bind_null(insert_, 7);
    if (sqlite3_step(insert_) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert_);
  }
  void InsertRows(int rows, bool oneTransaction) {
    if (oneTransaction) Exec("BEGIN");
    for (int i = 0; i < rows; ++i) Insert(MakeRow(i));
    if (oneTransaction) Exec("COMMIT");
  }
  int64_t ReadAll(bool byIndex) {
    // The ORDER BY uses the same collation as by_name1, so SQLite can walk that index instead of
    // sorting the rows.
    sqlite3_stmt* s = byIndex ? Prepare("SELECT * FROM t ORDER BY name1 COLLATE NOCASE")
                              : Prepare("SELECT * FROM t");
    ReadSum sum;
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int c = 0; c < 4; ++c) sum.Add(sqlite3_column_text(s, c), static_cast<size_t>(sqlite3_column_bytes(s, c)));
      sum.total += sqlite3_column_int(s, 4);
      // A null BLOB comes back as a null pointer with length 0, which ReadSum::Add skips.
      for (int c = 5; c <= 6; ++c) sum.Add(sqlite3_column_blob(s, c), static_cast<size_t>(sqlite3_column_bytes(s, c)));
    }
    sqlite3_reset(s);
    return sum.total;
  }

 private:
  void Exec(const char* sql) {
    // A failed set-up or commit ends the run, so the engine is never compared with a
    // half-configured SQLite.
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) std::abort();
    statements_.push_back(s);
    return s;
  }

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

// ---- benchmarks

// A new table each iteration (made and removed outside the clock), rows inserted.
template <class Table>
void Insert(benchmark::State& state, bool oneTransaction) {
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    // Held by pointer so that it can be destroyed while the clock is stopped. A plain local would
    // be torn down after timing had resumed.
    auto table = std::make_unique<Table>();
    state.ResumeTiming();
    table->InsertRows(rows, oneTransaction);
    state.PauseTiming();
    table.reset();
    state.ResumeTiming();
  }
  // Lets the library report rows per second: iterations times rows, divided by the measured time.
  state.SetItemsProcessed(state.iterations() * rows);
}
template <class Table>
void BM_InsertTx(benchmark::State& state) {
  Insert<Table>(state, true);
}
template <class Table>
void BM_InsertPerRow(benchmark::State& state) {
  Insert<Table>(state, false);
}

template <class Table>
void Read(benchmark::State& state, bool byIndex) {
  // Built and filled once per call, before the timed loop, so only the reading is measured.
  Table table;
  table.InsertRows(kReadRows, true);
  for (auto _ : state) benchmark::DoNotOptimize(table.ReadAll(byIndex));
  state.SetItemsProcessed(state.iterations() * kReadRows);
}
template <class Table>
void BM_ReadTableOrder(benchmark::State& state) {
  Read<Table>(state, false);
}
template <class Table>
void BM_ReadIndexOrder(benchmark::State& state) {
  Read<Table>(state, true);
}

// Real time is used because a flushed commit spends much of its time waiting for the disk, which
// CPU time would leave out. Each engine line has a SQLite line with the same settings, so that
// main can pair them by name.
BENCHMARK(BM_InsertTx<EngineTable>)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertTx<SqliteTable>)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
// A fixed single iteration keeps the 2000 flushed commits from being repeated to fill the
// library's minimum time.
BENCHMARK(BM_InsertPerRow<EngineTable>)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_InsertPerRow<SqliteTable>)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ReadTableOrder<EngineTable>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTableOrder<SqliteTable>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadIndexOrder<EngineTable>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadIndexOrder<SqliteTable>)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto results = reporter.Results();
  std::printf("\nThroughput ratios (ours / SQLite; above 1.0 we are faster):\n");
  for (const auto& [name, ns] : results) {
    // Picks the engine rows. The SQLite rows are only used as their partners.
    const size_t at = name.find("<EngineTable>");
    if (at == std::string::npos) continue;
    std::string anchor = name;
    // 13 is the length of "<EngineTable>". "BM_InsertTx<EngineTable>/10000/real_time" is paired
    // with "BM_InsertTx<SqliteTable>/10000/real_time".
    anchor.replace(at, 13, "<SqliteTable>");
    const auto it = results.find(anchor);
    // A row without a partner, for example when a filter ran only one side, is left out, and so is
    // a zero time, which could not be divided by.
    if (it == results.end() || ns <= 0) continue;
    // Prints the name without its template argument, as in BM_InsertTx/10000/real_time. With 40 ms
    // for the engine and 60 ms for SQLite the ratio is 1.50x.
    std::printf("  %-36s %.2fx\n", name.substr(0, at).append(name.substr(at + 13)).c_str(), it->second / ns);
  }
  benchmark::Shutdown();
  bench::RemoveTempFolder();
  return 0;
}
