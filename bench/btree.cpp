// B-tree throughput against SQLite in the same run. Both keep the same keys in a fresh database
// file of 4096-byte pages, inside one open transaction, with a cache that holds the whole tree:
// ours a tree on the disk page manager, SQLite a WITHOUT ROWID table keyed (k, rid) (a rowid
// table keyed by the page number for the page-number layout) with prepared statements inside
// BEGIN. Text keys go through an SQLite collation that calls the engine's collation.
// Layouts: page numbers; INTEGER + record id; STRING(30) MaxLength 20 case-insensitive; a 2-value
// INTEGER (low cardinality). Operations per layout (N entries, random order):
//   Insert  N entries in random order (Ascending: in key order)
//   Lookup  the entry of a random (key, record id) (ours: FindExact)
//   Scan    100 entries from a random key on (ours: FindByCondition >= then MoveNext)
//   Delete  N / 10 random entries
// Each figure is operations per second; the ratio printed is ours over SQLite's (>= 1: faster).
// Run: bench_btree --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//      (N = 100000; BTREE_BENCH_N=1000000 for the large run)
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "bench/TempFolder.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/btree/KMRBTree.h"
#include "engine/storage/btree/KMRRecordKeyRef.h"
#include "engine/storage/file/KMRDiskPageManager.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/values/cursor/KMRKeyPath.h"
#include "engine/values/definitions/KMRIndexDef.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "platform/rtl/Collation.h"

namespace {

// Runs the same seeded workload against two wrapper classes with the same interface, one over the
// engine's tree and one over SQLite, and compares their times. Args registers the layout and
// operation pairs, and Run builds the entries, then a fresh wrapper, and times one operation on
// it. Both wrappers open their transaction state in the constructor and roll it back in the
// destructor, so no run leaves data for the next. After the runs, main pairs results by the part
// of the benchmark name behind the engine prefix and prints the ratios.
constexpr int32_t kSession = 0;

// Run and main each read this, so the environment must not change in between. Text that is not a
// number gives 0, and the loops in Run then do nothing.
int64_t EntryCount() {
  const char* n = std::getenv("BTREE_BENCH_N");
  return n ? std::atoll(n) : 100000;
}

// The values travel as the first benchmark argument and index kLayoutNames, so both lists must
// keep the same order.
enum Layout { kPageNumbers = 0, kInteger = 1, kText = 2, kLowCardinality = 3 };
const char* const kLayoutNames[] = {"PageNo", "Integer", "Text", "TwoValues"};

// The keys of a run: value (integer or text) and record id, in random insertion order.
struct Entry {
  int32_t Number;
  std::string Text;
  int32_t Rid;
};

// The fixed seed gives both engines identical entries in identical order. Rid is the loop index
// and therefore unique, which keeps (key, record id) unique even where the key repeats, as in the
// two-value layout. For page numbers Number stays equal to i, since the key alone must be unique
// there.
std::vector<Entry> MakeEntries(Layout layout, int64_t n, bool ascending) {
  std::mt19937 rng(42);
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(n));
  // Accented letters are single bytes above 0x7F. The first literal is split because the hex
  // escape would otherwise take the following "a" as another digit.
  static const char* const words[] = {"Garc\xED" "a", "Mu\xF1oz", "L\xF3pez", "Mart\xEDnez", "S\xE1nchez", "P\xE9rez",
                                      "G\xF3mez", "Fern\xE1ndez"};
  for (int64_t i = 0; i < n; ++i) {
    Entry e{static_cast<int32_t>(i), "", static_cast<int32_t>(i)};
    if (layout == kLowCardinality) e.Number = static_cast<int32_t>(rng() % 2);
    if (layout == kInteger && !ascending) e.Number = static_cast<int32_t>(rng());
    if (layout == kText) {
      e.Text.append(words[rng() % 8]).append(" ").append(words[rng() % 8]).append(" ");
      // The longest text is 9 + 1 + 9 + 1 + 6 = 26 bytes, within the 30-byte field. Two
      // nine-letter names with their spaces fill exactly 20 bytes, so such keys differ only behind
      // the indexed prefix.
      e.Text.append(std::to_string(rng() % 1000000));
      // Adding 32 lowers an ASCII capital, 'G' (71) to 'g' (103), so that about half the keys
      // exercise case-insensitive comparison.
      if (rng() % 2) e.Text[0] = static_cast<char>(e.Text[0] + 32);
    }
    entries.push_back(e);
  }
  if (!ascending) std::shuffle(entries.begin(), entries.end(), rng);
  return entries;
}

// --- Ours -------------------------------------------------------------------------------

// A record store for the text layout's prefix ties: records by their id.
class VectorRecords : public TKMRBaseRecordManager {
 public:
  using TKMRBaseRecordManager::TKMRBaseRecordManager;
  // Indexed by the entry's Rid; each element is a whole record image copied from OurTree's
  // record_.
  std::vector<std::vector<uint8_t>> Records;
  void DeleteAllRecords(int32_t) override {}
  // The write methods store nothing, because OurTree::Insert fills Records directly.
  bool InsertRecord(int32_t, const uint8_t*, TKMRRecordID&) override { return false; }
  bool UpdateRecord(int32_t, const uint8_t*, const TKMRRecordID&) override { return false; }
  bool DeleteRecord(int32_t, const TKMRRecordID&) override { return false; }
  void GetRecord(int32_t, TKMRGetRecordInfo& info) override {
    // Build puts Rid in the first four bytes of the reference, and that number comes back here as
    // PageNo. A negative one turns into a huge index and fails the range check.
    const auto i = static_cast<size_t>(info.RecordID.PageNo);
    if (i >= Records.size()) {
      info.Result = grError;
      return;
    }
    std::memcpy(info.RecordBuffer, Records[i].data(), Records[i].size());
    info.Result = grOK;
  }
  int32_t CompareRecordIDs(const TKMRRecordID&, const TKMRRecordID&) override { return 0; }
  int64_t EstimateRecNo(int32_t, const TKMRRecordID&) override { return -1; }
};

// Supplies the field layout and record access that the record key needs. OurTree::Insert casts
// RecordManager to VectorRecords, so the type created here must stay in step with that cast.
class BenchTable : public TKMRTableData {
 public:
  BenchTable() : TKMRTableData(nullptr) {
    FieldManager = std::make_unique<TKMRBaseFieldManager>(this);
    RecordManager = std::make_unique<VectorRecords>(this);
  }
  void RollbackTable(int32_t) override {}
};

class OurTree {
 public:
  OurTree(Layout layout, const std::string& name) : layout_(layout) {
    path_ = bench::TempFolder() + "/" + name + ".kmr";
    // The name depends on the layout only, so all operations of a layout use the same path and a
    // leftover file has to go first.
    std::filesystem::remove(path_);
    TKMRPassword password;
    pm_.CreateDatabaseFile(path_, password, 8, 4096);
    pm_.CacheCapacity = 1 << 20;
    TKMRBTreeKeyRef* keyRef = &pageKey_;
    if (layout != kPageNumbers) {
      auto* f = table_.FieldManager->FieldDefs->AddFieldDef();
      f->Name = "K";
      if (layout == kText)
        f->SetDataType(aftString, 30);
      else
        f->SetDataType(aftInteger, 0);
      // Must follow the field definition and precede any use of MemoryOffset or the record size
      // below.
      table_.FieldManager->CalculateOffsets();
      TKMRIndexDef index;
      index.SetColumnCount(1);
      index.GetColumn(0)->FieldName = "K";
      // For text this is shorter than the 30-byte field, so keys equal in their first 20 bytes are
      // ties that need the full record.
      index.GetColumn(0)->MaxIndexedSize = 20;
      index.GetColumn(0)->CaseInsensitive = layout == kText;
      recordKey_.Prepare(index, &table_);
      // Matches the six bytes Build writes to ref_: a four-byte id and a two-byte zero.
      recordKey_.RefSize = 6;
      keyRef = &recordKey_;
      record_.assign(static_cast<size_t>(table_.FieldManager->FieldDefs->GetMemoryRecordSize()), 0);
    }
    tree_ = std::make_unique<TKMRBTree>(&pm_, keyRef);
    tree_->CreateTree(kSession);
    // Sized only now because KeySize belongs to whichever key reference was chosen and, for
    // records, prepared above.
    key_.resize(static_cast<size_t>(keyRef->KeySize));
  }
  // The rollback drops the uncommitted tree, and the file is closed before removal because some
  // platforms refuse to delete an open file.
  ~OurTree() {
    pm_.Rollback(kSession);
    pm_.CloseDatabaseFile();
    std::filesystem::remove(path_);
  }

  void Insert(const Entry& e) {
    Build(e);
    if (layout_ == kText) {
      // The record is stored before the tree insert, so it can already be fetched if a comparison
      // needs it. Entries arrive in random order, so the vector grows to the highest Rid so far:
      // Rid 7 in an empty vector makes 8 slots. This copy is part of the timed insert.
      auto& records = static_cast<VectorRecords&>(*table_.RecordManager).Records;
      if (records.size() <= static_cast<size_t>(e.Rid)) records.resize(static_cast<size_t>(e.Rid) + 1);
      records[static_cast<size_t>(e.Rid)] = record_;
    }
    tree_->Insert(kSession, key_.data(), ref_);
  }
  bool Lookup(const Entry& e) {
    Build(e);
    return tree_->FindExact(kSession, key_.data(), ref_, path_keys_);
  }
  // The entry found first counts as 1 and each successful MoveNext adds one, so four moves
  // followed by a failure return 5. At most 99 moves are made, which matches the LIMIT 100 of the
  // SQLite query.
  int32_t Scan(const Entry& e) {
    Build(e);
    int32_t n = 0;
    if (!tree_->FindByCondition(kSession, true, key_.data(), 5, path_keys_)) return 0;
    for (n = 1; n < 100 && tree_->MoveNext(kSession, path_keys_, 20069, 20070); ++n) {
    }
    return n;
  }
  bool Delete(const Entry& e) {
    Build(e);
    return tree_->Delete(kSession, key_.data(), ref_);
  }

 private:
  // Fills key_ and ref_, which every tree call reads, so it must run first in each operation. The
  // buffers are reused, and the previous entry's content is lost.
  void Build(const Entry& e) {
    if (layout_ == kPageNumbers) {
      kmr_le::Put<int32_t>(key_.data(), e.Number);
      // Only the low 16 bits of Rid are kept here: 70000 becomes 4464. Lookups and deletes still
      // match, since they cut it the same way and the page number is already unique.
      kmr_le::Put<uint16_t>(ref_, static_cast<uint16_t>(e.Rid));
      return;
    }
    const TKMRFieldDef& f = *table_.FieldManager->FieldDefs->GetItem(0);
    SetNullBit(false, 0, record_.data());
    if (layout_ == kText) {
      // Clears the whole field first, or a short text would keep the tail of the longer one before
      // it.
      std::memset(record_.data() + f.MemoryOffset, 0, static_cast<size_t>(f.MemorySize));
      std::memcpy(record_.data() + f.MemoryOffset, e.Text.data(), std::min<size_t>(e.Text.size(), 30));
    } else {
      kmr_le::Put<int32_t>(record_.data() + f.MemoryOffset, e.Number);
    }
    // Reads the finished record, so the field has to be written before this call.
    recordKey_.BuildKey(record_.data(), key_.data());
    kmr_le::Put<int32_t>(ref_, e.Rid);
    kmr_le::Put<uint16_t>(ref_ + 4, 0);
  }

  Layout layout_;
  std::string path_;
  TKMRDiskPageManager pm_;
  BenchTable table_;
  TKMRPageKeyRef pageKey_;
  TKMRRecordKeyRef recordKey_;
  std::unique_ptr<TKMRBTree> tree_;
  std::vector<uint8_t> key_, record_;
  uint8_t ref_[6] = {};
  TKMRKeyPath path_keys_;
};

// --- SQLite -------------------------------------------------------------------------------

int EngineCollation(void*, int n1, const void* a, int n2, const void* b) {
  // SQLite passes byte counts and no terminator, so the views are built from the lengths.
  return rtl::CollateCompare(std::string_view(static_cast<const char*>(a), static_cast<size_t>(n1)),
                             std::string_view(static_cast<const char*>(b), static_cast<size_t>(n2)), true);
}

class SqliteTree {
 public:
  SqliteTree(Layout layout, const std::string& name) : layout_(layout) {
    path_ = bench::TempFolder() + "/" + name + ".sqlite";
    std::filesystem::remove(path_);
    sqlite3_open(path_.c_str(), &db_);
    // Has to come before the table and the statements, which refer to the collation by name.
    sqlite3_create_collation(db_, "ENGINE", SQLITE_UTF8, nullptr, EngineCollation);
    // The page size takes effect only if set before the database gets its first content. A
    // negative cache size counts KiB, so this allows roughly 1 GB.
    Exec("PRAGMA page_size=4096; PRAGMA cache_size=-1000000; PRAGMA journal_mode=DELETE;");
    if (layout == kPageNumbers) {
      // INTEGER PRIMARY KEY makes k the rowid itself, so the table needs no second index tree.
      Exec("CREATE TABLE t(k INTEGER PRIMARY KEY, rid INTEGER)");
    } else if (layout == kText) {
      Exec("CREATE TABLE t(k TEXT COLLATE ENGINE, rid INTEGER, PRIMARY KEY(k, rid)) WITHOUT ROWID");
    } else {
      Exec("CREATE TABLE t(k INTEGER, rid INTEGER, PRIMARY KEY(k, rid)) WITHOUT ROWID");
    }
    // Keeps all later statements in one transaction, so no insert pays for a commit of its own.
    Exec("BEGIN");
    Prepare("INSERT INTO t VALUES (?, ?)", insert_);
    Prepare("SELECT 1 FROM t WHERE k = ? AND rid = ?", lookup_);
    Prepare("SELECT k, rid FROM t WHERE k >= ? ORDER BY k, rid LIMIT 100", scan_);
    Prepare("DELETE FROM t WHERE k = ? AND rid = ?", delete_);
  }
  ~SqliteTree() {
    // Statements are finalized before closing, because sqlite3_close refuses a connection that
    // still has open ones.
    for (sqlite3_stmt* s : {insert_, lookup_, scan_, delete_}) sqlite3_finalize(s);
    Exec("ROLLBACK");
    sqlite3_close(db_);
    std::filesystem::remove(path_);
  }
  void Insert(const Entry& e) { Step(insert_, e, true); }
  bool Lookup(const Entry& e) { return Step(lookup_, e, true) == SQLITE_ROW; }
  int32_t Scan(const Entry& e) {
    // Steps by hand instead of through Step, as it has to walk all the rows before the reset. Only
    // the key is bound, since the query has one parameter.
    Bind(scan_, e, false);
    int32_t n = 0;
    while (sqlite3_step(scan_) == SQLITE_ROW) ++n;
    sqlite3_reset(scan_);
    return n;
  }
  bool Delete(const Entry& e) { return Step(delete_, e, true) == SQLITE_DONE; }

 private:
  void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  void Prepare(const char* sql, sqlite3_stmt*& stmt) { sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr); }
  // SQLITE_STATIC means SQLite keeps the pointer without copying, so the entry must outlive the
  // step. The entries vector in Run lives longer than the tree.
  void Bind(sqlite3_stmt* stmt, const Entry& e, bool withRid) {
    if (layout_ == kText)
      sqlite3_bind_text(stmt, 1, e.Text.c_str(), static_cast<int>(std::min<size_t>(e.Text.size(), 30)), SQLITE_STATIC);
    else
      sqlite3_bind_int(stmt, 1, e.Number);
    if (withRid) sqlite3_bind_int(stmt, 2, e.Rid);
  }
  // The reset lets the statement be bound again next time. The result code is saved first because
  // it tells Lookup whether a row was found.
  int Step(sqlite3_stmt* stmt, const Entry& e, bool withRid) {
    Bind(stmt, e, withRid);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc;
  }

  Layout layout_;
  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt *insert_ = nullptr, *lookup_ = nullptr, *scan_ = nullptr, *delete_ = nullptr;
};

// --- Runs -------------------------------------------------------------------------------

enum Op { kInsert = 0, kInsertAscending = 1, kLookup = 2, kScan = 3, kDelete = 4 };
const char* const kOpNames[] = {"Insert", "InsertAscending", "Lookup", "Scan", "Delete"};

// Tree needs a (Layout, name) constructor plus Insert, Lookup, Scan and Delete. The seeds are
// fixed, so both instantiations pick the same entries in the same sequence.
template <typename Tree>
void Run(benchmark::State& state) {
  const auto layout = static_cast<Layout>(state.range(0));
  const auto op = static_cast<Op>(state.range(1));
  const int64_t n = EntryCount();
  const std::vector<Entry> entries = MakeEntries(layout, n, op == kInsertAscending);
  std::mt19937 rng(7);
  int64_t done = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto tree = std::make_unique<Tree>(layout, std::string(kLayoutNames[layout]));
    // Operations on existing entries need a full tree; loading it happens while the clock is
    // paused.
    if (op != kInsert && op != kInsertAscending) {
      for (const Entry& e : entries) tree->Insert(e);
    }
    state.ResumeTiming();
    switch (op) {
      case kInsert:
      case kInsertAscending:
        for (const Entry& e : entries) tree->Insert(e);
        done += n;
        break;
      case kLookup:
        for (int64_t i = 0; i < n; ++i) benchmark::DoNotOptimize(tree->Lookup(entries[rng() % entries.size()]));
        done += n;
        break;
      case kScan:
        // One scan counts as one operation whatever number of entries it returns: N = 100000 gives
        // 1000 scans.
        for (int64_t i = 0; i < n / 100; ++i) benchmark::DoNotOptimize(tree->Scan(entries[rng() % entries.size()]));
        done += n / 100;
        break;
      case kDelete:
        // Steps through the entries by a prime stride, so positions do not repeat unless n is a
        // multiple of 7919. With n = 100000, i = 1 picks 7919 and i = 13 picks 102947 % 100000 =
        // 2947.
        for (int64_t i = 0; i < n / 10; ++i) tree->Delete(entries[static_cast<size_t>(i * 7919 % n)]);
        done += n / 10;
        break;
    }
    // Rollback, closing and file removal stay out of the measured time.
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(done);
}

void Args(benchmark::internal::Benchmark* b) {
  for (int layout = 0; layout < 4; ++layout) {
    for (int op = 0; op < 5; ++op) {
      // Ascending order is offered only where MakeEntries sets Number to i, so that index order is
      // key order. This leaves 18 of the 20 pairs for each engine.
      if (op == kInsertAscending && layout != kInteger && layout != kPageNumbers) continue;
      b->Args({layout, op});
    }
  }
  // A single iteration builds one tree per repetition. Wall-clock time is used so that waiting for
  // the disk counts too.
  b->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_TEMPLATE(Run, SqliteTree)->Name("Sqlite")->Apply(Args);
// main relies on the names "Ours" and "Sqlite" to pair the results.
BENCHMARK_TEMPLATE(Run, OurTree)->Name("Ours")->Apply(Args);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::map<std::string, double> results = reporter.Results();
  std::printf("\nThroughput ratio, ours over SQLite's (N = %lld; >= 1.00 meets the goal):\n",
              static_cast<long long>(EntryCount()));
  for (const auto& [name, ns] : results) {
    if (name.rfind("Ours/", 0) != 0) continue;
    // Drops the four letters of "Ours" and keeps the slash, so "/1/2" and whatever follows can be
    // appended to "Sqlite" to find the counterpart.
    const std::string args = name.substr(4);
    auto anchor = results.find("Sqlite" + args);
    // A benchmark filter can leave out the SQLite side, and a zero time would divide by zero; such
    // rows are skipped.
    if (anchor == results.end() || ns <= 0) continue;
    int layout = 0, op = 0;
    std::sscanf(args.c_str(), "/%d/%d", &layout, &op);
    // Both sides do the same number of operations, so the inverse ratio of times is the throughput
    // ratio: 300 for SQLite against 150 for ours prints 2.00x.
    std::printf("  %-10s %-16s %6.2fx\n", kLayoutNames[layout], kOpNames[op], anchor->second / ns);
  }
  bench::RemoveTempFolder();
  benchmark::Shutdown();
  return 0;
}
