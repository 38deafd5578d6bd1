// TKMRIndexDistinctScan: reads a table one row per run of equal leading keys of one of its
// indexes, jumping from each run to the next by a key search, instead of reading every row.
//
// A reader may take it when every value it uses (the fields of its select list, DISTINCT,
// ordering and condition) is one of the key's leading fields and the rows of one run are then
// provably alike for it: every row of a run holds the very bytes of the row read for it. The
// index compares as the key fields' own comparison (a case-sensitive collation for texts), so a
// run of equal keys can hold different bytes only where different values compare equal. That is
// ruled out per field:
//   - integer numbers, dates and times compare equal only when they are the same value;
//   - a text field at most one character long holding a character that no other single
//     character compares equal to (characters the collation ignores are not such characters).
// The first run-walk proves it: it visits every run (or only those of a leading text the
// caller's condition requires, KeepToLeadingText), checks the value read for each against
// these rules and counts the runs, keeping the record read for each; when a value is not provably alone in its run, or the runs are
// so many that reading every row costs less, the table is put back on its index and the caller
// reads every row. Only the rows read for the runs reach the caller, in the index's order,
// gone to again by their record ids (the statement's read lock keeps the table as it was), or
// shown from the records the walk read (no BLOB or memo field, one record buffer). Only
// the table's cursor is put on the index: the table component's own index setting stays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/algebra/KMRFoundRows.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/definitions/KMRRecordLayout.h"

class TKMROperandTable;

class TKMRIndexDistinctScan {
 public:
  // A scan over the permanent index whose shortest run of leading fields covers fieldNos (the
  // physical field numbers the reader uses, ascending, each once), each of a kind the rules above
  // can prove; nil when there is none, or the table's cursor is filtered or has a range.
  static std::unique_ptr<TKMRIndexDistinctScan> Plan(TKMROperandTable& table, const std::vector<int32_t>& fieldNos);
  ~TKMRIndexDistinctScan();

  // Keeps the walk to the runs whose first key field holds a one-character text the caller's
  // condition requires of it (an equality: physical field number and character; a row with any
  // other value there fails the condition), offered one equality at a time: the first one taken
  // stays. Taken only for a character that no other text of at most one character compares equal
  // to, case-sensitively or not: its runs are then those of its very bytes, one stretch of the
  // index. Without one the walk visits every run. Before Prove.
  void KeepToLeadingText(int32_t fieldNo, char text);
  // Whether the walk keeps to the runs of text in field fieldNo: every row it gives holds it.
  bool KeepsToLeadingText(int32_t fieldNo, char text) const {
    return leading_ && fieldNo == keyFields_.front() && text == leadingText_;
  }
  // Whether the rows it gives, once proven, are in ascending order of fieldNos (physical field
  // numbers, the first one compared first) with no two alike in them: fieldNos are the key's
  // leading fields the runs are of, all ascending, in key order, less the first one when the
  // walk keeps to a leading text of it. A value of these fields orders as the ordering of a
  // result compares it (NULL first, numbers by value, the one-character texts of a run by the
  // collation, case-sensitively), so those rows need no sort and no DISTINCT of them.
  bool GivesDistinctInOrderOf(const std::vector<int32_t>& fieldNos) const;
  // Walks every run once and proves the scan; false leaves the table as it was (the caller reads
  // every row). Called once, before First.
  bool Prove();
  void First();
  void Next();
  bool Eof() const { return eof_; }
  int64_t RunCount() const { return runs_; }
  const std::string& IndexName() const { return index_; }

 private:
  TKMRIndexDistinctScan(TKMROperandTable& table, std::string index, int32_t indexID, std::vector<int32_t> keyFields,
                        bool ascending);
  // The cursor's current row is the first one of the run after the one read last (the first of
  // the index); false at the end.
  bool StepToNextRun();
  bool StepToFirstRun();
  // The first run of the leading text (KeepToLeadingText), and whether the record read last
  // lies in one of its runs (always, without a leading text).
  bool StepToLeadingRun();
  bool InLeadingRuns() const;
  // Puts the cursor on the first or next row past key_ on its first fieldCount key fields.
  bool SeekPast(uint8_t searchKind, int32_t fieldCount);
  // Reads the cursor's current (or next) record into key_; false when there is none.
  bool ReadCurrent(TKMRGetRecordMode mode);
  // Shows the row read for run i, if there is one.
  void ShowRun(size_t i);
  bool CurrentIsProvable();
  // Puts the table's cursor on the index named (empty: table order).
  void UseIndex(const std::string& name);
  // Puts it on the scan's index.
  void UseScanIndex();

  TKMROperandTable& table_;
  std::string index_, before_;  // the scan's index; the cursor's before it
  // The scan's index's object id when its name finds no definition before it (as the cursor's
  // lookup by name would find it); -1: the name is looked up.
  int32_t indexID_ = -1;
  std::vector<int32_t> keyFields_;  // physical field numbers of the key's leading fields
  bool ascending_ = false;          // none of those is a descending key column
  bool leading_ = false;            // the walk keeps to the runs of leadingText_
  char leadingText_ = 0;
  std::vector<uint8_t> key_;        // the current row's record: the key searched past
  TKMRRecordID current_{};           // the record read last
  bool failed_ = false;              // a record could not be read: unproven
  TKMRFoundRows found_;             // the record read for each run, in the index's order
  size_t at_ = 0;
  int64_t runs_ = 0;
  bool eof_ = true;
};
