// TKMRKeptTarget: the table component through which a row-changing statement writes, kept with
// the statement from one run to the next while the processor keeps the statement parsed.
//
// A run opens it when it is closed (Open), and a run's end (RunScope) lets it go again unless the
// run changed rows inside a transaction: outside one the statement holds no table between its
// runs, just as a statement parsed anew holds none. After rows changed inside one (of a database
// component that is not made for the statement alone), which holds the table for its changes
// anyway, it stays open, marked to close with the transaction's end
// (TKMRDataSet::ClosesWithTransaction). Generation tells the schema's generation
// of the table's database as it stood after the table's last open: a kept statement compares it
// with the one of its parse's run to know that the table's definitions are still the ones it was
// parsed against. The direct row changes made for the open table (DirectChanges) stay with it
// and go before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TKMRDirectRowChanges;
class TKMRSQLQueryContext;
class TKMRTable;

namespace db {
class TField;
}

class TKMRKeptTarget {
 public:
  TKMRKeptTarget();
  ~TKMRKeptTarget();
  TKMRKeptTarget(const TKMRKeptTarget&) = delete;
  TKMRKeptTarget& operator=(const TKMRKeptTarget&) = delete;

  // Opens the table when it is not open (MakeTargetTable's component, not created when missing).
  void Open(TKMRSQLQueryContext& query, const std::string& databaseFile, const std::string& tableName,
            uint8_t inMemory);
  // The open table.
  TKMRTable& Table() const { return *table_; }
  bool IsOpen() const;
  // Counts the opens: objects taken from the table (its fields) are current while it stays.
  uint64_t Opens() const { return opens_; }
  // The schema generation of the open table's database as it stands now; 0 when the table is
  // closed or its database keeps none.
  uint64_t Generation() const;
  // Lets the table go.
  void Close();
  // The direct row changes of the open table for the first width of fields (field objects of
  // the open table), made at the first call of an open and kept while it stays open and the
  // width stays.
  TKMRDirectRowChanges& DirectChanges(const std::vector<db::TField*>& fields, size_t width);
  // For a statement kept parsed: opens the table and tells whether its database's schema
  // generation is still the one of the first open (the parse's run). When it is not, or was not
  // known, the table is let go and the statement must be parsed again.
  bool OpenUnchanged(TKMRSQLQueryContext& query, const std::string& databaseFile, const std::string& tableName,
                     uint8_t inMemory);

  // The end of one run, on every path: the table goes unless the run changed rows (rowsChanged,
  // read at the end) inside a transaction.
  class RunScope {
   public:
    RunScope(TKMRKeptTarget& target, const int32_t& rowsChanged) : target_(target), rowsChanged_(rowsChanged) {}
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

   private:
    TKMRKeptTarget& target_;
    const int32_t& rowsChanged_;
  };

 private:
  std::unique_ptr<TKMRTable> table_;
  std::unique_ptr<TKMRDirectRowChanges> direct_;  // of table_ (declared after it: goes first)
  uint64_t opens_ = 0;
  uint64_t firstGeneration_ = 0;  // the schema generation after the first open that knew one
};
