// Record indexes through the index manager over a table of disk records: index order against a
// model (equal keys by record id, NULLs first, descending and case-insensitive columns), record
// numbers both ways, unique checks with NULLs, moves after the current record was deleted,
// condition scans and estimates, distinct filtering, temporary indexes and their staleness, and
// renamed columns.
#include "engine/storage/btree/KMRBTreeRecordIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/table/KMRDiskRecordManager.h"
#include "engine/storage/table/KMRIndexManager.h"
#include "engine/storage/table/KMRRecordBitmap.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/values/cursor/KMRIndexPositionCache.h"
#include "engine/values/cursor/KMRKeyPath.h"
#include "engine/values/cursor/KMRScanCondition.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "tests/engine/storage/support/DiskTestTable.h"

using storagetest::MemoryPageManager;
using storagetest::NativeErrorOf;

namespace {

constexpr int32_t kSession = storagetest::DiskTestTable::kSession;

using TestTable = storagetest::DiskTestTable;

bool IDLess(const TKMRRecordID& a, const TKMRRecordID& b) {
  const int32_t pa = a.PageNo, pb = b.PageNo;
  const uint16_t sa = a.SlotNo, sb = b.SlotNo;
  return std::make_pair(pa, sa) < std::make_pair(pb, sb);
}

TEST(RecordIndex, OrdersAgainstAModel) {
  TestTable t;
  const int32_t byN = t.AddIndex({"N"}, {"ASC"}, {"CASE"}, false);
  const int32_t bySDesc = t.AddIndex({"S", "N"}, {"DESC", "ASC"}, {"NO_CASE", "CASE"}, false);
  std::mt19937 rng(7);
  struct Row {
    int32_t n;
    bool nNull;
    std::string s;
  };
  std::map<std::tuple<int32_t, uint16_t>, Row> model;
  const char* words[] = {"", "abc", "ABD", "b", "Abc", "zz"};
  for (int32_t i = 0; i < 400; ++i) {
    Row r{static_cast<int32_t>(rng() % 20) - 5, rng() % 10 == 0, words[rng() % 6]};
    const TKMRRecordID id = t.Insert(t.Row(r.n, r.s, r.nNull));
    const int32_t page = id.PageNo;
    const uint16_t slot = id.SlotNo;
    model[{page, slot}] = r;
    if (i % 3 == 2) {
      auto it = std::next(model.begin(), static_cast<long>(rng() % model.size()));
      t.Delete({std::get<0>(it->first), std::get<1>(it->first)});
      model.erase(it);
    }
  }
  // Expected orders: NULL first, equal keys by record id.
  std::vector<std::pair<TKMRRecordID, Row>> rows;
  for (const auto& [k, r] : model) rows.push_back({{std::get<0>(k), std::get<1>(k)}, r});
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  auto expectN = rows;
  std::stable_sort(expectN.begin(), expectN.end(), [](const auto& a, const auto& b) {
    const auto ka = std::make_tuple(!a.second.nNull, a.second.nNull ? 0 : a.second.n);
    const auto kb = std::make_tuple(!b.second.nNull, b.second.nNull ? 0 : b.second.n);
    return ka < kb;
  });
  auto expectS = rows;
  std::stable_sort(expectS.begin(), expectS.end(), [&](const auto& a, const auto& b) {
    // S descending (NULL, the empty text, last), case folded; then N ascending (NULL first).
    const bool an = a.second.s.empty(), bn = b.second.s.empty();
    if (an != bn) return !an;
    if (!an && upper(a.second.s) != upper(b.second.s)) return upper(a.second.s) > upper(b.second.s);
    const auto ka = std::make_tuple(!a.second.nNull, a.second.nNull ? 0 : a.second.n);
    const auto kb = std::make_tuple(!b.second.nNull, b.second.nNull ? 0 : b.second.n);
    return ka < kb;
  });
  for (const auto& [index, expected] : {std::pair{byN, expectN}, std::pair{bySDesc, expectS}}) {
    std::vector<TKMRRecordID> ids;
    for (const auto& e : expected) ids.push_back(e.first);
    EXPECT_EQ(t.Order(index), ids);
    EXPECT_EQ(t.Order(index, false), ids);
    // Record numbers both ways.
    TKMRIndex* ix = t.IndexManager->GetIndex(index);
    for (size_t i = 0; i < ids.size(); i += 7) {
      const auto& r = expected[i].second;
      const auto row = t.Row(r.n, r.s, r.nNull);
      EXPECT_EQ(ix->GetRecNo(kSession, ids[i], row.data()), static_cast<int64_t>(i) + 1);
      TKMRRecordID id;
      ix->GetRecordByRecNo(kSession, id, static_cast<int64_t>(i) + 1);
      EXPECT_EQ(id, ids[i]);
    }
    TKMRRecordID id;
    EXPECT_EQ(NativeErrorOf([&] { ix->GetRecordByRecNo(kSession, id, static_cast<int64_t>(ids.size()) + 1); }), 20075);
  }
  // Equal keys lie in record id order.
  const auto orderN = t.Order(byN);
  for (size_t i = 1; i < expectN.size(); ++i)
    if (expectN[i].second.n == expectN[i - 1].second.n && expectN[i].second.nNull == expectN[i - 1].second.nNull) {
      EXPECT_TRUE(IDLess(orderN[i - 1], orderN[i]));
    }
  static_cast<TKMRBTreeRecordIndex*>(t.IndexManager->GetIndex(byN))->Tree().CheckIntegrity(kSession);
}

// Keys arriving in a few interleaved runs (each new entry after the last one of its key, NULL a
// run of its own), in ascending order, and in no order, on small pages with deletes between that
// reuse record ids: inserts that go to a remembered leaf end where a descent puts them.
TEST(RecordIndex, InterleavedRunsAndAscendingKeysKeepTheOrder) {
  TestTable t;
  const int32_t byRun = t.AddIndex({"N"}, {"ASC"}, {"CASE"}, false);
  const int32_t byRunDesc = t.AddIndex({"N"}, {"DESC"}, {"CASE"}, false);
  const int32_t byText = t.AddIndex({"S", "N"}, {"ASC", "ASC"}, {"NO_CASE", "CASE"}, false);
  struct Row {
    int32_t n;
    bool nNull;
    std::string s;
  };
  std::map<std::tuple<int32_t, uint16_t>, Row> model;  // by record id
  std::mt19937 rng(11);
  for (int32_t i = 0; i < 3000; ++i) {
    const bool ascending = i >= 2000;  // the last rows bring keys in ascending order
    const Row r{ascending ? i : i % 5, !ascending && i % 5 == 4, (rng() % 2 ? "x" : "X") + std::to_string(rng() % 97)};
    const TKMRRecordID id = t.Insert(t.Row(r.n, r.s, r.nNull));
    model[{id.PageNo, id.SlotNo}] = r;
    if (i % 400 == 399) {
      for (int d = 0; d < 20; ++d) {
        auto it = std::next(model.begin(), static_cast<long>(rng() % model.size()));
        t.Delete({std::get<0>(it->first), std::get<1>(it->first)});
        model.erase(it);
      }
    }
  }
  std::vector<std::pair<TKMRRecordID, Row>> rows;
  for (const auto& [k, r] : model) rows.push_back({{std::get<0>(k), std::get<1>(k)}, r});
  auto n = [](const Row& r) { return std::make_tuple(!r.nNull, r.nNull ? 0 : r.n); };
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  auto sorted = [&](auto less) {
    auto out = rows;
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return less(a.second, b.second); });
    std::vector<TKMRRecordID> ids;
    for (const auto& e : out) ids.push_back(e.first);
    return ids;
  };
  EXPECT_EQ(t.Order(byRun), sorted([&](const Row& a, const Row& b) { return n(a) < n(b); }));
  EXPECT_EQ(t.Order(byRunDesc), sorted([&](const Row& a, const Row& b) { return n(b) < n(a); }));
  EXPECT_EQ(t.Order(byText), sorted([&](const Row& a, const Row& b) {
    return std::make_tuple(upper(a.s), n(a)) < std::make_tuple(upper(b.s), n(b));
  }));
  for (int32_t index : {byRun, byRunDesc, byText})
    static_cast<TKMRBTreeRecordIndex*>(t.IndexManager->GetIndex(index))->Tree().CheckIntegrity(kSession);
}

// Inserts take the pages their previous inserts changed again by address (the record page, its
// index leaf, the hinted index leaves) until a page leaves the session's list. Commits between
// runs of inserts, into a cache of a few pages that lets most written pages go, must send every
// later insert back to the pages as they are now: the rows all stay in the table and in each
// index's order.
TEST(RecordIndex, CommitsBetweenRunsOfInsertsKeepEveryRow) {
  TestTable t;
  t.pm.CacheCapacity = 4;
  const int32_t byRun = t.AddIndex({"N"}, {"ASC"}, {"CASE"}, false);
  const int32_t ascending = t.AddIndex({"S", "N"}, {"ASC", "ASC"}, {"CASE", "CASE"}, false);
  t.pm.Commit(kSession);
  std::vector<std::pair<int32_t, TKMRRecordID>> rows;  // (N, id)
  for (int32_t i = 0; i < 1500; ++i) {
    // Runs of one key each, a key after every earlier one in the second index.
    const int32_t n = i / 7 % 5;
    char s[8];
    std::snprintf(s, sizeof s, "%07d", i);
    rows.push_back({n, t.Insert(t.Row(n, s))});
    if (i % 23 == 22) t.pm.Commit(kSession);
    if (i % 97 == 96) {
      // A session's rollback after a commit: nothing of its own is left to undo.
      t.pm.Commit(kSession);
      t.pm.Rollback(kSession);
    }
  }
  t.pm.Commit(kSession);
  std::vector<TKMRRecordID> inserted;
  for (const auto& row : rows) inserted.push_back(row.second);
  EXPECT_EQ(t.Order(ascending), inserted);
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : IDLess(a.second, b.second);
  });
  std::vector<TKMRRecordID> byN;
  for (const auto& row : rows) byN.push_back(row.second);
  EXPECT_EQ(t.Order(byRun), byN);
  EXPECT_EQ(t.Records->RecordCount, 1500);
  t.Records->CheckRecordCount(kSession);
  for (int32_t index : {byRun, ascending})
    static_cast<TKMRBTreeRecordIndex*>(t.IndexManager->GetIndex(index))->Tree().CheckIntegrity(kSession);
}

TEST(RecordIndex, EdgesOfAnEmptyAndAFilledIndex) {
  TestTable t;
  const int32_t ix = t.AddIndex({"N"}, {"ASC"}, {"CASE"}, false);
  auto b = t.Buffer();
  TKMRGetRecordInfo info;
  info.IndexID = ix;
  info.GetRecordMode = grmNext;
  info.BeforeFirst = true;
  info.RecordBuffer = b.data();
  t.IndexManager->GetIndex(ix)->GetRecord(kSession, info, nullptr, 0);
  EXPECT_EQ(info.Result, grError);
  info.GetRecordMode = grmCurrent;
  EXPECT_EQ(NativeErrorOf([&] { t.IndexManager->GetIndex(ix)->GetRecord(kSession, info, nullptr, 0); }), 20053);
  TKMRRecordID id;
  EXPECT_EQ(NativeErrorOf([&] { t.IndexManager->GetIndex(ix)->GetRecordByRecNo(kSession, id, 1); }), 20074);
  t.Insert(t.Row(1, "a"));
  const TKMRRecordID last = t.Insert(t.Row(2, "b"));
  info = {};
  info.IndexID = ix;
  info.GetRecordMode = grmNext;
  info.RecordID = last;
  auto lastRow = t.Row(2, "b");
  info.RecordBuffer = lastRow.data();
  t.IndexManager->GetIndex(ix)->GetRecord(kSession, info, nullptr, 0);
  EXPECT_EQ(info.Result, grEOF);
  EXPECT_TRUE(info.AfterLast);
  info.GetRecordMode = grmPrior;
  t.IndexManager->GetIndex(ix)->GetRecord(kSession, info, nullptr, 0);
  EXPECT_EQ(info.Result, grOK);
  EXPECT_EQ(info.RecordID, last);
  EXPECT_EQ(t.N(lastRow), 2);
  EXPECT_EQ(NativeErrorOf([&] { (void)t.IndexManager->GetIndex(12345); }), 20018);
}

// A walk to either end, with and without a position cache: the cache's steps read the records a
// search from each one reads, and the step that meets the end leaves the record the walk stood on
// in the buffer either way.
TEST(RecordIndex, WalksWithAPositionCacheEndOnTheLastRecordRead) {
  TestTable t;
  const int32_t ix = t.AddIndex({"N"}, {"ASC"}, {"CASE"}, false);
  for (int32_t n : {2, 3, 1}) t.Insert(t.Row(n, "s"));
  for (const bool forward : {true, false}) {
    for (const bool cached : {false, true}) {
      SCOPED_TRACE(std::string(forward ? "forward" : "backward") + (cached ? " cached" : ""));
      TKMRIndexPositionCache cache;
      auto b = t.Buffer();
      TKMRGetRecordInfo info;
      info.IndexID = ix;
      info.GetRecordMode = forward ? grmNext : grmPrior;
      info.BeforeFirst = forward;
      info.AfterLast = !forward;
      info.RecordBuffer = b.data();
      std::vector<int32_t> read;
      for (;;) {
        std::fill(b.begin(), b.end(), uint8_t{0});
        t.IndexManager->GetRecordInIndexOrder(kSession, info, cached ? &cache : nullptr,
                                              static_cast<int64_t>(t.Generation));
        if (info.Result != grOK) break;
        read.push_back(t.N(b));
      }
      EXPECT_EQ(info.Result, forward ? grEOF : grBOF);
      EXPECT_EQ(read, forward ? std::vector<int32_t>({1, 2, 3}) : std::vector<int32_t>({3, 2, 1}));
      EXPECT_EQ(t.N(b), forward ? 3 : 1);
    }
  }
}

// Two NULL keys are equal for a unique index; an update keeping its key passes.
TEST(RecordIndex, UniqueChecks) {
  TestTable t;
  const int32_t u = t.AddIndex({"N"}, {"ASC"}, {"CASE"}, true);
  const int32_t plain = t.AddIndex({"S"}, {"ASC"}, {"CASE"}, false);
  TKMRIndex* unique = t.IndexManager->GetIndex(u);
  EXPECT_TRUE(unique->CheckUniqueKey(kSession, t.Row(1, "x").data()));
  t.Insert(t.Row(1, "x"));
  t.Insert(t.Row(0, "x", true));
  struct Case {
    std::vector<uint8_t> row;
    bool unique;
  };
  const Case cases[] = {{t.Row(1, "y"), false}, {t.Row(0, "y", true), false}, {t.Row(2, "x"), true}};
  for (const Case& c : cases) {
    EXPECT_EQ(unique->CheckUniqueKey(kSession, c.row.data()), c.unique);
    EXPECT_TRUE(t.IndexManager->GetIndex(plain)->CheckUniqueKey(kSession, c.row.data()));
  }
  EXPECT_TRUE(unique->CheckUniqueKeyOnUpdate(kSession, t.Row(1, "x").data(), t.Row(1, "changed").data()));
  EXPECT_FALSE(unique->CheckUniqueKeyOnUpdate(kSession, t.Row(2, "x").data(), t.Row(1, "x").data()));
}

// After the current record is deleted, moving on from its key and record id reaches the next
// (prior) record of an equal key, not the first record of the next key.
TEST(RecordIndex, MovesFromADeletedRecordKeepEqualKeys) {
  TestTable t;
  const int32_t ix = t.AddIndex({"N"}, {"ASC"}, {"CASE"}, false);
  std::vector<TKMRRecordID> ids;
  for (int32_t i = 0; i < 5; ++i) ids.push_back(t.Insert(t.Row(7, "s")));
  t.Insert(t.Row(3, "s"));
  t.Insert(t.Row(9, "s"));
  const auto order = t.Order(ix);
  const TKMRRecordID middle = order[3];  // the third of the five 7s
  t.Delete(middle);
  for (TKMRGetRecordMode mode : {grmNext, grmPrior}) {
    auto b = t.Row(7, "s");
    TKMRGetRecordInfo info;
    info.IndexID = ix;
    info.GetRecordMode = mode;
    info.RecordID = middle;
    info.RecordBuffer = b.data();
    t.IndexManager->GetRecordInIndexOrder(kSession, info, nullptr, 0);
    ASSERT_EQ(info.Result, grOK);
    EXPECT_EQ(info.RecordID, mode == grmNext ? order[4] : order[2]) << int(mode);
  }
}

TEST(RecordIndex, ConditionScansAndEstimates) {
  TestTable t;
  const int32_t ix = t.AddIndex({"N"}, {"ASC"}, {"CASE"}, false);
  for (int32_t n = 0; n < 60; ++n) t.Insert(t.Row(n % 12, "s"));
  TKMRIndex* index = t.IndexManager->GetIndex(ix);
  auto condition = [&](TKMRScanOperator op, int32_t n) {
    auto c = std::make_unique<TKMRScanSearchCondition>();
    c->Operator = op;
    c->KeyColumnCount = 1;
    auto row = t.Row(n, "");
    c->KeyBufferSize = static_cast<int32_t>(row.size());
    c->KeyBuffer = new uint8_t[row.size()];
    std::memcpy(c->KeyBuffer, row.data(), row.size());
    c->KeyBorrowed = true;
    return c;
  };
  std::vector<std::unique_ptr<uint8_t[]>> keep;
  auto ge5 = condition(scanGreaterOrEqual, 5);
  auto lt9 = condition(scanLess, 9);
  keep.emplace_back(static_cast<uint8_t*>(ge5->KeyBuffer));
  keep.emplace_back(static_cast<uint8_t*>(lt9->KeyBuffer));
  for (bool forward : {true, false}) {
    TKMRIndexScanState state;
    auto b = t.Buffer();
    TKMRRecordID id;
    std::vector<int32_t> keys;
    bool ok = index->FindRecordByCondition(kSession, true, forward, forward ? ge5.get() : lt9.get(),
                                           forward ? lt9.get() : ge5.get(), b.data(), id, &state);
    while (ok) {
      TKMRGetRecordInfo info;
      info.RecordID = id;
      info.RecordBuffer = b.data();
      t.Records->GetRecord(kSession, info);
      keys.push_back(t.N(b));
      ok = index->FindRecordByCondition(kSession, false, forward, nullptr, nullptr, b.data(), id, &state);
    }
    std::vector<int32_t> expected;
    for (int32_t n = 5; n <= 8; ++n) expected.insert(expected.end(), 5, n);
    if (!forward) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected) << forward;
    EXPECT_EQ(NativeErrorOf([&] {
                index->FindRecordByCondition(kSession, true, forward, ge5.get(), nullptr, b.data(), id, &state);
              }),
              20078);
  }
  const int64_t estimate = index->EstimateRangeCount(kSession, ge5.get(), lt9.get(), 60);
  EXPECT_GT(estimate, 5);
  EXPECT_LE(estimate, 60);
  auto ge50 = condition(scanGreaterOrEqual, 50);
  keep.emplace_back(static_cast<uint8_t*>(ge50->KeyBuffer));
  EXPECT_EQ(index->EstimateRangeCount(kSession, ge50.get(), lt9.get(), 60), 0);
  EXPECT_EQ(index->GetConditionDirection(*ge5), -1);
  EXPECT_EQ(index->GetConditionDirection(*lt9), 1);
}

// The whole index read as the level above its leaves lists them gives the order a walk gives, on
// trees of one, two and three levels.
TEST(RecordIndex, ReadInOrderGivesTheWalksOrder) {
  std::vector<int32_t> depths;
  for (const int32_t rows : {0, 30, 600, 4000}) {
    SCOPED_TRACE("rows " + std::to_string(rows));
    TestTable t;
    const int32_t ix = t.AddIndex({"N", "S"}, {"ASC", "ASC"}, {"CASE", "CASE"}, false);
    for (int32_t i = 0; i < rows; ++i) t.Insert(t.Row(i % 7, "s" + std::to_string(i * 7919 % 4001)));
    auto* index = static_cast<TKMRBTreeRecordIndex*>(t.IndexManager->GetIndex(ix));
    std::vector<TKMRRecordID> walk;
    TKMRKeyPath p;
    if (index->Tree().FindFirst(kSession, p)) {
      depths.push_back(p.LevelCount);
      do {
        TKMRRecordID id{};
        index->GetRecordIDAtPath(kSession, p, id);
        walk.push_back(id);
      } while (index->Tree().MoveNext(kSession, p, 20069, 20070));
    }
    ASSERT_EQ(walk.size(), static_cast<size_t>(rows));
    std::vector<TKMRRecordID> read;
    index->ReadRecordIDsInOrder(kSession, read);
    EXPECT_EQ(read, walk);
  }
  EXPECT_EQ(depths, (std::vector<int32_t>{1, 2, 3}));
}

// Searches on the leading column of a two-column key whose runs of equal values fill several
// pages: each search lands on the first (or, backwards, the last) entry of the index in its order
// that meets the condition, and the scan from there gives every such entry, as a walk finds them
// (the scan's end, placed when it first steps on, stops it after the last such entry, whichever
// way the bound faces); the forward collection of a condition's record ids gives the same.
TEST(RecordIndex, PartialKeySearchesOverLongRunsLandWhereAWalkDoes) {
  TestTable t;
  const int32_t ix = t.AddIndex({"N", "S"}, {"ASC", "ASC"}, {"CASE", "CASE"}, false);
  std::map<std::pair<int32_t, uint16_t>, int32_t> nOf;
  for (int32_t i = 0; i < 1200; ++i) {
    const TKMRRecordID id = t.Insert(t.Row(i % 6, "s" + std::to_string(i * 7919 % 1200)));
    nOf[{id.PageNo, id.SlotNo}] = i % 6;
  }
  auto* index = static_cast<TKMRBTreeRecordIndex*>(t.IndexManager->GetIndex(ix));
  std::vector<std::pair<TKMRRecordID, int32_t>> walk;  // the index's order
  TKMRKeyPath p;
  ASSERT_TRUE(index->Tree().FindFirst(kSession, p));
  do {
    TKMRRecordID id{};
    index->GetRecordIDAtPath(kSession, p, id);
    walk.push_back({id, nOf.at({id.PageNo, id.SlotNo})});
  } while (index->Tree().MoveNext(kSession, p, 20069, 20070));
  ASSERT_EQ(walk.size(), 1200u);
  const auto holds = [](TKMRScanOperator op, int32_t a, int32_t b) {
    switch (op) {
      case scanEqual: return a == b;
      case scanLess: return a < b;
      case scanGreater: return a > b;
      case scanLessOrEqual: return a <= b;
      default: return a >= b;
    }
  };
  for (const bool forward : {true, false})
    for (const TKMRScanOperator op : {scanEqual, scanLess, scanGreater, scanLessOrEqual, scanGreaterOrEqual})
      for (int32_t n = -1; n <= 6; ++n) {
        SCOPED_TRACE(std::to_string(forward) + " " + std::to_string(op) + " " + std::to_string(n));
        TKMRScanSearchCondition c;
        c.Operator = op;
        c.KeyColumnCount = 1;
        std::vector<uint8_t> key = t.Row(n, "");
        c.KeyBufferSize = static_cast<int32_t>(key.size());
        c.KeyBuffer = key.data();
        c.KeyBorrowed = true;
        std::vector<TKMRRecordID> expected, found;
        for (const auto& [id, value] : walk)
          if (holds(op, value, n)) expected.push_back(id);
        if (!forward) std::reverse(expected.begin(), expected.end());
        TKMRIndexScanState state;
        auto b = t.Buffer();
        TKMRRecordID id;
        bool ok = index->FindRecordByCondition(kSession, true, forward, &c, nullptr, b.data(), id, &state);
        while (ok) {
          found.push_back(id);
          ok = index->FindRecordByCondition(kSession, false, forward, nullptr, nullptr, b.data(), id, &state);
        }
        ASSERT_EQ(found.size(), expected.size());
        EXPECT_TRUE(found == expected);
        if (!forward) continue;
        std::vector<TKMRRecordID> collected;
        index->ScanRecordIDs(kSession, &c, nullptr, [&](const TKMRRecordID& r) { collected.push_back(r); });
        EXPECT_TRUE(collected == expected);
      }
}

// Equality searches by the whole key over runs of every length: single entries (some of them the
// last entry of their leaf, whose run may go on in the next one), pairs, and a run over several
// leaves. The collection of a condition's record ids gives every entry of the key's run, as a walk
// finds them, and none for a key no entry holds.
TEST(RecordIndex, WholeKeyEqualitiesCollectTheirRunsOfAnyLength) {
  TestTable t;
  const int32_t ix = t.AddIndex({"N"}, {"ASC"}, {"CASE"}, false);
  // Values 0 to 599 once each, the even ones below 100 twice, 700 three hundred times; 650 none.
  std::vector<int32_t> values;
  for (int32_t n = 0; n < 600; ++n) values.push_back(n);
  for (int32_t n = 0; n < 100; n += 2) values.push_back(n);
  values.insert(values.end(), 300, 700);
  std::mt19937 rng(11);
  std::shuffle(values.begin(), values.end(), rng);
  std::map<std::pair<int32_t, uint16_t>, int32_t> nOf;
  for (int32_t n : values) {
    const TKMRRecordID id = t.Insert(t.Row(n, "s"));
    nOf[{id.PageNo, id.SlotNo}] = n;
  }
  auto* index = static_cast<TKMRBTreeRecordIndex*>(t.IndexManager->GetIndex(ix));
  std::map<int32_t, std::vector<TKMRRecordID>> runs;  // each key's entries in the index's order
  TKMRKeyPath p;
  ASSERT_TRUE(index->Tree().FindFirst(kSession, p));
  int32_t leaves = 0, lastLeaf = -1;
  do {
    TKMRRecordID id{};
    index->GetRecordIDAtPath(kSession, p, id);
    runs[nOf.at({id.PageNo, id.SlotNo})].push_back(id);
    const int32_t leaf = p.Levels[static_cast<size_t>(p.LevelCount - 1)].PageNo;
    leaves += leaf != lastLeaf ? 1 : 0;
    lastLeaf = leaf;
  } while (index->Tree().MoveNext(kSession, p, 20069, 20070));
  ASSERT_GT(leaves, 3);
  const auto collect = [&](int32_t n) {
    TKMRScanSearchCondition c;
    c.Operator = scanEqual;
    c.KeyColumnCount = 1;
    std::vector<uint8_t> key = t.Row(n, "");
    c.KeyBufferSize = static_cast<int32_t>(key.size());
    c.KeyBuffer = key.data();
    c.KeyBorrowed = true;
    std::vector<TKMRRecordID> collected;
    index->ScanRecordIDs(kSession, &c, nullptr, [&](const TKMRRecordID& r) { collected.push_back(r); });
    return collected;
  };
  // Keys of no entry, pairs, singles, the long run, and every other single (the ones at the end
  // of a leaf among them).
  std::vector<int32_t> keys = {-1, 0, 2, 98, 99, 100, 599, 650, 700, 701};
  for (int32_t n = 101; n < 600; n += 2) keys.push_back(n);
  for (int32_t n : keys) EXPECT_TRUE(collect(n) == runs[n]) << n;
}

TEST(RecordIndex, DistinctKeysKeepTheFirstOfEachRun) {
  TestTable t;
  const int32_t ix = t.AddIndex({"N", "S"}, {"ASC", "ASC"}, {"CASE", "CASE"}, false);
  for (int32_t i = 0; i < 30; ++i) t.Insert(t.Row(i % 4, i % 2 ? "x" : "y"));
  auto* index = static_cast<TKMRBTreeRecordIndex*>(t.IndexManager->GetIndex(ix));
  TKMRRecordBitmap bitmap(&t);
  bitmap.Start(true);
  bitmap.SetSize(1 << 20);
  // Every entry of the index included.
  int32_t entries = 0;
  index->Tree().WalkLeaves(kSession, [&](const TKMRBTreePage& leaf) {
    entries += leaf.Count();
    return true;
  });
  TKMRKeyPath p;
  index->Tree().FindFirst(kSession, p);
  do bitmap.IncludeAtPath(ix, p);
  while (index->Tree().MoveNext(kSession, p, 20069, 20070));
  EXPECT_EQ(bitmap.GetCount(), entries);
  index->FilterDistinctKeys(kSession, &bitmap, 1);
  EXPECT_EQ(bitmap.GetCount(), 4);  // N in 0..3
  EXPECT_EQ(NativeErrorOf([&] { index->FilterDistinctKeys(kSession, nullptr, 1); }), 20076);
}

TEST(RecordIndex, TemporaryIndexesPerSessionAndStaleness) {
  TestTable t;
  for (int32_t i = 0; i < 10; ++i) t.Insert(t.Row(i, "s"));
  bool created = false;
  const std::vector<std::string> f{"N"}, d{"DESC"}, c{"CASE"};
  const int32_t first = t.IndexManager->FindOrCreateTemporaryIndex(kSession, f, d, c, *t.FieldManager->FieldDefs, created);
  EXPECT_TRUE(created);
  EXPECT_EQ(t.IndexManager->FindOrCreateTemporaryIndex(kSession, f, d, c, *t.FieldManager->FieldDefs, created), first);
  EXPECT_FALSE(created);
  const int32_t other = t.IndexManager->FindOrCreateTemporaryIndex(1, f, d, c, *t.FieldManager->FieldDefs, created);
  EXPECT_TRUE(created);
  EXPECT_NE(other, first);
  EXPECT_EQ(t.IndexManager->IndexDefs->GetItem(0)->Name.rfind("TEMPORARY_INDEX_", 0), 0u);
  // Pages of temporary indexes come from their own store.
  EXPECT_GT(t.temp.NextNumber, 0);
  // Changes through the manager keep it current; a change past it makes it stale once.
  t.Insert(t.Row(20, "s"));
  bool rebuilt = true;
  t.IndexManager->RebuildStaleTemporaryIndexes(kSession, rebuilt);
  EXPECT_FALSE(rebuilt);
  TKMRRecordID id;
  ASSERT_TRUE(t.Records->InsertRecord(kSession, t.Row(30, "s").data(), id));  // keys not inserted
  t.IndexManager->RebuildStaleTemporaryIndexes(kSession, rebuilt);
  EXPECT_TRUE(rebuilt);
  t.IndexManager->RebuildStaleTemporaryIndexes(kSession, rebuilt);
  EXPECT_FALSE(rebuilt);
  EXPECT_EQ(t.Order(first).size(), 12u);
}

TEST(RecordIndex, RenamedColumnsWhateverTheirCase) {
  TestTable t;
  const int32_t ix = t.AddIndex({"n"}, {"ASC"}, {"CASE"}, false);
  t.IndexManager->RenameIndexColumns("N", "NUMBER");
  EXPECT_EQ(t.IndexManager->IndexDefs->GetItem(0)->GetColumn(0)->FieldName, "NUMBER");
  (void)ix;
  // Non-ASCII names compare as field names do (Windows-1252 upper case).
  t.IndexManager->RenameIndexColumns("number", "\xF1o");
  EXPECT_EQ(t.IndexManager->IndexDefs->GetItem(0)->GetColumn(0)->FieldName, "\xF1o");
  t.IndexManager->RenameIndexColumns("\xD1O", "back");
  EXPECT_EQ(t.IndexManager->IndexDefs->GetItem(0)->GetColumn(0)->FieldName, "back");
}

}  // namespace

// A position number walks back to the record whose path gave it, with the pages a search for the
// record goes through; a walk that starts below the levels it shares with a nearby path agrees.
TEST(RecordIndex, PositionNumbersWalkToTheSearchedPaths) {
  TestTable t;
  const int32_t byS = t.AddIndex({"S", "N"}, {"ASC", "ASC"}, {"CASE", "CASE"}, false);
  std::vector<std::pair<TKMRRecordID, std::vector<uint8_t>>> rows;
  for (int32_t i = 0; i < 1500; ++i) {
    auto row = t.Row(i % 37, "key " + std::to_string(i * 7919 % 1500));
    rows.push_back({t.Insert(row), row});
  }
  TKMRIndex* ix = t.IndexManager->GetIndex(byS);
  const auto samePath = [](const TKMRKeyPath& a, const TKMRKeyPath& b) {
    if (a.LevelCount != b.LevelCount) return false;
    for (int32_t d = 0; d < a.LevelCount; ++d) {
      const TKMRKeyPathLevel &x = a.Levels[static_cast<size_t>(d)], &y = b.Levels[static_cast<size_t>(d)];
      if (x.PageNo != y.PageNo || x.EntryNo != y.EntryNo || x.EntryCount != y.EntryCount) return false;
    }
    return true;
  };
  TKMRKeyPath previous;
  for (const auto& [id, row] : rows) {
    TKMRKeyPath searched;
    ASSERT_TRUE(ix->FindRecordPath(kSession, id, row.data(), searched));
    ASSERT_GT(searched.LevelCount, 1);
    TKMRKeyPath numbered;
    t.PositionToKeyPath(byS, t.KeyPathToPosition(byS, searched), numbered);
    for (const TKMRKeyPath* near : std::vector<const TKMRKeyPath*>{nullptr, &searched, &previous}) {
      if (near && near->LevelCount == 0) continue;
      TKMRRecordID found{};
      TKMRKeyPath walked;
      ix->GetRecordIDAtPath(kSession, numbered, found, &walked, near);
      EXPECT_EQ(found, id);
      EXPECT_TRUE(samePath(walked, searched));
    }
    previous.Assign(searched);
  }
}
