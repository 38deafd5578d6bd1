// TKMRResultRowWriter: appends the rows an operator materialises to its result table. A temporary
// result table without BLOB or memo fields is written straight through its engine cursor: one
// record buffer, initialised per row without defaults, its fields set by number and posted, with
// no dataset state, field objects or buffer copies in between. Any other table (an INTO table, a
// table with a BLOB field, whose value goes through the dataset's BLOB stream) is written through
// the dataset. Either way the rows and values stored are the same; a failed post raises the
// dataset's engine error.
//
// Keeping the first rows of an ordering (KeepFirst): when the operator above reads only the first
// n rows of the result's ordering, the writer keeps just the n rows that come first in that
// ordering among those written so far, and posts them at Finish. The ordering is the one the
// result table's index gives: each column by the engine's value comparison (NULL first, case
// sensitive), descending columns reversed, then the order the rows were written in; the kept rows
// are posted in that ordering, so the table needs no index for it.
//
// Ordering every row (SortAll): the writer holds the rows written and posts them at Finish in the
// order the result table's index on those fields would give, so that the table read in its own
// order already is in that order and needs no index. A few rows are put in order at Finish by
// comparing their values; from kFewRows rows on, their keys go to a TKMRRowSorter. Rows beyond a memory bound
// are not held: the rows held so far are then posted as written, and so is every later one
// (PostedInOrder false: the ordering is the index's again).
//
// After rows were written straight through the cursor the dataset has not seen them: its reader
// must position it again (First) before reading.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TKMRCursor;
class TKMROperandTable;
class TKMRRowSorter;
class TKMRVariant;
struct TKMRBoundField;

class TKMRResultRowWriter {
 public:
  explicit TKMRResultRowWriter(TKMROperandTable& table);
  ~TKMRResultRowWriter();
  TKMRResultRowWriter(const TKMRResultRowWriter&) = delete;
  TKMRResultRowWriter& operator=(const TKMRResultRowWriter&) = delete;

  // Keeps only the first keep rows of the ordering on fields (field numbers of the table, with
  // their descending flags). False, and every row posted, when the table is not written through
  // its cursor or a field's type does not order as its values compare (only numbers, dates,
  // times and 8-bit texts do).
  bool KeepFirst(const std::vector<int32_t>& fields, const std::vector<bool>& descending, int64_t keep);
  // The ordering's fields while keeping the first rows (KeepFirst), else none.
  const std::vector<int32_t>& KeptOrderFields() const { return orderFields_; }
  // Keeping the first rows, with the ordering's fields of the row begun set: false when the row
  // comes after every row kept and cannot be kept; the caller may then Skip it unfinished.
  bool MayKeep();
  // Keeping the first rows, before a row is begun: true when a row with these values of the
  // ordering's fields (as the row would store them) comes after every row kept and cannot be
  // kept; the caller then Skips it without beginning it.
  bool Rejects(const std::vector<const TKMRVariant*>& keys);
  // Rejects' first test for a row whose first ordering value lies in place in record (bound as
  // field bound; record nil: unknown): 1 when that value alone puts the row after every row kept,
  // 0 when the row may be kept (fewer rows kept, or the value puts it before the last one kept),
  // -1 when it cannot tell (equal values, a NULL, another type or size): the caller then asks
  // Rejects with every value.
  int RejectsByFirstInPlace(const uint8_t* record, const TKMRBoundField& bound) const;
  // Lets the row begun (or rejected) go (it counts as written).
  void Skip();
  // Orders every row on fields as KeepFirst does, keeping them all; false, and every row posted as
  // written, when KeepFirst would refuse the fields or an ordering is already set.
  // The rows are held up to maxHeldBytes of memory.
  static constexpr int64_t kMaxHeldBytes = int64_t{256} << 20;
  bool SortAll(const std::vector<int32_t>& fields, const std::vector<bool>& descending,
               int64_t maxHeldBytes = kMaxHeldBytes);
  // After Finish: whether the rows were posted in the ordering (SortAll held every row, or
  // KeepFirst kept the first ones).
  bool PostedInOrder() const { return postedInOrder_; }
  // A new row, all fields NULL.
  void Begin();
  // Field (a visible field number of the table) of the row begun.
  void Set(int32_t field, const TKMRVariant& value);
  // Stores the row begun (or keeps it, see KeepFirst).
  void Post();
  // Ordering every row (SortAll): the ordering's fields (none otherwise, and once rows are no
  // longer held).
  const std::vector<int32_t>& SortFields() const { return sorting_ ? sortFields_ : noFields_; }
  // Post, with the values of the ordering's fields (one per SortFields, as the row begun holds
  // them) given by the caller instead of read from the row.
  void PostWithSortKeys(const std::vector<const TKMRVariant*>& keys);
  // Posts the rows kept, in their order.
  void Finish();
  // Written straight through the cursor: that cursor and the record buffer of the row begun, for a
  // caller that sets fields by their bytes (nil otherwise).
  TKMRCursor* RowCursor() const { return cursor_; }
  void* RowBuffer() const { return buffer_; }

 private:
  struct Kept;
  bool OrderableFields(const std::vector<int32_t>& fields, const std::vector<bool>& descending) const;
  // SortAll: holds the row begun with its keys; past the bound posts the rows held and stops.
  void Hold(const std::vector<const TKMRVariant*>* keys = nullptr);
  // SortAll: the rows held up to this many are ordered at Finish without a sorter.
  static constexpr size_t kFewRows = 8;
  // The ordering's values of held row `row` into heldValues_ (borrowing the row's bytes).
  void ReadHeldKeys(size_t row);
  // The order of the few rows held (fewer than kFewRows, no sorter): a stable sort by their values.
  std::vector<uint32_t> FewRowsOrder();
  const std::vector<int32_t> noFields_;
  void PostHeldInOrder();
  bool Before(const Kept& a, const Kept& b);
  // Whether the row of values b goes before the row of values a (as many as the ordering's
  // fields) in the ordering; tie when they are equal.
  bool KeysBefore(const TKMRVariant* a, const TKMRVariant* const* b, bool tie) const;
  std::vector<const TKMRVariant*> keyPointers_;
  bool Before(void* a, int64_t aSequence, void* b, int64_t bSequence);
  void PostBuffer(void* buffer);

  TKMROperandTable& table_;
  TKMRCursor* cursor_ = nullptr;  // set when writing straight through the cursor
  void* buffer_ = nullptr;        // the cursor's record buffer for the row, owned
  // KeepFirst: the ordering, the rows kept (a heap, the last in the ordering on top) and the
  // number of rows written.
  std::vector<int32_t> orderFields_;
  std::vector<bool> descending_;
  int64_t keep_ = -1;
  std::vector<std::unique_ptr<Kept>> kept_;
  int64_t written_ = 0;
  // SortAll: whether the rows are held for the ordering; the ordering's fields, the keys of the
  // rows held (a sorter once kFewRows rows are held), the rows' record bytes in the order written
  // (the first kFewRows rows in fewHeld_, the others in chunks of kHeldChunkRows rows) and the
  // bytes they take.
  void* HeldRow(size_t row) const;
  void PostHeldAsWritten();
  bool sorting_ = false;
  std::vector<int32_t> sortFields_;
  // The keys of the row held last (borrowing the row buffer's bytes) and pointers to them.
  std::unique_ptr<TKMRVariant[]> heldValues_;
  std::vector<const TKMRVariant*> heldKeys_;
  std::unique_ptr<TKMRRowSorter> sorter_;
  std::unique_ptr<uint8_t[]> fewHeld_;
  std::vector<std::unique_ptr<uint8_t[]>> held_;
  size_t heldRows_ = 0;
  int64_t heldBytes_ = 0;
  int64_t maxHeldBytes_ = kMaxHeldBytes;
  bool postedInOrder_ = false;
};
