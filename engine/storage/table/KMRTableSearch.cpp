#include "engine/storage/table/KMRTableSearch.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/storage/catalog/KMRDatabaseData.h"
#include "engine/storage/file/KMRPageManager.h"
#include "engine/storage/table/KMRCursorPositionScope.h"
#include "engine/storage/table/KMRRecordBitmap.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/cursor/KMRIndexPositionCache.h"
#include "engine/values/cursor/KMRKeyPath.h"
#include "engine/values/cursor/KMRScanConditionArray.h"
#include "engine/values/expressions/KMRExprFieldCompare.h"
#include "engine/values/expressions/KMRExprIndexUse.h"
#include "engine/values/expressions/KMRExpression.h"

namespace {

// Cells of the merge table, for rc < 0, rc = 0, rc > 0: e empty, k keep, P / Q that one, L / S the
// one with more / fewer columns; p: P when P has the most columns, else keep; q likewise for Q;
// m: empty when P has the fewest columns, else keep; n likewise for Q; E: the longer made an
// equality when both have as many columns, else keep.
constexpr const char* kMergeTable[5][5] = {
    // Q:  =      <      >      <=     >=
    {"eLe", "Pee", "eeP", "Ppe", "epP"},  // P =
    {"eeQ", "PSQ", "eek", "PPQ", "emk"},  // P <
    {"Qee", "kee", "QSP", "kme", "QPP"},  // P >
    {"eqQ", "PkQ", "enk", "PLQ", "eEk"},  // P <=
    {"Qqe", "kne", "QQP", "kEe", "QLP"},  // P >=
};

int32_t SessionOf(const TKMRCursor& cursor) { return cursor.Session ? cursor.Session->SessionID : -2; }

bool IsLower(TKMRScanOperator op) { return op == scanGreater || op == scanGreaterOrEqual; }
bool IsUpper(TKMRScanOperator op) { return op == scanLess || op == scanLessOrEqual; }

// The database object's lock for the length of a search (tables without one: none).
class TableLock {
 public:
  explicit TableLock(TKMRTableData& table) : db_(table.DatabaseData) {
    if (db_) db_->Lock();
  }
  ~TableLock() {
    if (db_) db_->Unlock();
  }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  TKMRDatabaseData* db_;
};

// The comparisons of the chosen conditions are out of their expressions while it lives.
class DetachedScope {
 public:
  DetachedScope(TKMRScanSearchConditionArray& conditions, int32_t first, int32_t second)
      : conditions_(conditions), first_(first), second_(second) {
    DetachChosen(conditions_, first_, second_);
  }
  ~DetachedScope() { ReattachChosen(conditions_, first_, second_); }
  DetachedScope(const DetachedScope&) = delete;
  DetachedScope& operator=(const DetachedScope&) = delete;

 private:
  TKMRScanSearchConditionArray& conditions_;
  int32_t first_, second_;
};

// One search: the table, the cursor and the conditions it gathered.
class TableSearch {
 public:
  TableSearch(TKMRTableData& table, TKMRCursor& cursor)
      : table_(table), cursor_(cursor), session_(SessionOf(cursor)), order_(cursor.IndexID),
        buffer_(static_cast<size_t>(table.RecordManager->MemoryRecordSize) + 7, 0) {}

  bool Run(TKMRExpression* expression, const TKMRScanSearchCondition* keyCondition, bool fromEdge, bool forward,
           TKMRRecordID& recordID, TKMRRecordBitmap* bitmap, bool build) {
    fromEdge_ = fromEdge;
    forward_ = forward;
    bitmap_ = bitmap;
    build_ = build;
    current_ = cursor_.CurrentRecordID;
    Build(keyCondition, expression);
    BuildForIndexes(conditions_, *table_.IndexManager->IndexDefs, session_);
    if (MergeIsEmpty()) return false;
    int32_t first = -1, second = -1;
    Choose(first, second);
    KeepNullKeysOut(first, second);
    conditions_.RemoveUnchosen(first, second);
    DetachedScope detached(conditions_, first, second);
    return ScanWithConditions(first, second, recordID);
  }

  // Builds the selection of bitmap's cursor from the edge: true with ids holding the passing
  // records (in the index's order) when an index scan in table order drives the search; false
  // with bitmap's bits built otherwise.
  bool Gather(TKMRRecordBitmap& bitmap, std::vector<TKMRRecordID>& ids) {
    ids_ = &ids;
    TKMRRecordID unused{};
    Run(nullptr, nullptr, true, true, unused, &bitmap, true);
    return ids_ != nullptr;
  }

 private:
  // ---- Gathering.
  void Build(const TKMRScanSearchCondition* keyCondition, TKMRExpression* expression) {
    if (keyCondition) {
      if (keyCondition->IndexID == -1)
        RaiseKMR(20258, "No active index is set for Key search. Set Table.IndexName to the index on search fields.");
      conditions_.AddCopy(*keyCondition);
    }
    for (TKMRExpression* e : {expression, cursor_.FilterExpression.get(), cursor_.FilterCondition})
      if (e) conditions_.AddForExpression(e);
    auto addBorrowed = [&](void* key, int32_t size, int32_t columns, TKMRScanOperator op) {
      TKMRScanSearchCondition c(true);
      c.IndexID = order_;
      c.Operator = op;
      c.KeyBuffer = key;
      c.KeyBufferSize = size;
      c.KeyColumnCount = columns;
      conditions_.AddCopy(c);
    };
    if (cursor_.RangeStartKey)
      addBorrowed(cursor_.RangeStartKey, cursor_.KeyBufferSize, cursor_.RangeStartFieldCount,
                  cursor_.RangeStartExclusive ? scanGreater : scanGreaterOrEqual);
    if (cursor_.RangeEndKey)
      addBorrowed(cursor_.RangeEndKey, cursor_.KeyBufferSize, cursor_.RangeEndFieldCount,
                  cursor_.RangeEndExclusive ? scanLess : scanLessOrEqual);
    if (cursor_.IsDistinct() && cursor_.PreviousKeyBuffer && !cursor_.Bof && !cursor_.Eof)
      addBorrowed(cursor_.PreviousKeyBuffer, cursor_.RecordBufferSize, cursor_.DistinctKeyCount,
                  forward_ ? scanGreater : scanLess);
  }

  TKMRIndex* Index(int32_t indexID, int32_t code) {
    TKMRIndex* index = table_.IndexManager->GetIndex(indexID);
    if (!index) RaiseKMR(code, "Pointer is nil");
    return index;
  }

  // ---- Merging: index conditions grouped by index, merged pairwise, then the expressions.
  bool MergeIsEmpty() {
    // A single condition merges with nothing and stays as it is.
    if (conditions_.Count() <= 1) return false;
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < conditions_.Count(); ++i) {
      const TKMRScanSearchCondition* c = conditions_.Items(i);
      if (!c->Expression && std::find(ids.begin(), ids.end(), c->IndexID) == ids.end()) ids.push_back(c->IndexID);
    }
    TKMRScanSearchConditionArray merged;
    for (int32_t id : ids) {
      for (int32_t i = 0; i < conditions_.Count(); ++i) {
        const TKMRScanSearchCondition& q = *conditions_.Items(i);
        if (q.Expression || q.IndexID != id) continue;
        bool mergedAny = false;
        for (int32_t j = 0; j < merged.Count(); ++j) {
          TKMRScanSearchCondition& p = *merged.Items(j);
          if (p.IndexID != id || !CanMergeConditions(p, q)) continue;
          bool didMerge = false;
          if (MergeConditionPair(p, q, didMerge)) return true;  // the old array stays
          mergedAny = mergedAny || didMerge;
        }
        if (!mergedAny) merged.AddCopy(q);
      }
    }
    RemoveDuplicateConditions(merged);
    for (int32_t i = 0; i < conditions_.Count(); ++i)
      if (conditions_.Items(i)->Expression) merged.AddCopy(*conditions_.Items(i));
    while (conditions_.Count() > 0) conditions_.Delete(conditions_.Count() - 1);
    for (int32_t i = 0; i < merged.Count(); ++i) conditions_.AddCopy(*merged.Items(i));
    return false;
  }

  // P takes the condition standing for both; true when no record can pass both.
  bool MergeConditionPair(TKMRScanSearchCondition& p, const TKMRScanSearchCondition& q, bool& merged) {
    const int32_t columns = std::min(p.KeyColumnCount, q.KeyColumnCount);
    const int32_t c = Index(p.IndexID, 20058)->CompareRecordKeys(static_cast<const uint8_t*>(p.KeyBuffer),
                                                                  static_cast<const uint8_t*>(q.KeyBuffer), columns);
    const int32_t rc = c < 0 ? -1 : (c > 0 ? 1 : 0);
    const TKMRMergeOutcome outcome = ScanMergeOutcome(p.Operator, q.Operator, rc, p.KeyColumnCount, q.KeyColumnCount);
    const TKMRScanSearchCondition* source = nullptr;
    switch (outcome) {
      case TKMRMergeOutcome::Keep: return false;
      case TKMRMergeOutcome::Empty: return true;
      case TKMRMergeOutcome::TakeP: source = &p; break;
      case TKMRMergeOutcome::TakeQ: source = &q; break;
      case TKMRMergeOutcome::Longer:
      case TKMRMergeOutcome::LongerMadeEqual: source = q.KeyColumnCount > p.KeyColumnCount ? &q : &p; break;
      case TKMRMergeOutcome::Shorter: source = q.KeyColumnCount < p.KeyColumnCount ? &q : &p; break;
    }
    merged = true;
    if (source != &p) {
      TKMRScanSearchCondition copy;
      copy.Assign(*source);
      p.FreeKey();
      p.Assign(copy);
    }
    p.KeyBorrowed = false;
    if (outcome == TKMRMergeOutcome::LongerMadeEqual) p.Operator = scanEqual;
    return false;
  }

  bool IsDuplicateCondition(const TKMRScanSearchCondition& p, const TKMRScanSearchCondition& q) {
    return p.IndexID == q.IndexID && p.Operator != scanNone && p.Operator == q.Operator &&
           p.KeyColumnCount == q.KeyColumnCount &&
           Index(p.IndexID, 20058)->CompareRecordKeys(static_cast<const uint8_t*>(p.KeyBuffer),
                                                      static_cast<const uint8_t*>(q.KeyBuffer), p.KeyColumnCount) == 0;
  }

  void RemoveDuplicateConditions(TKMRScanSearchConditionArray& conditions) {
    int32_t i = 0;
    while (i < conditions.Count() && conditions.Count() > 1) {
      bool duplicate = false;
      for (int32_t j = 0; j < conditions.Count() && !duplicate; ++j)
        duplicate = j != i && IsDuplicateCondition(*conditions.Items(i), *conditions.Items(j));
      if (duplicate) conditions.Delete(i);
      else ++i;
    }
  }

  // ---- Choosing the conditions that drive the scan.
  bool IsUniqueIndex(int32_t indexID) {
    const TKMRIndexDef& def = *Index(indexID, 20058)->IndexDef;
    if (def.Unique || def.Primary) return true;
    if (def.GetColumnCount() == 0) return false;
    // AUTOINC fields (declared types 12 to 19) never repeat a value.
    const TKMRFieldDef* field = table_.FieldManager->FieldDefs->FindByName(def.GetColumn(0)->FieldName);
    return field && field->AdvancedType >= 12 && field->AdvancedType <= 19;
  }

  void Choose(int32_t& first, int32_t& second) {
    first = second = -1;
    if (conditions_.Count() == 0) return;
    int32_t indexConditions = 0, onOrder = 0, lastOnOrder = -1;
    for (int32_t i = 0; i < conditions_.Count(); ++i) {
      const TKMRScanSearchCondition& c = *conditions_.Items(i);
      if (c.Expression) continue;
      if (c.Operator == scanEqual && Index(c.IndexID, 20058)->IndexDef->GetColumnCount() == 1 &&
          IsUniqueIndex(c.IndexID)) {
        first = i;
        return;
      }
      ++indexConditions;
      if (c.IndexID == order_) {
        ++onOrder;
        lastOnOrder = i;
      }
    }
    if (indexConditions == 1 && onOrder == 1) {
      first = lastOnOrder;
      return;
    }
    ChooseIndexConditions(first, second);
    if (second != -1) OrderBoundPair(first, second);
  }

  // The pair of bounds in the order of the walk: the one the scan starts from first.
  void OrderBoundPair(int32_t& first, int32_t& second) {
    TKMRIndex* index = Index(conditions_.Items(first)->IndexID, 20273);
    int32_t lower = second, upper = first;
    if (index->GetConditionDirection(*conditions_.Items(first)) == -1) std::swap(lower, upper);
    first = forward_ ? lower : upper;
    second = forward_ ? upper : lower;
  }

  // ---- NULL keys under strict comparisons.
  // NULL sorts before every value, so an index range below a value (above one on a descending
  // first column) holds the NULL keys, which a comparison with strict NULLs rejects. A chosen
  // condition of such a comparison that runs toward the NULL keys gets, as the other bound of its
  // scan, the one that stops before them (the bound of IS NOT NULL): the scan then reads no NULL
  // key at all. When it already has another bound that lets NULL keys in (a start or end ">= NULL"
  // of a range or of a comparison without strict NULLs), the comparison stays in its expression
  // instead and is tested on every record the scan reads.
  bool RunsToNullKeys(const TKMRScanSearchCondition& c) {
    if (c.Expression || !c.RejectsNullKeys) return false;
    const bool descending = Index(c.IndexID, 20058)->IndexDef->GetColumn(0)->Descending != 0;
    return descending ? IsLower(c.Operator) : IsUpper(c.Operator);
  }

  void KeepNullKeysOut(int32_t& first, int32_t& second) {
    if (first == -1) return;
    for (int32_t driver : {first, second}) {
      if (driver == -1 || !RunsToNullKeys(*conditions_.Items(driver))) continue;
      TKMRScanSearchCondition bound;
      NullKeyBound(*conditions_.Items(driver), bound);
      const int32_t other = driver == first ? second : first;
      if (other == -1) {
        conditions_.AddCopy(bound);
        second = conditions_.Count() - 1;
        OrderBoundPair(first, second);
        return;
      }
      if (AdmitsNullKeys(*conditions_.Items(other), bound)) {
        TKMRScanSearchCondition& c = *conditions_.Items(driver);
        c.SourceExpressions.clear();  // nothing to detach: the comparison keeps testing
        c.SourceNodes.clear();
      }
    }
  }

  // The bound that passes every key whose first column is not NULL: "> NULL" in index order
  // ("< NULL" on a descending first column).
  void NullKeyBound(const TKMRScanSearchCondition& driver, TKMRScanSearchCondition& bound) {
    const TKMRIndexDef& def = *Index(driver.IndexID, 20058)->IndexDef;
    bound.Assign(driver);
    bound.SourceExpressions.clear();
    bound.SourceNodes.clear();
    bound.Removable = true;
    bound.PartialMatch = false;
    bound.RejectsNullKeys = false;
    bound.KeyColumnCount = 1;
    bound.Operator = def.GetColumn(0)->Descending != 0 ? scanLess : scanGreater;
    const int32_t fieldNo = cursor_.FieldDefs.IndexOfName(def.GetColumn(0)->FieldName);
    cursor_.SetFieldValue(TKMRVariant(), fieldNo, bound.KeyBuffer, true);
  }

  // Whether a bound on the other side passes NULL keys: its first key column is NULL and it is
  // not strict.
  bool AdmitsNullKeys(const TKMRScanSearchCondition& other, const TKMRScanSearchCondition& nullBound) {
    if (other.Operator == scanLess || other.Operator == scanGreater) return false;
    return Index(other.IndexID, 20058)->CompareRecordKeys(static_cast<const uint8_t*>(other.KeyBuffer),
                                                          static_cast<const uint8_t*>(nullBound.KeyBuffer), 1) == 0;
  }

  double PageDataSize() const { return table_.PageManager ? table_.PageManager->PageDataSize : 0; }

  void ChooseIndexConditions(int32_t& first, int32_t& second) {
    const int64_t records = table_.RecordManager->RecordCount;
    double best = static_cast<double>(records);
    const double d = PageDataSize();
    const double stored = table_.FieldManager->FieldDefs->GetStoredRecordSize();
    bool chosen = false;
    for (int32_t i = 0; i < conditions_.Count(); ++i) {
      const TKMRScanSearchCondition& a = *conditions_.Items(i);
      if (a.Expression) continue;
      int32_t j = i;
      // Two conditions drive one scan only as its lower and upper bound; an equality, or two
      // bounds on one side, scan alone (the other is then tested on each record).
      if (i + 1 < conditions_.Count()) {
        const TKMRScanSearchCondition& b = *conditions_.Items(i + 1);
        if (!b.Expression && b.IndexID == a.IndexID && IsBoundPair(a, b)) j = i + 1;
      }
      TKMRIndex* index = Index(a.IndexID, 20058);
      const int64_t n =
          index->EstimateRangeCount(session_, &a, j != i ? conditions_.Items(j) : nullptr, records);
      const double entries = static_cast<double>(n) / std::max(1, index->GetKeysPerPage());
      double cost = entries;
      bool check;
      {
        DetachedScope detached(conditions_, i, j != i ? j : -1);
        check = NeedsRecordCheck(i, j);
      }
      const bool otherOrder = order_ != -1 && a.IndexID != order_;
      if ((check || otherOrder) && d > 0) cost += stored / d * static_cast<double>(n);
      if (otherOrder) cost += entries;
      if (cost < best) {
        first = i;
        second = j != i ? j : -1;
        best = cost;
        chosen = true;
      }
      i = j;
    }
    if (chosen && d > 0) {
      const double remaining = static_cast<double>(RecordsAhead(records));
      const double full = order_ != -1 ? remaining : remaining * stored / d;
      if (full < best) first = second = -1;
    }
  }

  // The records a walk of the table reads from where the search starts in its direction: all of
  // them from an edge or from a record whose number is not known.
  int64_t RecordsAhead(int64_t records) {
    if (fromEdge_) return records;
    const int64_t at = table_.RecordManager->EstimateRecNo(session_, current_);
    if (at < 1 || at > records) return records;
    return forward_ ? records - at : at - 1;
  }

  // ---- Tests of one record.
  bool NeedsRecordCheck(int32_t first, int32_t second) {
    if (cursor_.FilterCallback) return true;
    for (int32_t i = 0; i < conditions_.Count(); ++i) {
      if (i == first || i == second) continue;
      const TKMRScanSearchCondition& c = *conditions_.Items(i);
      if (c.Expression ? !c.Expression->IsEmpty() : !c.Removable) return true;
    }
    return false;
  }

  bool KeySatisfiesCondition(const TKMRScanSearchCondition& c, const uint8_t* record) {
    const int32_t r = Index(c.IndexID, 20058)->CompareRecordKeys(record, static_cast<const uint8_t*>(c.KeyBuffer),
                                                                 c.KeyColumnCount);
    switch (c.Operator) {
      case scanEqual: return r == 0;
      case scanLess: return r < 0;
      case scanGreater: return r > 0;
      case scanLessOrEqual: return r <= 0;
      case scanGreaterOrEqual: return r >= 0;
      default: return false;
    }
  }

  bool HasStoredTests() const {
    for (const TPreparedExpression& p : prepared_)
      if (p.Stored.IsPrepared()) return true;
    return false;
  }

  // Whether a prepared comparison is false for the stored record (none of the conditions chosen
  // to drive a scan: a table walk has none).
  bool RejectsStored(const uint8_t* stored) const {
    for (const TPreparedExpression& p : prepared_)
      if (p.Stored.IsPrepared() && p.Stored.Test(stored) == TKMRExprFieldCompare::False) return true;
    return false;
  }

  bool RecordSatisfiesConditions(int32_t first, int32_t second, const TKMRRecordID& id) {
    for (int32_t i = 0; i < conditions_.Count(); ++i) {
      if (i == first || i == second) continue;
      const TKMRScanSearchCondition& c = *conditions_.Items(i);
      if (!c.Expression) {
        if (!KeySatisfiesCondition(c, buffer_.data())) return false;
        continue;
      }
      const TPreparedExpression& prepared = prepared_[static_cast<size_t>(i)];
      if (prepared.Empty) continue;
      const TKMRExprFieldCompare::TTruth truth =
          prepared.Compare.IsPrepared() ? prepared.Compare.Test() : TKMRExprFieldCompare::Undecided;
      if (truth == TKMRExprFieldCompare::False) return false;
      if (truth == TKMRExprFieldCompare::Undecided && !c.Expression->GetBoolean()) return false;
    }
    if (!cursor_.FilterCallback) return true;
    // The callback sees the record as the dataset's cursor lays it out, record id included.
    const size_t size = std::max<size_t>(buffer_.size(), static_cast<size_t>(std::max(0, cursor_.RecordBufferSize)));
    std::vector<uint8_t> record(size, 0);
    std::memcpy(record.data(), buffer_.data(), static_cast<size_t>(table_.RecordManager->MemoryRecordSize));
    if (cursor_.RecordIDOffset > 0 && static_cast<size_t>(cursor_.RecordIDOffset) + sizeof(TKMRRecordID) <= size)
      std::memcpy(record.data() + cursor_.RecordIDOffset, &id, sizeof(TKMRRecordID));
    return cursor_.FilterCallback(record.data(), cursor_.FilterCallbackData);
  }

  // Reads record id into the search's buffer; false when it is not there.
  bool Read(const TKMRRecordID& id) {
    TKMRGetRecordInfo info;
    info.RecordID = id;
    info.RecordBuffer = buffer_.data();
    table_.NavigateRecord(session_, info, nullptr, 0);
    return info.Result == grOK;
  }

  int64_t Stamp() const { return static_cast<int64_t>(table_.Generation); }

  // ---- The scans.
  bool ScanWithConditions(int32_t first, int32_t second, TKMRRecordID& recordID) {
    prepared_.assign(static_cast<size_t>(conditions_.Count()), TPreparedExpression{});
    for (int32_t i = 0; i < conditions_.Count(); ++i) {
      TKMRExpression* e = conditions_.Items(i)->Expression;
      if (!e) continue;
      e->SetRecordBuffer(buffer_.data(), false);
      TPreparedExpression& prepared = prepared_[static_cast<size_t>(i)];
      prepared.Empty = e->IsEmpty();
      if (!prepared.Empty && prepared.Compare.Prepare(*e, buffer_.data()))
        prepared.Stored.PrepareStored(prepared.Compare, *table_.FieldManager->FieldDefs);
    }
    if (ids_ && (first == -1 || order_ != -1) && bitmap_) {
      // Only an index scan in table order gathers ids: any other builds the bits.
      ids_ = nullptr;
      if (!table_.StartRecordBitmap(*bitmap_, order_)) table_.SizeRecordBitmap(*bitmap_, session_);
    }
    if (first == -1) return ScanTable(recordID);
    if (first >= conditions_.Count())
      RaiseKMR(10382, "Invalid condition number = %d, count = %d", {first, conditions_.Count()});
    const int32_t scanIndex = conditions_.Items(first)->IndexID;
    if (order_ == -1) return ScanIndexTableOrder(first, second, recordID);
    if (order_ == scanIndex) return ScanIndex(first, second, recordID);
    return ScanIndexOtherOrder(first, second, recordID);
  }

  void IncludeByOrder(const TKMRRecordID& id) {
    if (!bitmap_) return;
    if (!bitmap_->IndexOrder) return bitmap_->Include(id);
    TKMRKeyPath path;
    if (Index(order_, 20058)->FindRecordPath(session_, id, buffer_.data(), path)) bitmap_->IncludeAtPath(order_, path);
  }

  bool ScanTable(TKMRRecordID& recordID) {
    TKMRGetRecordInfo info;
    info.GetRecordMode = forward_ ? grmNext : grmPrior;
    info.IndexID = order_;
    info.RecordID = current_;
    info.BeforeFirst = fromEdge_ && forward_;
    info.AfterLast = fromEdge_ && !forward_;
    info.RecordBuffer = buffer_.data();
    if (order_ == -1) {
      bool found = false;
      const auto visit = [&] {
        if (!RecordSatisfiesConditions(-1, -1, info.RecordID)) return true;
        IncludeByOrder(info.RecordID);
        if (build_) return true;
        recordID = info.RecordID;
        found = true;
        return false;
      };
      // A record a prepared comparison rejects in its stored form is never read into the buffer.
      const TKMRBaseFieldManager& fields = *table_.FieldManager;
      if (HasStoredTests() && table_.RecordManager->WalkStoredRecords(session_, info, [&](const uint8_t* stored) {
            if (RejectsStored(stored)) return true;
            fields.StoredRecordToBuffer(stored, buffer_.data());
            return visit();
          }))
        return found;
      table_.RecordManager->WalkRecords(session_, info, visit);
      return found;
    }
    TKMRIndexPositionCache cache;
    for (;;) {
      table_.NavigateRecord(session_, info, &cache, Stamp());
      if (info.Result != grOK) return false;
      if (!RecordSatisfiesConditions(-1, -1, info.RecordID)) continue;
      IncludeByOrder(info.RecordID);
      if (!build_) {
        recordID = info.RecordID;
        return true;
      }
    }
  }

  const TKMRScanSearchCondition* Second(int32_t second) const {
    return second == -1 ? nullptr : conditions_.Items(second);
  }

  bool ScanIndex(int32_t first, int32_t second, TKMRRecordID& recordID) {
    if (!fromEdge_ && !Read(current_)) return false;
    TKMRIndex* index = Index(order_, 20058);
    TKMRIndexScanState state;
    TKMRRecordID id = current_;
    const bool check = NeedsRecordCheck(first, second);
    bool fromStart = fromEdge_;
    while (index->FindRecordByCondition(session_, fromStart, forward_, conditions_.Items(first), Second(second),
                                        buffer_.data(), id, &state)) {
      fromStart = false;
      if (check && !(Read(id) && RecordSatisfiesConditions(first, second, id))) continue;
      if (bitmap_) bitmap_->IncludeAtPath(order_, state.Path);
      if (!build_) {
        recordID = id;
        return true;
      }
    }
    return false;
  }

  bool ScanIndexTableOrder(int32_t first, int32_t second, TKMRRecordID& recordID) {
    const TKMRScanSearchCondition& driver = *conditions_.Items(first);
    TKMRIndex* index = Index(driver.IndexID, 20058);
    const bool exact = driver.Operator == scanEqual && !driver.PartialMatch &&
                       driver.KeyColumnCount == index->IndexDef->GetColumnCount();
    const bool unique = exact && index->IndexDef->GetColumnCount() == 1;
    // From the current record only when every record of the range has its key, so that the
    // range runs in record-id order from there; otherwise the whole range is scanned.
    bool fromCurrent = false;
    if (!fromEdge_ && exact && Read(current_)) fromCurrent = KeySatisfiesCondition(driver, buffer_.data());
    if (bitmap_ && fromEdge_ && !ids_) {
      table_.StartRecordBitmap(*bitmap_, -1);
      table_.SizeRecordBitmap(*bitmap_, session_);
    }
    TKMRBaseRecordManager& records = *table_.RecordManager;
    const bool check = NeedsRecordCheck(first, second);
    if (build_ && (bitmap_ || ids_) && !check && !fromCurrent && forward_) {
      // Every record of the range passes: its ids go into the list or the bitmap a leaf at a time.
      index->ScanRecordIDs(session_, &driver, Second(second), [&](const TKMRRecordID& id) {
        if (ids_) ids_->push_back(id);
        else bitmap_->Include(id);
      });
      return false;
    }
    TKMRIndexScanState state;
    TKMRRecordID id = current_;
    std::optional<TKMRRecordID> best;
    bool fromStart = !fromCurrent;
    while (index->FindRecordByCondition(session_, fromStart, forward_, &driver, Second(second), buffer_.data(), id,
                                        &state)) {
      fromStart = false;
      if (check && !(Read(id) && RecordSatisfiesConditions(first, second, id))) continue;
      if (ids_) ids_->push_back(id);
      else if (bitmap_) bitmap_->Include(id);
      if (build_) continue;
      const auto before = [&](const TKMRRecordID& a, const TKMRRecordID& b) {
        const int32_t c = records.CompareRecordIDs(a, b);
        return forward_ ? c < 0 : c > 0;
      };
      if (!fromEdge_ && !before(current_, id)) continue;
      if (!best || before(id, *best)) best = id;
      if ((fromEdge_ && unique) || fromCurrent) break;
    }
    if (bitmap_ && !build_ && fromEdge_ && !unique) bitmap_->Active = true;
    if (build_ || !best) return false;
    recordID = *best;
    return true;
  }

  void RaisePosition(int32_t code, const TKMRRecordID& id) {
    RaiseKMR(code, "Cannot find record position in index %d, RecordID = %d %d",
             {order_, id.PageNo, static_cast<int32_t>(id.SlotNo)});
  }

  bool ScanIndexOtherOrder(int32_t first, int32_t second, TKMRRecordID& recordID) {
    const TKMRScanSearchCondition& driver = *conditions_.Items(first);
    TKMRIndex* index = Index(driver.IndexID, 20058);
    TKMRIndex* order = Index(order_, 20058);
    TKMRKeyPath currentPath;
    if (!fromEdge_) {
      TKMRGetRecordInfo info;
      info.RecordID = current_;
      info.RecordBuffer = buffer_.data();
      table_.NavigateRecord(session_, info, nullptr, 0);
      if (info.Result != grOK) RaisePosition(10387, current_);
      if (!(info.RecordID == current_)) RaisePosition(10415, current_);
      if (!order->FindRecordPath(session_, current_, buffer_.data(), currentPath)) RaisePosition(10386, current_);
    }
    if (bitmap_ && fromEdge_) table_.StartRecordBitmap(*bitmap_, order_);
    TKMRIndexScanState state;
    TKMRRecordID id = current_;
    std::optional<TKMRKeyPath> bestPath;
    TKMRRecordID best{};
    bool fromStart = true;
    while (index->FindRecordByCondition(session_, fromStart, forward_, &driver, Second(second), buffer_.data(), id,
                                        &state)) {
      fromStart = false;
      if (!(Read(id) && RecordSatisfiesConditions(first, second, id))) continue;
      TKMRKeyPath path;
      if (!order->FindRecordPath(session_, id, buffer_.data(), path)) RaisePosition(10432, id);
      if (bitmap_) bitmap_->IncludeAtPath(order_, path);
      if (build_) continue;
      const auto before = [&](const TKMRKeyPath& a, const TKMRKeyPath& b) {
        const int32_t c = order->CompareRecordIDs(&a, &b);
        return forward_ ? c < 0 : c > 0;
      };
      if (!fromEdge_ && !before(currentPath, path)) continue;
      if (!bestPath || before(path, *bestPath)) {
        bestPath.emplace();
        bestPath->Assign(path);
        best = id;
      }
    }
    if (bitmap_ && !build_ && fromEdge_) bitmap_->Active = true;
    if (build_ || !bestPath) return false;
    recordID = best;
    return true;
  }

  TKMRTableData& table_;
  TKMRCursor& cursor_;
  const int32_t session_;
  const int32_t order_;
  std::vector<uint8_t> buffer_;  // candidates are read here
  TKMRScanSearchConditionArray conditions_;
  // Per condition, for the scan's tests of each record: whether its expression is empty, and its
  // comparisons prepared over buffer_ when they are of the common shapes.
  struct TPreparedExpression {
    bool Empty = true;
    TKMRExprFieldCompare Compare;
    TKMRExprFieldCompare Stored;  // the same over the table's stored records
  };
  std::vector<TPreparedExpression> prepared_;
  bool fromEdge_ = false, forward_ = true, build_ = false;
  TKMRRecordBitmap* bitmap_ = nullptr;
  // While set (Gather), the passing records of an index scan in table order go here, not into
  // bitmap_'s bits; cleared when the search takes another scan.
  std::vector<TKMRRecordID>* ids_ = nullptr;
  TKMRRecordID current_{};
};

// The index a key search of a cursor without a condition of its own runs down: nil for an empty
// table (nothing to find).
TKMRIndex* KeySearchIndex(TKMRTableData& table, int32_t indexID) {
  if (table.RecordManager->RecordCount <= 0) return nullptr;
  if (indexID == -1)
    RaiseKMR(20258, "No active index is set for Key search. Set Table.IndexName to the index on search fields.");
  TKMRIndex* index = table.IndexManager->GetIndex(indexID);
  if (!index) RaiseKMR(20058, "Pointer is nil");
  return index;
}

// The first record in the cursor's order that key (on the cursor's index) passes, for a cursor with
// no condition of its own (no filter, range, callback or distinct setting): straight down the
// index, as a search whose only condition is the key finds it from the edge. The caller holds the
// table's lock.
bool SeekInOrder(TKMRTableData& table, const TKMRCursor& cursor, const TKMRScanSearchCondition& key,
                 TKMRRecordID& found) {
  TKMRIndex* index = KeySearchIndex(table, key.IndexID);
  if (!index) return false;
  // From the start of the walk the search reads no record of its own.
  TKMRIndexScanState state;
  return index->FindRecordByCondition(SessionOf(cursor), true, true, &key, nullptr, nullptr, found, &state);
}

}  // namespace

TKMRMergeOutcome ScanMergeOutcome(TKMRScanOperator p, TKMRScanOperator q, int32_t rc, int32_t pColumns,
                                  int32_t qColumns) {
  if (p < scanEqual || p > scanGreaterOrEqual || q < scanEqual || q > scanGreaterOrEqual)
    return TKMRMergeOutcome::Keep;
  const int32_t fewest = std::min(pColumns, qColumns), most = std::max(pColumns, qColumns);
  const char cell = kMergeTable[p - 1][q - 1][rc < 0 ? 0 : (rc == 0 ? 1 : 2)];
  switch (cell) {
    case 'e': return TKMRMergeOutcome::Empty;
    case 'P': return TKMRMergeOutcome::TakeP;
    case 'Q': return TKMRMergeOutcome::TakeQ;
    case 'L': return TKMRMergeOutcome::Longer;
    case 'S': return TKMRMergeOutcome::Shorter;
    case 'p': return pColumns == most ? TKMRMergeOutcome::TakeP : TKMRMergeOutcome::Keep;
    case 'q': return qColumns == most ? TKMRMergeOutcome::TakeQ : TKMRMergeOutcome::Keep;
    case 'm': return pColumns == fewest ? TKMRMergeOutcome::Empty : TKMRMergeOutcome::Keep;
    case 'n': return qColumns == fewest ? TKMRMergeOutcome::Empty : TKMRMergeOutcome::Keep;
    case 'E': return fewest == most ? TKMRMergeOutcome::LongerMadeEqual : TKMRMergeOutcome::Keep;
    default: return TKMRMergeOutcome::Keep;
  }
}

bool CanMergeConditions(const TKMRScanSearchCondition& p, const TKMRScanSearchCondition& q) {
  const auto strict = [](TKMRScanOperator op) { return op == scanLess || op == scanGreater; };
  if (p.Operator == scanEqual && strict(q.Operator)) return p.KeyColumnCount >= q.KeyColumnCount;
  if (q.Operator == scanEqual && strict(p.Operator)) return q.KeyColumnCount >= p.KeyColumnCount;
  return true;
}

bool IsBoundPair(const TKMRScanSearchCondition& a, const TKMRScanSearchCondition& b) {
  return (IsLower(a.Operator) && IsUpper(b.Operator)) || (IsUpper(a.Operator) && IsLower(b.Operator));
}

// ---- The table object's side.

bool TKMRTableData::IsInRange(TKMRCursor& cursor) {
  if (!cursor.IsRangeSet()) return true;
  TKMRIndex* index = IndexManager->GetIndex(cursor.IndexID);
  const auto* record = static_cast<const uint8_t*>(cursor.RecordBuffer);
  if (cursor.RangeStartKey) {
    const int32_t c =
        index->CompareRecordKeys(record, static_cast<const uint8_t*>(cursor.RangeStartKey), cursor.RangeStartFieldCount);
    if (cursor.RangeStartExclusive ? c <= 0 : c < 0) return false;
  }
  if (cursor.RangeEndKey) {
    const int32_t c =
        index->CompareRecordKeys(record, static_cast<const uint8_t*>(cursor.RangeEndKey), cursor.RangeEndFieldCount);
    if (cursor.RangeEndExclusive ? c >= 0 : c > 0) return false;
  }
  return true;
}

bool TKMRTableData::MatchesFilter(TKMRCursor& cursor) {
  if (!IsInRange(cursor)) return false;
  for (TKMRExpression* e : {cursor.FilterExpression.get(), cursor.FilterCondition}) {
    if (!e) continue;
    e->SetRecordBuffer(cursor.RecordBuffer, false);
    if (!e->GetBoolean()) return false;
  }
  if (cursor.FilterCallback) return cursor.FilterCallback(cursor.RecordBuffer, cursor.FilterCallbackData);
  return true;
}

uint8_t TKMRTableData::ReadRecord(TKMRCursor& cursor, uint8_t mode, bool buildBitmap) {
  // A step through a built table-order bitmap that still holds for the table goes straight to its
  // next bit, as the record search would (a walk never serves a cursor whose bitmap is built; a
  // cursor stepping along its range does not use the bits; nor does one stepping through the
  // records its index scan listed). The caller holds the table's lock.
  const TKMRRecordBitmap* built = TKMRRecordBitmap::Of(cursor.RecordBitmap.get());
  const bool stepsBits = mode != grmCurrent && !buildBitmap && built && built->Active && !built->IndexOrder &&
                         cursor.IsFiltered() && !built->IsStale() && RecordManager->RecordCount > 0 &&
                         !StepsAlongRange(cursor);
  uint8_t walked = grError;
  if (!stepsBits && mode == grmNext && !buildBitmap && cursor.IsFiltered() && WalksFilter(cursor) &&
      StepInWalk(cursor, walked))
    return walked;
  if (mode != grmCurrent && cursor.IsFiltered()) {
    TKMRRecordID id{};
    bool found;
    std::optional<bool> listed;
    if (stepsBits) {
      found = built->FindNext(cursor.Bof || cursor.Eof, mode == grmNext, cursor.CurrentRecordID, id);
    } else if (!buildBitmap && StepsAlongRange(cursor)) {
      found = StepInRange(cursor, mode == grmNext, id);
    } else if (!buildBitmap && ListsRecords(cursor) && (listed = StepInList(cursor, mode == grmNext, id))) {
      found = *listed;
    } else {
      TKMRRecordBitmap* bitmap = RefreshRecordBitmap(cursor);
      found = FindRecord(cursor, nullptr, nullptr, cursor.Bof || cursor.Eof, mode == grmNext, &id, bitmap, buildBitmap);
    }
    if (!found) return mode == grmNext ? grEOF : grBOF;
    cursor.CurrentRecordID = id;
    cursor.Bof = false;
    cursor.Eof = false;
    return ReadFromRun(cursor, grmCurrent);
  }
  if (mode == grmNext && cursor.IndexID == -1 && !cursor.IsFiltered()) return ReadFromRun(cursor, grmNext);
  TKMRGetRecordInfo info;
  info.GetRecordMode = static_cast<TKMRGetRecordMode>(mode);
  info.IndexID = cursor.IndexID;
  info.RecordID = cursor.CurrentRecordID;
  info.RecordBuffer = static_cast<uint8_t*>(cursor.RecordBuffer);
  info.BeforeFirst = cursor.Bof;
  info.AfterLast = cursor.Eof;
  NavigateRecord(SessionOf(cursor), info, &cursor.PositionCache, static_cast<int64_t>(Generation));
  if (info.Result == grOK && cursor.IsFiltered() && !MatchesFilter(cursor)) return grError;
  cursor.CurrentRecordID = info.RecordID;
  cursor.Bof = info.BeforeFirst;
  cursor.Eof = info.AfterLast;
  return info.Result;
}

uint8_t TKMRTableData::ReadFromRun(TKMRCursor& cursor, uint8_t mode) {
  TKMRRecordRun& run = cursor.RecordRun;
  const int32_t sessionID = SessionOf(cursor);
  auto* buffer = static_cast<uint8_t*>(cursor.RecordBuffer);
  const uint8_t* stored = nullptr;
  TKMRRecordID id = cursor.CurrentRecordID;
  if (mode == grmCurrent) {
    if (run.Holds(static_cast<int64_t>(Generation), sessionID)) stored = run.TakeRecord(id);
  } else if (!cursor.Bof && !cursor.Eof && run.Serves(static_cast<int64_t>(Generation), sessionID, id)) {
    stored = run.Take(id);
  }
  if (stored) {
    RunRecordToBuffer(run, stored, buffer);
    cursor.CurrentRecordID = id;
    cursor.Bof = false;
    cursor.Eof = false;
    return grOK;
  }
  // The record's page is read, and the records after it there kept for the next reads; a record
  // read by its id keeps them only when the one read before it by its id was on the same page,
  // before it and no further than the run reaches (a sparse filter reads one record of many
  // pages, or records of a page too far apart for a run to hold the next).
  TKMRGetRecordInfo info;
  info.GetRecordMode = static_cast<TKMRGetRecordMode>(mode);
  info.RecordID = id;
  info.RecordBuffer = buffer;
  if (mode == grmNext) {
    info.BeforeFirst = cursor.Bof;
    info.AfterLast = cursor.Eof;
  }
  if (!RecordManager) RaiseKMR(10015, "Nil pointer occured");
  const bool near = run.Holds(static_cast<int64_t>(Generation), sessionID) && run.After.PageNo == id.PageNo &&
                    run.After.SlotNo < id.SlotNo && static_cast<size_t>(id.SlotNo - run.After.SlotNo) <= run.Reach;
  if (mode == grmCurrent && !near) {
    run.Invalidate();
    RecordManager->GetRecord(sessionID, info);
    run.After = id;
  } else {
    RecordManager->GetRecordFillingRun(sessionID, info, run);
  }
  run.Generation = static_cast<int64_t>(Generation);
  run.SessionID = sessionID;
  if (mode == grmCurrent) return info.Result;
  cursor.CurrentRecordID = info.RecordID;
  cursor.Bof = info.BeforeFirst;
  cursor.Eof = info.AfterLast;
  return info.Result;
}

uint8_t TKMRTableData::GetRecord(TKMRCursor& cursor, uint8_t mode) {
  TableLock lock(*this);
  if (RecordManager->RecordCount == 0) return grEOF;
  // The search steps over the records whose leading keys equal the one the cursor stands on.
  struct PreviousKey {
    TKMRCursor& cursor;
    ~PreviousKey() { EngineMemoryManager().FreeAndNillMem(cursor.PreviousKeyBuffer); }
  } previous{cursor};
  if (cursor.IsDistinct() && mode != grmCurrent && !cursor.Bof && !cursor.Eof) {
    EngineMemoryManager().FreeAndNillMem(cursor.PreviousKeyBuffer);
    const int64_t size = std::max<int64_t>(cursor.RecordBufferSize, int64_t{RecordManager->MemoryRecordSize} + 7);
    cursor.PreviousKeyBuffer = EngineMemoryManager().AllocMem(size);
    TKMRGetRecordInfo info;
    info.RecordID = cursor.CurrentRecordID;
    info.RecordBuffer = static_cast<uint8_t*>(cursor.PreviousKeyBuffer);
    RecordManager->GetRecord(SessionOf(cursor), info);
    if (info.Result != grOK) return grError;
  }
  return ReadRecord(cursor, mode, false);
}

void TKMRTableData::FreeRecordBlobs(void*) {}

int64_t TKMRTableData::GetRecordPositionLimit(int32_t) { return 0; }

bool TKMRTableData::StartRecordBitmap(TKMRRecordBitmap& bitmap, int32_t indexID) {
  bitmap.Start(indexID != -1);
  return bitmap.IndexOrder;
}

void TKMRTableData::SizeRecordBitmap(TKMRRecordBitmap& bitmap, int32_t sessionID) {
  // Sized once: growing with every record found would copy the bits each time.
  const int64_t limit = GetRecordPositionLimit(sessionID);
  if (limit > 0) bitmap.SetSize(limit);
}

TKMRRecordBitmap* TKMRTableData::RefreshRecordBitmap(TKMRCursor& cursor) {
  auto* bitmap = TKMRRecordBitmap::Of(cursor.RecordBitmap.get());
  if (!bitmap && cursor.IsFiltered()) {
    cursor.RecordBitmap = std::make_unique<TKMRRecordBitmap>(this);
    bitmap = static_cast<TKMRRecordBitmap*>(cursor.RecordBitmap.get());
  }
  if (!bitmap) return nullptr;
  // A rebuild keeps the bitmap object.
  if (bitmap->Active ? bitmap->IsStale() : cursor.IsFiltered()) BuildRecordBitmap(cursor);
  return bitmap;
}

void TKMRTableData::BuildRecordBitmap(TKMRCursor& cursor) {
  TableLock lock(*this);
  TKMRRecordBitmap* bitmap = &TKMRRecordBitmap::OfCursor(cursor, this);
  bitmap->Reset();
  if (RecordManager->RecordCount <= 0) {
    StartRecordBitmap(*bitmap, cursor.IndexID);
    bitmap->Active = true;
    return;
  }
  // The search walks from the edge without the cursor's record buffer; both come back.
  TKMRCursorPositionScope scope(cursor);
  cursor.RecordBuffer = nullptr;
  cursor.Bof = true;
  cursor.Eof = false;
  FindRecord(cursor, nullptr, nullptr, true, true, nullptr, bitmap, true);
}

bool TKMRTableData::GatherRecordIDs(TKMRCursor& cursor, std::vector<TKMRRecordID>& ids) {
  TableLock lock(*this);
  TKMRRecordBitmap* bitmap = &TKMRRecordBitmap::OfCursor(cursor, this);
  bitmap->Reset();
  ids.clear();
  if (RecordManager->RecordCount <= 0) return true;
  // The search walks from the edge without the cursor's record buffer; both come back.
  TKMRCursorPositionScope scope(cursor);
  cursor.RecordBuffer = nullptr;
  cursor.Bof = true;
  cursor.Eof = false;
  if (TableSearch(*this, cursor).Gather(*bitmap, ids)) return true;
  bitmap->Active = true;
  bitmap->Walk.IndexServed = false;
  return false;
}

bool TKMRTableData::FindRecordKeyPath(int32_t sessionID, int32_t indexID, const TKMRRecordID& recordID,
                                      TKMRKeyPath& path) {
  std::vector<uint8_t> buffer(static_cast<size_t>(RecordManager->MemoryRecordSize) + 7, 0);
  TKMRGetRecordInfo info;
  info.RecordID = recordID;
  info.RecordBuffer = buffer.data();
  NavigateRecord(sessionID, info, nullptr, 0);
  if (info.Result != grOK) return false;
  return IndexManager->GetIndex(indexID)->FindRecordPath(sessionID, recordID, buffer.data(), path);
}

void TKMRTableData::GetRecordIDAtPath(int32_t sessionID, int32_t indexID, const TKMRKeyPath& path,
                                      TKMRRecordID& recordID, TKMRKeyPath* walked, const TKMRKeyPath* near) {
  IndexManager->GetIndex(indexID)->GetRecordIDAtPath(sessionID, path, recordID, walked, near);
}

bool TKMRTableData::FindRecord(TKMRCursor& cursor, TKMRExpression* expression,
                               const TKMRScanSearchCondition* keyCondition, bool fromEdge, bool forward,
                               TKMRRecordID* recordID, TKMRRecordBitmap* bitmap, bool buildBitmap) {
  TableLock lock(*this);
  if (RecordManager->RecordCount <= 0) return false;
  TKMRRecordID local{};
  TKMRRecordID& found = recordID ? *recordID : local;
  const int32_t sessionID = SessionOf(cursor);
  if (bitmap && (buildBitmap || bitmap->IsStale()) && !StartRecordBitmap(*bitmap, cursor.IndexID))
    SizeRecordBitmap(*bitmap, sessionID);
  if (bitmap && bitmap->Active) {
    if (!bitmap->IndexOrder) return bitmap->FindNext(fromEdge, forward, cursor.CurrentRecordID, found);
    // The cursor's position cache keeps the path of the record a step arrived at, so that the next
    // step starts there instead of searching the tree for it again (while the table is unchanged).
    TKMRIndexPositionCache* cache = &cursor.PositionCache;
    TKMRIndex* index = IndexManager->GetIndex(cursor.IndexID);
    const int32_t objectID = index->IndexDef->ObjectID;
    const auto stamp = static_cast<int64_t>(Generation);
    TKMRKeyPath& current = bitmap->Step.From;
    TKMRKeyPath& next = bitmap->Step.To;
    TKMRKeyPath& walked = bitmap->Step.Walked;
    current.Clear();
    next.Clear();
    walked.Clear();
    if (!fromEdge) {
      if (cache && cache->IsValidFor(objectID, cursor.CurrentRecordID, stamp)) current.Assign(*cache->KeyPath);
      else if (!FindRecordKeyPath(sessionID, cursor.IndexID, cursor.CurrentRecordID, current)) return false;
    }
    if (!bitmap->FindNextAtPath(fromEdge, forward, current, next, cursor.IndexID)) return false;
    const int32_t last = next.LevelCount - 1;
    bool sameLeaf = !fromEdge && last >= 0 && current.LevelCount == next.LevelCount;
    for (int32_t d = 0; sameLeaf && d < last; ++d)
      sameLeaf = current.Levels[static_cast<size_t>(d)].EntryNo == next.Levels[static_cast<size_t>(d)].EntryNo;
    const int32_t entry = last >= 0 ? next.Levels[static_cast<size_t>(last)].EntryNo : -1;
    if (sameLeaf) {
      // A step within the leaf: its record ids are read once for all the steps through it.
      TKMRLeafRecordIDs& leaf = bitmap->Leaf;
      const int32_t pageNo = current.Levels[static_cast<size_t>(last)].PageNo;
      if (!leaf.Holds(objectID, pageNo, stamp)) index->ReadLeafRecordIDs(sessionID, current, stamp, leaf);
      sameLeaf = entry >= 0 && static_cast<size_t>(entry) < leaf.IDs.size();
      if (sameLeaf) {
        found = leaf.IDs[static_cast<size_t>(entry)];
        walked.Assign(current);
        walked.Levels[static_cast<size_t>(last)].EntryNo = entry;
      }
    }
    if (!sameLeaf)
      GetRecordIDAtPath(sessionID, cursor.IndexID, next, found, &walked, fromEdge ? nullptr : &current);
    if (cache) cache->Store(objectID, stamp, found, walked);
    return true;
  }
  const bool result = TableSearch(*this, cursor).Run(expression, keyCondition, fromEdge, forward, found, bitmap,
                                                     buildBitmap);
  if (bitmap && buildBitmap) bitmap->Active = true;
  // A distinct cursor keeps the first record of each run of equal leading keys.
  if (fromEdge && bitmap && bitmap->Active && bitmap->IndexOrder && cursor.IsDistinct())
    IndexManager->GetIndex(cursor.IndexID)->FilterDistinctKeys(sessionID, bitmap, cursor.DistinctKeyCount);
  return result;
}

bool TKMRTableData::GotoKey(TKMRCursor& cursor, uint8_t searchOperator) {
  TableLock lock(*this);
  TKMRScanSearchCondition key(true);
  key.Operator = static_cast<TKMRScanOperator>(searchOperator);
  key.KeyBuffer = cursor.KeySearchBuffer;
  key.KeyColumnCount = cursor.KeySearchFieldCount;
  key.KeyBufferSize = cursor.KeyBufferSize;
  key.IndexID = cursor.IndexID;
  TKMRRecordID found{};
  if (!(cursor.IsFiltered() ? FindRecord(cursor, nullptr, &key, true, true, &found, nullptr, false)
                            : SeekInOrder(*this, cursor, key, found)))
    return false;
  cursor.Bof = false;
  cursor.Eof = false;
  cursor.CurrentRecordID = found;
  return true;
}

bool TKMRTableData::SeekFrom(TKMRCursor& cursor, uint8_t searchOperator, TKMRIndexRunSeek& seek) {
  const auto op = static_cast<TKMRScanOperator>(searchOperator);
  if (cursor.IsFiltered() || (op != scanGreater && op != scanGreaterOrEqual))
    return TKMRTableData::GotoKey(cursor, searchOperator);
  TKMRIndex* index = KeySearchIndex(*this, cursor.IndexID);
  TKMRRecordID found{};
  if (!index || !index->SeekFrom(SessionOf(cursor), static_cast<const uint8_t*>(cursor.KeySearchBuffer),
                                 cursor.KeySearchFieldCount, op == scanGreater, seek, found))
    return false;
  cursor.Bof = false;
  cursor.Eof = false;
  cursor.CurrentRecordID = found;
  return true;
}

bool TKMRTableData::LocateRecord(TKMRCursor& cursor, TKMRExpression* condition) {
  if (!condition) RaiseKMR(10272, "Nil pointer occured");
  TableLock lock(*this);
  TKMRRecordID found{};
  if (!FindRecord(cursor, condition, nullptr, true, true, &found, nullptr, false)) return false;
  cursor.Bof = false;
  cursor.Eof = false;
  cursor.CurrentRecordID = found;
  ReadRecord(cursor, grmCurrent, false);
  return true;
}
