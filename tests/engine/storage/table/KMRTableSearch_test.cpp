// The table object's record search against brute force over a small key domain: two columns N and
// S with values 0 to 3 (S as the texts "0" to "3"), every pair stored twice in a shuffled table
// order. The merge table is checked cell by cell against the sets of keys both conditions let
// through; random key conditions, ranges and filters return exactly the rows a brute-force walk
// of the cursor's order returns, stepping from the edge and from each record found, in both
// directions, and through the cursor's built record bitmap.
#include "engine/storage/table/KMRTableSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/table/KMRIndexRunSeek.h"
#include "engine/storage/table/KMRRecordBitmap.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/expressions/KMRExpression.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/DiskTestTable.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using Key = std::array<int32_t, 2>;
using storagetest::NativeErrorOf;

// lexicographic sign over the first `columns` values.
int32_t ComparePrefix(const Key& a, const Key& b, int32_t columns) {
  for (int32_t c = 0; c < columns; ++c)
    if (a[c] != b[c]) return a[c] < b[c] ? -1 : 1;
  return 0;
}

bool Passes(TKMRScanOperator op, int32_t c) {
  switch (op) {
    case scanEqual: return c == 0;
    case scanLess: return c < 0;
    case scanGreater: return c > 0;
    case scanLessOrEqual: return c <= 0;
    case scanGreaterOrEqual: return c >= 0;
    default: return false;
  }
}

std::vector<Key> Domain() {
  std::vector<Key> keys;
  for (int32_t a = 0; a < 4; ++a)
    for (int32_t b = 0; b < 4; ++b) keys.push_back({a, b});
  return keys;
}

struct Bound {
  TKMRScanOperator op;
  Key key;
  int32_t columns;
  std::vector<bool> Set() const {
    std::vector<bool> set;
    for (const Key& x : Domain()) set.push_back(Passes(op, ComparePrefix(x, key, columns)));
    return set;
  }
};

TEST(ScanMergeTable, EveryCellAgreesWithTheKeysBothConditionsLetThrough) {
  const auto domain = Domain();
  int32_t merged = 0, empty = 0;
  for (int op1 = scanEqual; op1 <= scanGreaterOrEqual; ++op1)
    for (int op2 = scanEqual; op2 <= scanGreaterOrEqual; ++op2)
      for (int32_t c1 = 1; c1 <= 2; ++c1)
        for (int32_t c2 = 1; c2 <= 2; ++c2)
          for (const Key& k1 : domain)
            for (const Key& k2 : domain) {
              const Bound p{static_cast<TKMRScanOperator>(op1), k1, c1};
              const Bound q{static_cast<TKMRScanOperator>(op2), k2, c2};
              TKMRScanSearchCondition cp, cq;
              cp.Operator = p.op;
              cp.KeyColumnCount = c1;
              cq.Operator = q.op;
              cq.KeyColumnCount = c2;
              if (!CanMergeConditions(cp, cq)) continue;
              const TKMRMergeOutcome outcome =
                  ScanMergeOutcome(p.op, q.op, ComparePrefix(k1, k2, std::min(c1, c2)), c1, c2);
              std::vector<bool> both = p.Set(), sq = q.Set();
              for (size_t i = 0; i < both.size(); ++i) both[i] = both[i] && sq[i];
              const Bound& longer = c2 > c1 ? q : p;
              const Bound& shorter = c2 < c1 ? q : p;
              const std::string where = "P " + std::to_string(op1) + "/" + std::to_string(c1) + " (" +
                                        std::to_string(k1[0]) + "," + std::to_string(k1[1]) + ") Q " +
                                        std::to_string(op2) + "/" + std::to_string(c2) + " (" +
                                        std::to_string(k2[0]) + "," + std::to_string(k2[1]) + ")";
              switch (outcome) {
                case TKMRMergeOutcome::Keep: continue;
                case TKMRMergeOutcome::Empty:
                  ++empty;
                  EXPECT_EQ(std::count(both.begin(), both.end(), true), 0) << where;
                  continue;
                case TKMRMergeOutcome::TakeP: EXPECT_EQ(p.Set(), both) << where; break;
                case TKMRMergeOutcome::TakeQ: EXPECT_EQ(q.Set(), both) << where; break;
                case TKMRMergeOutcome::Longer: EXPECT_EQ(longer.Set(), both) << where; break;
                case TKMRMergeOutcome::Shorter: EXPECT_EQ(shorter.Set(), both) << where; break;
                case TKMRMergeOutcome::LongerMadeEqual:
                  EXPECT_EQ((Bound{scanEqual, longer.key, longer.columns}.Set()), both) << where;
                  break;
              }
              ++merged;
            }
  EXPECT_GT(merged, 0);
  EXPECT_GT(empty, 0);
}

// A cursor as the table object sees one; the record buffer is the test's.
class SearchCursor : public TKMRCursor {
 public:
  SearchCursor(TKMRBaseSession* session, std::vector<uint8_t>& buffer) {
    Session = session;
    RecordBuffer = buffer.data();
    KeyBufferSize = static_cast<int32_t>(buffer.size());
  }
  ~SearchCursor() override { RecordBuffer = nullptr; }
  // The table's fields and record layout, as conditions parsed from text need; ordered by indexID.
  void UseFieldsOf(const TKMRTableData& table, int32_t indexID) {
    FieldDefs.Assign(*table.FieldManager->FieldDefs);
    CalculateRecordLayout();
    IndexID = indexID;
  }
};

// A key condition on an index over the leading columns of key (a record buffer the caller keeps).
void SetKeyCondition(TKMRScanSearchCondition& condition, int32_t indexID, TKMRScanOperator op,
                     std::vector<uint8_t>& key, int32_t columns) {
  condition.IndexID = indexID;
  condition.Operator = op;
  condition.KeyBuffer = key.data();
  condition.KeyBufferSize = static_cast<int32_t>(key.size());
  condition.KeyColumnCount = columns;
}

class TableSearchTest : public ::testing::Test {
 public:
  void SetUp() override {
    session_.SessionID = storagetest::DiskTestTable::kSession;
    byNS_ = table_.AddIndex({"N", "S"}, {"ASC", "ASC"}, {"CASE", "CASE"}, false);
    byN_ = table_.AddIndex({"N"}, {"ASC"}, {"CASE"}, false);
    bySN_ = table_.AddIndex({"S", "N"}, {"ASC", "DESC"}, {"CASE", "CASE"}, false);
    std::vector<Key> rows;
    for (const Key& k : Domain()) rows.insert(rows.end(), 2, k);
    std::mt19937 rng(14);
    std::shuffle(rows.begin(), rows.end(), rng);
    for (const Key& k : rows) ids_.push_back(table_.Insert(Row(k)));
    keys_ = rows;
    table_.AdvanceGeneration();
    buffer_ = table_.Buffer();
  }

  std::vector<uint8_t> Row(const Key& k) const { return table_.Row(k[0], std::to_string(k[1])); }
  Key KeyOf(const TKMRRecordID& id) const {
    for (size_t i = 0; i < ids_.size(); ++i)
      if (ids_[i] == id) return keys_[i];
    ADD_FAILURE() << "unknown record id";
    return {-1, -1};
  }
  // The index's columns as positions in Key, and whether each runs descending.
  std::vector<std::pair<int32_t, bool>> Columns(int32_t indexID) const {
    if (indexID == byNS_) return {{0, false}, {1, false}};
    if (indexID == byN_) return {{0, false}};
    return {{1, false}, {0, true}};
  }
  // The sign of comparing a record's key with a condition key on an index, as the index orders.
  int32_t CompareOn(int32_t indexID, const Key& row, const Key& key, int32_t columns) const {
    const auto cols = Columns(indexID);
    for (int32_t c = 0; c < columns; ++c) {
      const auto [at, desc] = cols[static_cast<size_t>(c)];
      if (row[at] != key[at]) return (row[at] < key[at]) != desc ? -1 : 1;
    }
    return 0;
  }
  // Record ids in the cursor's order.
  std::vector<TKMRRecordID> Order(int32_t indexID) {
    if (indexID != -1) return table_.Order(indexID);
    std::vector<TKMRRecordID> ids = ids_;
    std::sort(ids.begin(), ids.end(), [&](const TKMRRecordID& a, const TKMRRecordID& b) {
      return table_.RecordManager->CompareRecordIDs(a, b) < 0;
    });
    return ids;
  }

  storagetest::DiskTestTable table_;
  storagetest::TestSession session_;
  int32_t byNS_ = -1, byN_ = -1, bySN_ = -1;
  std::vector<TKMRRecordID> ids_;
  std::vector<Key> keys_;
  std::vector<uint8_t> buffer_;
};

struct Plan {
  int32_t order = -1;
  // Key condition: index (-1 none), operator, key, columns.
  int32_t keyIndex = -1;
  TKMRScanOperator keyOp = scanNone;
  Key key{};
  int32_t keyColumns = 0;
  // Range on the order index (columns 0: none).
  Key start{}, end{};
  int32_t startColumns = 0, endColumns = 0;
  bool startExclusive = false, endExclusive = false;
  // Filter: N + S is even.
  bool filtered = false;
};

bool EvenSum(void* record, void* data) {
  const auto* table = static_cast<const storagetest::DiskTestTable*>(data);
  const auto* b = static_cast<const uint8_t*>(record);
  const int32_t n = kmr_le::Get<int32_t>(b + table->FieldManager->FieldDefs->GetItem(0)->MemoryOffset);
  const int32_t s = b[table->FieldManager->FieldDefs->GetItem(1)->MemoryOffset] - '0';
  return (n + s) % 2 == 0;
}

class PlannedSearch {
 public:
  PlannedSearch(TableSearchTest& t, const Plan& plan, storagetest::DiskTestTable& table, TKMRBaseSession& session,
                std::vector<uint8_t>& buffer)
      : plan_(plan), cursor_(&session, buffer) {
    cursor_.IndexID = plan.order;
    startKey_ = t.Row(plan.start);
    endKey_ = t.Row(plan.end);
    keyRow_ = t.Row(plan.key);
    if (plan.startColumns)
      cursor_.SetRange(startKey_.data(), nullptr, plan.startColumns, 0, plan.startExclusive, false);
    if (plan.endColumns) {
      cursor_.RangeEndKey = endKey_.data();
      cursor_.RangeEndFieldCount = plan.endColumns;
      cursor_.RangeEndExclusive = plan.endExclusive;
    }
    if (plan.filtered) {
      cursor_.FilterCallback = EvenSum;
      cursor_.FilterCallbackData = &table;
    }
    SetKeyCondition(condition_, plan.keyIndex, plan.keyOp, keyRow_, plan.keyColumns);
  }
  const TKMRScanSearchCondition* KeyCondition() const { return plan_.keyIndex == -1 ? nullptr : &condition_; }

  Plan plan_;
  SearchCursor cursor_;
  std::vector<uint8_t> startKey_, endKey_, keyRow_;
  TKMRScanSearchCondition condition_{true};
};

bool Expected(TableSearchTest& t, const Plan& p, const Key& row) {
  if (p.keyIndex != -1 && !Passes(p.keyOp, t.CompareOn(p.keyIndex, row, p.key, p.keyColumns))) return false;
  if (p.startColumns &&
      !Passes(p.startExclusive ? scanGreater : scanGreaterOrEqual, t.CompareOn(p.order, row, p.start, p.startColumns)))
    return false;
  if (p.endColumns &&
      !Passes(p.endExclusive ? scanLess : scanLessOrEqual, t.CompareOn(p.order, row, p.end, p.endColumns)))
    return false;
  return !p.filtered || (row[0] + row[1]) % 2 == 0;
}

std::string Describe(const Plan& p) {
  return "order " + std::to_string(p.order) + " key " + std::to_string(p.keyIndex) + " op " +
         std::to_string(p.keyOp) + " (" + std::to_string(p.key[0]) + "," + std::to_string(p.key[1]) + ")/" +
         std::to_string(p.keyColumns) + " start (" + std::to_string(p.start[0]) + "," + std::to_string(p.start[1]) +
         ")/" + std::to_string(p.startColumns) + (p.startExclusive ? "x" : "") + " end (" + std::to_string(p.end[0]) +
         "," + std::to_string(p.end[1]) + ")/" + std::to_string(p.endColumns) + (p.endExclusive ? "x" : "") +
         (p.filtered ? " filtered" : "");
}

// Steps with FindRecord from the edge, then from each record found.
std::vector<TKMRRecordID> Steps(storagetest::DiskTestTable& table, TKMRCursor& cursor,
                                const TKMRScanSearchCondition* keyCondition, TKMRExpression* expression,
                                bool forward) {
  std::vector<TKMRRecordID> found;
  TKMRRecordID id{};
  bool fromEdge = true;
  while (found.size() <= 64 && table.FindRecord(cursor, expression, keyCondition, fromEdge, forward, &id, nullptr, false)) {
    found.push_back(id);
    cursor.CurrentRecordID = id;
    fromEdge = false;
  }
  if (!forward) std::reverse(found.begin(), found.end());
  return found;
}

std::vector<TKMRRecordID> Steps(storagetest::DiskTestTable& table, PlannedSearch& s, bool forward) {
  return Steps(table, s.cursor_, s.KeyCondition(), nullptr, forward);
}

// Reads the cursor's records through its record bitmap, from the edge to the other edge; the
// record numbers and the count follow the bitmap.
std::vector<TKMRRecordID> BitmapWalk(storagetest::DiskTestTable& table, TKMRCursor& cursor, bool forward) {
  cursor.Bof = forward;
  cursor.Eof = !forward;
  std::vector<TKMRRecordID> read;
  while (read.size() <= 64 && table.ReadRecord(cursor, forward ? grmNext : grmPrior, false) == grOK)
    read.push_back(cursor.CurrentRecordID);
  const int64_t count = table.GetRecordCount(cursor);
  EXPECT_EQ(count, static_cast<int64_t>(read.size()));
  if (!read.empty()) {
    EXPECT_EQ(table.GetRecNo(cursor), forward ? count : 1);
  }
  if (!forward) std::reverse(read.begin(), read.end());
  return read;
}

TEST_F(TableSearchTest, RandomConditionsAndRangesReturnTheBruteForceRowsInCursorOrder) {
  std::mt19937 rng(1414);
  auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
  const int32_t orders[] = {-1, byNS_, byN_, bySN_};
  const int32_t indexes[] = {byNS_, byN_, bySN_};
  auto columnsOf = [&](int32_t index) { return index == byN_ ? 1 : 2; };
  for (int round = 0; round < 400; ++round) {
    Plan p;
    p.order = orders[pick(4)];
    if (pick(3) != 0) {
      p.keyIndex = indexes[pick(3)];
      p.keyOp = static_cast<TKMRScanOperator>(1 + pick(5));
      p.key = {pick(4), pick(4)};
      p.keyColumns = 1 + pick(columnsOf(p.keyIndex));
    }
    if (p.order != -1) {
      if (pick(2)) {
        p.start = {pick(4), pick(4)};
        p.startColumns = 1 + pick(columnsOf(p.order));
        p.startExclusive = pick(2);
      }
      if (pick(2)) {
        p.end = {pick(4), pick(4)};
        p.endColumns = 1 + pick(columnsOf(p.order));
        p.endExclusive = pick(2);
      }
    }
    p.filtered = pick(3) == 0;
    std::vector<TKMRRecordID> expected;
    for (const TKMRRecordID& id : Order(p.order))
      if (Expected(*this, p, KeyOf(id))) expected.push_back(id);
    for (bool forward : {true, false}) {
      PlannedSearch s(*this, p, table_, session_, buffer_);
      EXPECT_EQ(Steps(table_, s, forward), expected) << Describe(p) << (forward ? " forward" : " backward");
    }
    if (p.keyIndex != -1 && p.keyIndex == p.order) {
      // Key search: the first passing record in the cursor's order.
      PlannedSearch s(*this, p, table_, session_, buffer_);
      s.cursor_.KeySearchBuffer = s.keyRow_.data();
      s.cursor_.KeySearchFieldCount = p.keyColumns;
      s.cursor_.CurrentRecordID = {-1, 0};
      EXPECT_EQ(table_.GotoKey(s.cursor_, p.keyOp), !expected.empty()) << Describe(p);
      const TKMRRecordID none{-1, 0};
      EXPECT_EQ(s.cursor_.CurrentRecordID, expected.empty() ? none : expected.front()) << Describe(p);
    }
    if (p.keyIndex == -1 && (p.filtered || p.startColumns || p.endColumns)) {
      // Navigation and counts through the cursor's record bitmap.
      PlannedSearch s(*this, p, table_, session_, buffer_);
      s.cursor_.Bof = true;
      std::vector<TKMRRecordID> read;
      while (read.size() <= 64 && table_.ReadRecord(s.cursor_, grmNext, false) == grOK) {
        read.push_back(s.cursor_.CurrentRecordID);
        EXPECT_EQ(table_.GetRecNo(s.cursor_), static_cast<int64_t>(read.size())) << Describe(p);
      }
      EXPECT_EQ(read, expected) << Describe(p) << " read";
      EXPECT_EQ(table_.GetRecordCount(s.cursor_), static_cast<int64_t>(expected.size())) << Describe(p);
    }
  }
}

TEST_F(TableSearchTest, ADistinctCursorReadsTheFirstRecordOfEachRunOfEqualKeys) {
  const struct {
    int32_t order;
    int32_t columns;
  } cases[] = {{byN_, 1}, {byNS_, 1}, {byNS_, 2}, {bySN_, 1}};
  for (const auto& c : cases) {
    std::vector<TKMRRecordID> expected;
    std::optional<Key> last;
    for (const TKMRRecordID& id : Order(c.order)) {
      const Key k = KeyOf(id);
      if (last && CompareOn(c.order, k, *last, c.columns) == 0) continue;
      expected.push_back(id);
      last = k;
    }
    SearchCursor cursor(&session_, buffer_);
    cursor.IndexID = c.order;
    cursor.DistinctKeyCount = c.columns;
    cursor.Bof = true;
    std::vector<TKMRRecordID> read;
    while (read.size() <= 64 && table_.ReadRecord(cursor, grmNext, false) == grOK) read.push_back(cursor.CurrentRecordID);
    EXPECT_EQ(read, expected) << c.order << "/" << c.columns;
    EXPECT_EQ(table_.GetRecordCount(cursor), static_cast<int64_t>(expected.size()));
    // The record read: both ways, the previous key's buffer gone after every step.
    for (bool forward : {true, false}) {
      cursor.Bof = forward;
      cursor.Eof = !forward;
      std::vector<TKMRRecordID> steps;
      while (steps.size() <= 64 && table_.GetRecord(cursor, forward ? grmNext : grmPrior) == grOK) {
        steps.push_back(cursor.CurrentRecordID);
        EXPECT_EQ(cursor.PreviousKeyBuffer, nullptr);
      }
      if (!forward) std::reverse(steps.begin(), steps.end());
      EXPECT_EQ(steps, expected) << c.order << "/" << c.columns << (forward ? "" : " backward");
    }
  }
}

// The record read of a distinct cursor first reads the record it stands on; when that record is
// gone the read answers "no valid record". An empty table answers the end at once.
TEST(TableRecordRead, DistinctStepFromAGoneRecordAndAnEmptyTable) {
  storagetest::DiskTestTable table;
  storagetest::TestSession session;
  session.SessionID = storagetest::DiskTestTable::kSession;
  const int32_t byN = table.AddIndex({"N"}, {"ASC"}, {"CASE"}, false);
  auto buffer = table.Buffer();
  SearchCursor cursor(&session, buffer);
  cursor.IndexID = byN;
  cursor.DistinctKeyCount = 1;
  cursor.Bof = true;
  EXPECT_EQ(table.GetRecord(cursor, grmNext), grEOF);
  const TKMRRecordID one = table.Insert(table.Row(1, "a"));
  table.Insert(table.Row(2, "b"));
  table.AdvanceGeneration();
  ASSERT_EQ(table.GetRecord(cursor, grmNext), grOK);
  EXPECT_EQ(cursor.CurrentRecordID, one);
  table.Delete(one);
  table.AdvanceGeneration();
  EXPECT_EQ(table.GetRecord(cursor, grmNext), grError);
  EXPECT_EQ(cursor.PreviousKeyBuffer, nullptr);
  EXPECT_EQ(cursor.CurrentRecordID, one);
}

// A scan along one index in the order of another must place records in the order index: the
// current record gone (10387) or missing from the order index (10386), or a record the scan finds
// missing from it (10432), raise with the index and the record id.
TEST_F(TableSearchTest, RecordsThatCannotBePlacedInTheOrderIndex) {
  auto keyRow = Row({2, 1});
  TKMRScanSearchCondition key(true);
  SetKeyCondition(key, bySN_, scanEqual, keyRow, 2);
  std::vector<TKMRRecordID> matching;  // (2, 1) is stored twice
  for (size_t i = 0; i < ids_.size(); ++i)
    if (keys_[i] == Key{2, 1}) matching.push_back(ids_[i]);
  ASSERT_EQ(matching.size(), 2u);
  const TKMRRecordID other = ids_[static_cast<size_t>(std::find_if(keys_.begin(), keys_.end(), [](const Key& k) {
                                   return k != Key{2, 1};
                                 }) - keys_.begin())];
  auto search = [&](const TKMRRecordID& current, bool fromEdge) {
    SearchCursor cursor(&session_, buffer_);
    cursor.IndexID = byNS_;
    cursor.CurrentRecordID = current;
    TKMRRecordID found{};
    return NativeErrorOf([&] { table_.FindRecord(cursor, nullptr, &key, fromEdge, true, &found, nullptr, false); });
  };
  ASSERT_EQ(search(other, false), 0);
  // A record found by the scan but absent from the order index.
  auto b = table_.Buffer();
  TKMRGetRecordInfo info;
  info.RecordID = matching[0];
  info.RecordBuffer = b.data();
  table_.RecordManager->GetRecord(session_.SessionID, info);
  table_.IndexManager->GetIndex(byNS_)->DeleteKey(session_.SessionID, b.data(), matching[0]);
  table_.AdvanceGeneration();
  std::string message;
  EXPECT_EQ(search(other, true), 10432);
  // The current record absent from the order index.
  EXPECT_EQ(NativeErrorOf(
                [&] {
                  SearchCursor cursor(&session_, buffer_);
                  cursor.IndexID = byNS_;
                  cursor.CurrentRecordID = matching[0];
                  TKMRRecordID found{};
                  table_.FindRecord(cursor, nullptr, &key, false, true, &found, nullptr, false);
                },
                &message),
            10386);
  EXPECT_NE(message.find("Cannot find record position in index " + std::to_string(byNS_) + ", RecordID = " +
                         std::to_string(matching[0].PageNo) + " " + std::to_string(matching[0].SlotNo)),
            std::string::npos)
      << message;
  // The current record gone.
  table_.IndexManager->GetIndex(byNS_)->InsertKey(session_.SessionID, b.data(), matching[0]);
  table_.Delete(other);
  table_.AdvanceGeneration();
  EXPECT_EQ(search(other, false), 10387);
}

// A pair of conditions drives a scan only as a lower and an upper bound: N = 1 beside the longer
// strict bound (N, S) < (1, "2") scans N = 1 and tests the bound on each record.
TEST_F(TableSearchTest, AnEqualityBesideALongerStrictBoundScansAlone) {
  Plan p;
  p.order = byNS_;
  p.keyIndex = byNS_;
  p.keyOp = scanEqual;
  p.key = {1, 0};
  p.keyColumns = 1;
  p.end = {1, 2};
  p.endColumns = 2;
  p.endExclusive = true;
  std::vector<TKMRRecordID> expected;
  for (const TKMRRecordID& id : Order(p.order))
    if (Expected(*this, p, KeyOf(id))) expected.push_back(id);
  ASSERT_EQ(expected.size(), 4u);
  for (bool forward : {true, false}) {
    PlannedSearch s(*this, p, table_, session_, buffer_);
    EXPECT_EQ(Steps(table_, s, forward), expected) << (forward ? "forward" : "backward");
  }
}

// In table order through a unique one-column index, a search from a current record outside the
// equality's range still finds the matching record after it.
TEST(TableSearchFromCurrent, AnEqualityTheCurrentRecordDoesNotMeetScansItsRange) {
  storagetest::DiskTestTable table;
  storagetest::TestSession session;
  session.SessionID = storagetest::DiskTestTable::kSession;
  const int32_t unique = table.AddIndex({"N"}, {"ASC"}, {"CASE"}, true);
  const TKMRRecordID five = table.Insert(table.Row(5, "a"));
  const TKMRRecordID two = table.Insert(table.Row(2, "b"));
  table.Insert(table.Row(7, "c"));
  table.AdvanceGeneration();
  auto buffer = table.Buffer();
  SearchCursor cursor(&session, buffer);
  auto key = table.Row(2, "");
  TKMRScanSearchCondition equal(true);
  SetKeyCondition(equal, unique, scanEqual, key, 1);
  cursor.CurrentRecordID = five;
  TKMRRecordID found{};
  ASSERT_TRUE(table.FindRecord(cursor, nullptr, &equal, false, true, &found, nullptr, false));
  EXPECT_EQ(found, two);
  cursor.CurrentRecordID = two;
  EXPECT_FALSE(table.FindRecord(cursor, nullptr, &equal, false, true, &found, nullptr, false));
  EXPECT_FALSE(table.FindRecord(cursor, nullptr, &equal, false, false, &found, nullptr, false));
}

// Conditions parsed from text: their comparisons on indexed columns become scan conditions. As a
// WHERE condition of the search, as the cursor's master condition (through its bitmap, both
// ways) and as a locate condition they give the brute-force rows in the cursor's order.
TEST_F(TableSearchTest, ExpressionConditionsReturnTheBruteForceRows) {
  const struct {
    const char* text;
    std::function<bool(const Key&)> holds;
  } cases[] = {
      {"N = 2", [](const Key& k) { return k[0] == 2; }},
      {"N = 2 AND S >= '1'", [](const Key& k) { return k[0] == 2 && k[1] >= 1; }},
      {"N > 1 AND N <= 3", [](const Key& k) { return k[0] > 1 && k[0] <= 3; }},
      {"S = '2' AND N < 2", [](const Key& k) { return k[1] == 2 && k[0] < 2; }},
      {"S < '2' AND N = 3 AND S > '0'", [](const Key& k) { return k[1] < 2 && k[0] == 3 && k[1] > 0; }},
      {"N = 1 OR S = '3'", [](const Key& k) { return k[0] == 1 || k[1] == 3; }},
      {"NOT (N = 1) AND N <> 3", [](const Key& k) { return k[0] != 1 && k[0] != 3; }},
      {"N >= 2 AND N < 2", [](const Key&) { return false; }},
      {"N + 1 = S", [](const Key& k) { return k[0] + 1 == k[1]; }},
  };
  for (const auto& c : cases) {
    for (int32_t order : {-1, byNS_, byN_, bySN_}) {
      const std::string where = std::string(c.text) + " order " + std::to_string(order);
      std::vector<TKMRRecordID> expected;
      for (const TKMRRecordID& id : Order(order))
        if (c.holds(KeyOf(id))) expected.push_back(id);
      SearchCursor cursor(&session_, buffer_);
      cursor.UseFieldsOf(table_, order);
      TKMRExpression e;
      e.ParseFilter(&cursor, c.text, false, false);
      for (bool forward : {true, false})
        EXPECT_EQ(Steps(table_, cursor, nullptr, &e, forward), expected) << where << (forward ? " forward" : " backward");
      // Locate: the first passing record in the cursor's order, from wherever the cursor stands.
      cursor.CurrentRecordID = ids_.back();
      EXPECT_EQ(table_.LocateRecord(cursor, &e), !expected.empty()) << where;
      if (!expected.empty()) {
        EXPECT_EQ(cursor.CurrentRecordID, expected.front()) << where;
        EXPECT_TRUE(c.holds({table_.N(buffer_), buffer_[table_.FieldManager->FieldDefs->GetItem(1)->MemoryOffset] - '0'}))
            << where << ": the located record is read";
      } else {
        EXPECT_EQ(cursor.CurrentRecordID, ids_.back()) << where << ": not found keeps the position";
      }
      cursor.FilterCondition = &e;
      for (bool forward : {true, false})
        EXPECT_EQ(BitmapWalk(table_, cursor, forward), expected) << where << (forward ? " walk" : " walk back");
      cursor.FilterCondition = nullptr;
    }
  }
  EXPECT_EQ(NativeErrorOf([&] {
              SearchCursor cursor(&session_, buffer_);
              table_.LocateRecord(cursor, nullptr);
            }),
            10272);
}

}  // namespace

namespace {

// NULL keys sort first in an index. Conditions over columns holding NULLs, prefix equalities on
// a two-column index whose second column is NULL in places, and IS NULL tests give, from the
// edge and from each record, both ways and through the bitmap, exactly the records on which the
// condition itself evaluates true.
// Left to the rule that an index never changes a result: "N < 2" (a strict comparison whose index
// scan starts at the NULL keys) still returns the NULL rows through an index on N.
TEST(TableSearchNulls, NullKeysAndPrefixEqualities) {
  storagetest::DiskTestTable table;
  storagetest::TestSession session;
  session.SessionID = storagetest::DiskTestTable::kSession;
  const int32_t byN = table.AddIndex({"N"}, {"ASC"}, {"CASE"}, false);
  const int32_t byNS = table.AddIndex({"N", "S"}, {"ASC", "DESC"}, {"CASE", "CASE"}, false);
  struct Stored {
    std::optional<int32_t> n;
    std::string s;  // empty: NULL
  };
  const Stored rows[] = {{1, "b"}, {std::nullopt, "a"}, {2, ""}, {1, ""}, {std::nullopt, ""}, {0, "c"}, {2, "a"}, {1, "a"}};
  std::vector<TKMRRecordID> ids;
  for (const Stored& r : rows) ids.push_back(table.Insert(table.Row(r.n.value_or(0), r.s, !r.n)));
  table.AdvanceGeneration();
  auto buffer = table.Buffer();
  const struct {
    const char* text;
    int32_t order;
    size_t count;  // records passing
  } cases[] = {
      {"N IS NULL", byN, 2},         {"N IS NOT NULL AND N <= 1", byN, 4}, {"N >= 1", byN, 5},
      {"N <> 1", byNS, 3},           {"N = 1", byNS, 3},
      {"N = 1 AND S > 'a'", byNS, 1}, {"N = 2 AND S IS NULL", byNS, 1},     {"S < 'b'", byNS, 6},
  };
  for (const auto& c : cases) {
    for (int32_t order : {-1, c.order}) {
      const std::string where = std::string(c.text) + " order " + std::to_string(order);
      SearchCursor cursor(&session, buffer);
      cursor.UseFieldsOf(table, order);
      TKMRExpression e;
      e.ParseFilter(&cursor, c.text, false, false);
      std::vector<TKMRRecordID> all = order == -1 ? ids : table.Order(order);
      if (order == -1)
        std::sort(all.begin(), all.end(), [&](const TKMRRecordID& a, const TKMRRecordID& b) {
          return table.RecordManager->CompareRecordIDs(a, b) < 0;
        });
      std::vector<TKMRRecordID> expected;
      auto record = table.Buffer();
      for (const TKMRRecordID& id : all) {
        TKMRGetRecordInfo info;
        info.RecordID = id;
        info.RecordBuffer = record.data();
        table.RecordManager->GetRecord(session.SessionID, info);
        e.SetRecordBuffer(record.data(), false);
        if (e.GetBoolean()) expected.push_back(id);
      }
      EXPECT_EQ(expected.size(), c.count) << where;
      for (bool forward : {true, false})
        EXPECT_EQ(Steps(table, cursor, nullptr, &e, forward), expected) << where << (forward ? "" : " backward");
      cursor.FilterCondition = &e;
      for (bool forward : {true, false})
        EXPECT_EQ(BitmapWalk(table, cursor, forward), expected) << where << (forward ? " walk" : " walk back");
      cursor.FilterCondition = nullptr;
    }
  }
  // A key search for a NULL leading key finds the NULL keys, first of the index.
  SearchCursor cursor(&session, buffer);
  cursor.IndexID = byN;
  auto nullKey = table.Row(0, "", true);
  cursor.KeySearchBuffer = nullKey.data();
  cursor.KeySearchFieldCount = 1;
  ASSERT_TRUE(table.GotoKey(cursor, scanEqual));
  EXPECT_EQ(cursor.CurrentRecordID, table.Order(byN).front());
  EXPECT_TRUE(cursor.CurrentRecordID == ids[1] || cursor.CurrentRecordID == ids[4]);
}

// Runs of equal leading keys many leaves long, under nodes of more than one level: a key search of
// each operator on the leading column (and on both) finds the first record of the index's order
// that passes, from either side of each run and past both ends.
TEST(TableKeySearch, KeysOfRunsThatSpanLeavesFindTheFirstPassingRecord) {
  storagetest::DiskTestTable table;
  storagetest::TestSession session;
  session.SessionID = storagetest::DiskTestTable::kSession;
  const int32_t byNS = table.AddIndex({"N", "S"}, {"ASC", "ASC"}, {"CASE", "CASE"}, false);
  std::mt19937 rng(3535);
  for (int32_t i = 0; i < 3000; ++i) {
    const auto n = static_cast<int32_t>(rng() % 4) * 2;  // runs of 0, 2, 4 and 6
    table.Insert(table.Row(n, std::string(1, static_cast<char>('a' + rng() % 20))));
  }
  table.AdvanceGeneration();
  const std::vector<TKMRRecordID> order = table.Order(byNS);
  auto buffer = table.Buffer();
  auto record = table.Buffer();
  auto keyOf = [&](const TKMRRecordID& id) {
    TKMRGetRecordInfo info;
    info.RecordID = id;
    info.RecordBuffer = record.data();
    table.RecordManager->GetRecord(session.SessionID, info);
    const auto* s = reinterpret_cast<const char*>(record.data() + table.FieldManager->FieldDefs->GetItem(1)->MemoryOffset);
    return Key{table.N(record), s[0] - 'a'};
  };
  std::vector<Key> keys;
  for (const TKMRRecordID& id : order) keys.push_back(keyOf(id));
  for (int32_t n = -1; n <= 7; ++n) {
    for (int32_t columns : {1, 2}) {
      const Key key{n, 9};
      for (TKMRScanOperator op : {scanEqual, scanLess, scanGreater, scanLessOrEqual, scanGreaterOrEqual}) {
        const std::string where = "N " + std::to_string(n) + " columns " + std::to_string(columns) + " op " +
                                  std::to_string(static_cast<int32_t>(op));
        size_t first = 0;
        while (first < keys.size() && !Passes(op, ComparePrefix(keys[first], key, columns))) ++first;
        SearchCursor cursor(&session, buffer);
        cursor.IndexID = byNS;
        auto row = table.Row(n, std::string(1, static_cast<char>('a' + key[1])));
        cursor.KeySearchBuffer = row.data();
        cursor.KeySearchFieldCount = columns;
        cursor.CurrentRecordID = {-1, 0};
        ASSERT_FALSE(cursor.IsFiltered());
        EXPECT_EQ(table.GotoKey(cursor, op), first < keys.size()) << where;
        const TKMRRecordID none{-1, 0};
        EXPECT_EQ(cursor.CurrentRecordID, first < keys.size() ? order[first] : none) << where;
      }
    }
  }
}

// A walk of key searches up an index, each from the key of the record the one before found (the
// next run of equal leading keys, or the same run again), answers as a lone key search does: in
// a leaf of a few entries and across runs many leaves long, on ascending, descending and
// case-blind keys with NULLs, also after a record lands next to the one found last.
TEST(TableKeySearch, WalksUpAnIndexFindWhatALoneSearchFinds) {
  struct Layout {
    const char* name;
    std::vector<std::string> dirs, cases;
  };
  const std::vector<Layout> layouts = {{"asc", {"ASC", "ASC"}, {"CASE", "CASE"}},
                                       {"desc", {"DESC", "ASC"}, {"CASE", "CASE"}},
                                       {"nocase", {"ASC", "DESC"}, {"NO_CASE", "NO_CASE"}}};
  for (const Layout& layout : layouts) {
    for (int32_t rows : {40, 3000}) {
      storagetest::DiskTestTable table;
      storagetest::TestSession session;
      session.SessionID = storagetest::DiskTestTable::kSession;
      const int32_t index = table.AddIndex({"N", "S"}, layout.dirs, layout.cases, false);
      std::mt19937 rng(4242);
      auto randomRow = [&] {
        const auto n = static_cast<int32_t>(rng() % 5);
        const char c = static_cast<char>((rng() % 2 ? 'a' : 'A') + rng() % 3);
        return table.Row(n, rng() % 9 == 0 ? std::string() : std::string(1, c), n == 4);
      };
      for (int32_t i = 0; i < rows; ++i) table.Insert(randomRow());
      auto record = table.Buffer();
      auto read = [&](const TKMRRecordID& id) {
        TKMRGetRecordInfo info;
        info.RecordID = id;
        info.RecordBuffer = record.data();
        table.RecordManager->GetRecord(session.SessionID, info);
        return record;
      };
      for (int32_t columns : {1, 2}) {
        auto buffer = table.Buffer();
        SearchCursor walker(&session, buffer);
        walker.IndexID = index;
        TKMRIndexRunSeek seek;
        auto key = table.Row(0, "", true);  // NULL N: the walk starts before every key
        TKMRScanOperator op = scanGreaterOrEqual;
        for (int32_t step = 0; step < 400; ++step) {
          const std::string where = std::string(layout.name) + " rows " + std::to_string(rows) + " columns " +
                                    std::to_string(columns) + " step " + std::to_string(step);
          SearchCursor lone(&session, buffer);
          lone.IndexID = index;
          lone.KeySearchBuffer = key.data();
          lone.KeySearchFieldCount = columns;
          const bool expected = table.GotoKey(lone, op);
          walker.KeySearchBuffer = key.data();
          walker.KeySearchFieldCount = columns;
          ASSERT_EQ(table.SeekFrom(walker, op, seek), expected) << where;
          if (!expected) break;
          ASSERT_EQ(walker.CurrentRecordID, lone.CurrentRecordID) << where;
          key = read(walker.CurrentRecordID);
          // Mostly on to the next run; now and then the same run again (its first record lies
          // before the one found), or a record added with the key just found.
          op = step % 5 == 3 ? scanGreaterOrEqual : scanGreater;
          if (step % 7 == 5) table.Insert(key);
        }
      }
    }
  }
}

}  // namespace
