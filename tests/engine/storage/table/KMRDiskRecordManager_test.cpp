// Disk records: the record page layout byte by byte, slots per page at the size limits, inserts,
// updates, deletes and moves in table order, record numbers both ways, the repair rebuild, and a
// seeded run against a std::map with commits and rollbacks.
#include "engine/storage/table/KMRDiskRecordManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/table/KMRFieldManager.h"
#include "engine/storage/table/KMRSmallRecordPage.h"
#include "engine/values/cursor/KMRRecordRun.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "tests/engine/storage/support/StorageTestSupport.h"
#include "tests/engine/storage/support/TestTable.h"
#include "tests/engine/storage/table/support/RecordManagerContract.h"

using storagetest::MemoryPageManager;
using storagetest::NativeErrorOf;

namespace {

constexpr int32_t kObjectID = 77;
constexpr int32_t kSession = 0;

// A table of two fields: an integer key and a byte field that brings the stored record to
// storedSize bytes (1 byte of NULL bitmap, 4, and the byte field's stored size, its size + 1).
class Table {
 public:
  // tableData (when given) is the table object whose generation the inserts' hints hold under.
  explicit Table(int32_t storedSize, uint16_t pageSize = 4096, TKMRTableData* tableData = nullptr)
      : pm(1000, pageSize) {
    TKMRFieldDef* key = fields.FieldDefs->AddFieldDef();
    key->Name = "k";
    key->SetDataType(aftInteger, 0);
    TKMRFieldDef* pad = fields.FieldDefs->AddFieldDef();
    pad->Name = "pad";
    pad->SetDataType(aftBytes, storedSize - 6);
    fields.CalculateOffsets();
    records = std::make_unique<TKMRDiskRecordManager>(&pm, &fields, tableData);
    records->ObjectID = kObjectID;
  }
  // SetRecordSizes and a new record-page index, committed.
  void Create() {
    records->SetRecordSizes(fields.FieldDefs->GetMemoryRecordSize(), fields.FieldDefs->GetStoredRecordSize(), 2);
    records->CreateRecordPageIndex();
    pm.Commit(-2);
  }
  std::vector<uint8_t> Record(int32_t k) const {
    std::vector<uint8_t> buffer(static_cast<size_t>(fields.FieldDefs->GetMemoryRecordSize()) + 7, 0);
    const TKMRFieldDef* key = fields.FieldDefs->GetItem(0);
    const TKMRFieldDef* pad = fields.FieldDefs->GetItem(1);
    kmr_le::Put<int32_t>(buffer.data() + key->MemoryOffset, k);
    std::memset(buffer.data() + pad->MemoryOffset, 0xA0 + (k & 0x0F), static_cast<size_t>(pad->Size));
    return buffer;
  }
  int32_t KeyOf(const std::vector<uint8_t>& buffer) const {
    return kmr_le::Get<int32_t>(buffer.data() + fields.FieldDefs->GetItem(0)->MemoryOffset);
  }
  TKMRRecordID Insert(int32_t k, int32_t session = kSession) {
    TKMRRecordID id;
    const auto buffer = Record(k);
    EXPECT_TRUE(records->InsertRecord(session, buffer.data(), id)) << records->LastInsertError;
    return id;
  }
  // Keys in table order, moving forward from before the first record (or backward).
  std::vector<int32_t> Scan(bool forward) {
    std::vector<int32_t> keys;
    auto buffer = Record(0);
    TKMRGetRecordInfo info;
    info.GetRecordMode = forward ? grmNext : grmPrior;
    info.BeforeFirst = forward;
    info.AfterLast = !forward;
    info.RecordBuffer = buffer.data();
    for (;;) {
      records->GetRecord(kSession, info);
      if (info.Result != grOK) break;
      keys.push_back(KeyOf(buffer));
    }
    if (!forward) std::reverse(keys.begin(), keys.end());
    return keys;
  }

  MemoryPageManager pm;
  TKMRBaseFieldManager fields;
  std::unique_ptr<TKMRDiskRecordManager> records;
};

TEST(DiskRecords, SlotsPerPageAtTheSizeLimits) {
  struct Case {
    int32_t stored;
    int32_t perPage;  // 0: refused with 20174
    int32_t bitmap;
  };
  const Case cases[] = {{100, 40, 5}, {4054, 1, 1}, {4055, 0, 0}, {5, 791, 99}, {2027, 2, 1}, {2028, 1, 1}};
  for (const Case& c : cases) {
    Table t(c.stored);
    ASSERT_EQ(t.fields.FieldDefs->GetStoredRecordSize(), c.stored);
    if (c.perPage == 0) {
      std::string message;
      EXPECT_EQ(NativeErrorOf([&] { t.Create(); }, &message), 20174) << c.stored;
      EXPECT_NE(message.find("Cannot create table. Record is too large to fit in current database page."), std::string::npos);
      continue;
    }
    t.Create();
    EXPECT_EQ(t.records->RecordsPerPage, c.perPage) << c.stored;
    // The integer formula agrees with the float one and the layout fits the data.
    EXPECT_EQ(c.perPage, static_cast<int32_t>(4055.0 / (c.stored + 0.125))) << c.stored;
    EXPECT_LE(c.bitmap + c.perPage * c.stored, 4056) << c.stored;
    EXPECT_EQ((c.perPage + 7) / 8, c.bitmap);
  }
}

// The free slot an insert takes is the lowest slot whose bitmap bit is clear, whatever the
// bitmap's length (one byte, exactly one or more eight-byte words, words and a rest), wherever
// the clear bit lies (first or later word, the rest, a word's last bit) and whatever the bits
// past the last slot hold; a page whose slots are all used is full.
TEST(DiskRecords, FreeSlotIsTheLowestClearSlotBit) {
  const int32_t storedSizes[] = {1000, 100, 71, 63, 62, 5};  // 4, 40, 57, 64, 65 and 791 slots
  std::mt19937 random(7);
  for (const int32_t stored : storedSizes) {
    Table t(stored);
    t.Create();
    TKMRPage* page = t.pm.AddPage(kSession, ptTableRecord);
    TKMRSmallRecordPage view(page, stored, t.records->RecordsPerPage);
    const int32_t slots = view.RecordsPerPage;
    uint8_t* bitmap = page->GetData();
    const auto expectFound = [&](const std::string& pattern) {
      int32_t lowest = -1;
      for (int32_t i = 0; i < slots && lowest < 0; ++i)
        if (!view.IsSlotUsed(i)) lowest = i;
      int32_t slot = -2;
      ASSERT_EQ(view.FindFreeSlot(slot), lowest >= 0) << slots << " slots, " << pattern;
      if (lowest >= 0) {
        EXPECT_EQ(slot, lowest) << slots << " slots, " << pattern;
      }
    };
    // The first k slots used, the bits past the last slot clear and then set.
    for (const bool tailSet : {false, true}) {
      for (int32_t k = 0; k <= slots; ++k) {
        std::memset(bitmap, 0, static_cast<size_t>(view.BitmapSize));
        for (int32_t i = 0; i < k; ++i) SetNullBit(true, i, bitmap);
        for (int32_t i = slots; i < view.BitmapSize * 8; ++i) SetNullBit(tailSet, i, bitmap);
        expectFound("first " + std::to_string(k) + (tailSet ? " used, tail set" : " used"));
      }
    }
    // Every slot used but one.
    for (int32_t free = 0; free < slots; ++free) {
      std::memset(bitmap, 0xFF, static_cast<size_t>(view.BitmapSize));
      SetNullBit(false, free, bitmap);
      expectFound("all used but " + std::to_string(free));
    }
    // Dense random bitmaps.
    for (int32_t round = 0; round < 200; ++round) {
      for (int32_t i = 0; i < view.BitmapSize; ++i)
        bitmap[i] = static_cast<uint8_t>(random() | random() | random() | random());
      expectFound("random round " + std::to_string(round));
    }
    t.pm.PutPage(page);
  }
}

TEST(DiskRecords, RecordPageBytes) {
  Table t(100);
  t.Create();
  for (int32_t k = 1; k <= 3; ++k) t.Insert(k);
  TKMRRecordID second{};
  {
    TKMRGetRecordInfo info;
    info.GetRecordMode = grmNext;
    info.BeforeFirst = true;
    t.records->GetRecord(kSession, info);
    t.records->GetRecord(kSession, info);
    second = info.RecordID;
  }
  ASSERT_TRUE(t.records->DeleteRecord(kSession, second));
  t.pm.Commit(kSession);
  const int32_t pageNo = second.PageNo;
  const std::vector<uint8_t>& page = t.pm.Store.at(pageNo);
  ASSERT_EQ(page.size(), 4096u);
  EXPECT_EQ(kmr_le::Get<uint16_t>(page.data() + 8), ptTableRecord);
  EXPECT_EQ(kmr_le::Get<int32_t>(page.data() + 22), kObjectID);
  const uint8_t* data = page.data() + 40;
  // Slots 0 and 2 used, slot 1 freed but keeping its bytes.
  const uint8_t bitmap[5] = {0x05, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(data, bitmap, 5), 0);
  for (int32_t slot = 0; slot < 3; ++slot) {
    const uint8_t* s = data + 5 + slot * 100;
    EXPECT_EQ(s[0], 0) << "null bitmap of slot " << slot;
    EXPECT_EQ(kmr_le::Get<int32_t>(s + 1), slot + 1);
    const TKMRFieldDef* pad = t.fields.FieldDefs->GetItem(1);
    ASSERT_EQ(pad->StoredOffset + pad->StoredSize, 100);
    for (int32_t i = 0; i < pad->Size; ++i) ASSERT_EQ(s[pad->StoredOffset + i], 0xA0 + slot + 1) << slot << " " << i;
  }
  for (int32_t i = 5 + 3 * 100; i < 4056; ++i) ASSERT_EQ(data[i], 0) << i;
  // The next insert takes the freed slot 1.
  EXPECT_EQ(t.Insert(9).SlotNo, 1);
}

TEST(DiskRecords, PagesFillFreeAndRefill) {
  Table t(1000);  // 4 records a page
  t.Create();
  ASSERT_EQ(t.records->RecordsPerPage, 4);
  std::vector<TKMRRecordID> ids;
  for (int32_t k = 0; k < 10; ++k) ids.push_back(t.Insert(k));
  EXPECT_EQ(ids[0].SlotNo, 0);
  EXPECT_EQ(ids[4].SlotNo, 0);
  EXPECT_NE(ids[4].PageNo, ids[0].PageNo);
  EXPECT_EQ(t.records->RecordCount, 10);
  t.records->CheckRecordCount(kSession);
  // Emptying the second page frees it and takes it off the index.
  for (int32_t k = 4; k < 8; ++k) ASSERT_TRUE(t.records->DeleteRecord(kSession, ids[k]));
  EXPECT_FALSE(t.records->DeleteRecord(kSession, ids[4]));
  EXPECT_EQ(t.Scan(true), (std::vector<int32_t>{0, 1, 2, 3, 8, 9}));
  EXPECT_EQ(t.Scan(false), (std::vector<int32_t>{0, 1, 2, 3, 8, 9}));
  t.records->CheckRecordCount(kSession);
  // The next insert takes a page with room, not a new one.
  EXPECT_EQ(t.Insert(10).PageNo, ids[8].PageNo);
}

// Runs read the records that moves one by one read: a run filled at each step in table order
// holds the records that follow on the page, in slot order, as far as it reaches, and so does one
// filled at a record read by its id, over pages whose freed slots empty whole bitmap bytes, lie at
// their edges, leave a record here and there or take a page's last slots (569 slots: the last
// bitmap byte holds one).
TEST(DiskRecords, RunsHoldTheRecordsThatFollow) {
  struct Case {
    const char* name;
    bool (*freed)(int32_t slot);
  };
  const Case cases[] = {
      {"none", [](int32_t) { return false; }},
      {"every other", [](int32_t s) { return s % 2 == 1; }},
      {"bytes emptied", [](int32_t s) { return (s / 8) % 3 != 0; }},
      {"byte edges", [](int32_t s) { return s % 8 == 0 || s % 8 == 7; }},
      {"sparse", [](int32_t s) { return s % 97 != 5; }},
      {"last slots", [](int32_t s) { return s >= 500; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table t(7);
    t.Create();
    const int32_t perPage = t.records->RecordsPerPage;
    ASSERT_EQ(perPage, 569);
    std::vector<TKMRRecordID> ids;
    for (int32_t k = 0; k < 2 * perPage + 300; ++k) ids.push_back(t.Insert(k));
    std::vector<TKMRRecordID> kept;
    for (const TKMRRecordID& id : ids) {
      ASSERT_EQ(id.SlotNo, static_cast<int32_t>(&id - ids.data()) % perPage);
      if (c.freed(id.SlotNo)) ASSERT_TRUE(t.records->DeleteRecord(kSession, id));
      else kept.push_back(id);
    }
    const std::vector<int32_t> expected = t.Scan(true);

    // In table order: each record of the run taken, then the next step fills the next run.
    std::vector<int32_t> keys;
    std::vector<TKMRRecordID> read;
    auto buffer = t.Record(0);
    TKMRRecordRun run;
    TKMRGetRecordInfo info;
    info.GetRecordMode = grmNext;
    info.BeforeFirst = true;
    info.RecordBuffer = buffer.data();
    for (t.records->GetRecordFillingRun(kSession, info, run); info.Result == grOK;
         t.records->GetRecordFillingRun(kSession, info, run)) {
      keys.push_back(t.KeyOf(buffer));
      read.push_back(info.RecordID);
      while (run.Next < run.Ids.size()) {
        TKMRRecordID id;
        const uint8_t* stored = run.Take(id);
        ASSERT_EQ(id.PageNo, info.RecordID.PageNo);
        t.fields.StoredRecordToBuffer(stored, buffer.data());
        keys.push_back(t.KeyOf(buffer));
        read.push_back(id);
      }
      if (!run.Ids.empty()) info.RecordID = run.After;
      info.BeforeFirst = false;
    }
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(read, kept);

    // By record id: the run holds the records after it on its page.
    for (size_t n = 0; n < kept.size(); n += 13) {
      TKMRGetRecordInfo current;
      current.GetRecordMode = grmCurrent;
      current.RecordID = kept[n];
      current.RecordBuffer = buffer.data();
      t.records->GetRecordFillingRun(kSession, current, run);
      ASSERT_EQ(current.Result, grOK);
      EXPECT_EQ(t.KeyOf(buffer), expected[n]);
      std::vector<TKMRRecordID> following;
      for (size_t m = n + 1; m < kept.size() && kept[m].PageNo == kept[n].PageNo && following.size() < run.Reach; ++m)
        following.push_back(kept[m]);
      EXPECT_EQ(run.Ids, following) << n;
    }
  }
}

// A walk handing out stored records visits what a walk reading them visits, in the same order,
// from before the first record and from a record, to the end or stopping early, over pages with
// holes and over an empty table; the buffer and the walk's result come back the same.
TEST(DiskRecords, StoredWalkVisitsWhatTheWalkReads) {
  Table t(1000);  // 4 records a page
  t.Create();
  const auto walk = [&](bool stored, bool fromEdge, const TKMRRecordID& from, int32_t stopAt) {
    std::vector<int32_t> keys;
    auto buffer = t.Record(0);
    TKMRGetRecordInfo info;
    info.GetRecordMode = grmNext;
    info.BeforeFirst = fromEdge;
    info.RecordID = from;
    info.RecordBuffer = buffer.data();
    auto keep = [&](int32_t k) {
      keys.push_back(k);
      return k != stopAt;
    };
    if (stored) {
      EXPECT_TRUE(t.records->WalkStoredRecords(kSession, info, [&](const uint8_t* record) {
        auto read = t.Record(0);
        t.fields.StoredRecordToBuffer(record, read.data());
        return keep(t.KeyOf(read));
      }));
      EXPECT_EQ(info.RecordBuffer, buffer.data());
    } else {
      t.records->WalkRecords(kSession, info, [&] { return keep(t.KeyOf(buffer)); });
    }
    keys.push_back(1000 + info.Result);
    return keys;
  };
  EXPECT_EQ(walk(true, true, {}, -1), walk(false, true, {}, -1));
  std::vector<TKMRRecordID> ids;
  for (int32_t k = 0; k < 23; ++k) ids.push_back(t.Insert(k));
  for (int32_t k : {1, 2, 9, 14, 15, 22}) ASSERT_TRUE(t.records->DeleteRecord(kSession, ids[static_cast<size_t>(k)]));
  for (bool fromEdge : {true, false})
    for (int32_t stopAt : {-1, 0, 7, 21}) {
      SCOPED_TRACE(std::to_string(fromEdge) + " " + std::to_string(stopAt));
      EXPECT_EQ(walk(true, fromEdge, ids[5], stopAt), walk(false, fromEdge, ids[5], stopAt));
    }
  EXPECT_EQ(walk(true, true, {}, -1).size(), 23u - 6u + 1u);
}

TEST(DiskRecords, MovesAtTheEdges) {
  Table t(100);
  t.Create();
  struct Case {
    TKMRGetRecordMode mode;
    bool beforeFirst, afterLast;
    uint8_t emptyResult;
  };
  const Case cases[] = {{grmNext, true, false, 2}, {grmPrior, true, false, 2}, {grmNext, false, true, 2},
                        {grmCurrent, true, false, 2}};
  for (const Case& c : cases) {
    TKMRGetRecordInfo info;
    info.GetRecordMode = c.mode;
    info.BeforeFirst = c.beforeFirst;
    info.AfterLast = c.afterLast;
    t.records->GetRecord(kSession, info);
    EXPECT_EQ(info.Result, c.emptyResult);
  }
  t.Insert(1);
  const Case filled[] = {{grmPrior, true, false, 1}, {grmNext, false, true, 2}, {grmCurrent, true, false, 3},
                         {grmCurrent, false, true, 3}, {grmNext, true, false, 0}, {grmPrior, false, true, 0}};
  for (const Case& c : filled) {
    TKMRGetRecordInfo info;
    info.GetRecordMode = c.mode;
    info.BeforeFirst = c.beforeFirst;
    info.AfterLast = c.afterLast;
    t.records->GetRecord(kSession, info);
    EXPECT_EQ(info.Result, c.emptyResult) << int(c.mode) << c.beforeFirst;
    if (info.Result == 0) {
      EXPECT_FALSE(info.BeforeFirst || info.AfterLast);
    }
  }
}

TEST(DiskRecords, RecordNumbersBothWays) {
  Table t(1000);
  t.Create();
  std::vector<TKMRRecordID> ids;
  for (int32_t k = 0; k < 23; ++k) ids.push_back(t.Insert(k));
  for (int32_t k : {1, 5, 6, 12, 20}) ASSERT_TRUE(t.records->DeleteRecord(kSession, ids[static_cast<size_t>(k)]));
  const std::vector<int32_t> order = t.Scan(true);
  ASSERT_EQ(order.size(), 18u);
  for (int64_t n = 1; n <= 18; ++n) {
    TKMRRecordID id;
    t.records->GetRecordIDByRecNo(kSession, id, n);
    EXPECT_EQ(id, ids[static_cast<size_t>(order[static_cast<size_t>(n - 1)])]) << n;
    int64_t back = 0;
    t.records->GetRecNoByRecordID(kSession, id, back);
    EXPECT_EQ(back, n);
  }
  std::string message;
  TKMRRecordID id;
  EXPECT_EQ(NativeErrorOf([&] { t.records->GetRecordIDByRecNo(kSession, id, 19); }, &message), 20113);
  EXPECT_NE(message.find("Cannot set RecNo greater than RecordCount"), std::string::npos);
}

TEST(DiskRecords, UpdateAndDeleteOfAFreeSlotAnswerFalse) {
  Table t(100);
  t.Create();
  const TKMRRecordID id = t.Insert(1);
  t.Insert(2);
  const auto buffer = t.Record(5);
  const TKMRRecordID freeSlot{id.PageNo, 7};
  const TKMRRecordID beyond{id.PageNo, 65000};  // no such slot on the page
  const int32_t counter = t.records->ChangeCounter;
  for (const TKMRRecordID& bad : {freeSlot, beyond}) {
    EXPECT_FALSE(t.records->UpdateRecord(kSession, buffer.data(), bad));
    EXPECT_FALSE(t.records->DeleteRecord(kSession, bad));
    TKMRGetRecordInfo info;
    info.RecordID = bad;
    auto out = t.Record(0);
    info.RecordBuffer = out.data();
    t.records->GetRecord(kSession, info);
    EXPECT_EQ(info.Result, grError);
  }
  EXPECT_EQ(t.records->ChangeCounter, counter);
  ASSERT_TRUE(t.records->UpdateRecord(kSession, buffer.data(), id));
  EXPECT_EQ(t.records->ChangeCounter, counter + 1);
  EXPECT_EQ(t.Scan(true), (std::vector<int32_t>{5, 2}));
}

TEST(DiskRecords, ForeignPagesEndMoves) {
  Table t(100);
  t.Create();
  const TKMRRecordID id = t.Insert(1);
  t.pm.Commit(kSession);
  // A record id on a page of another owner: next ends, prior goes to the last record, current
  // finds nothing; with the owner ignored the page is read.
  TKMRPage* foreign = t.pm.AddPage(kSession, ptTableRecord);
  foreign->SetOwnerID(kObjectID + 1);
  foreign->IsDirty = true;
  const int32_t foreignNo = foreign->PageNo;
  t.pm.PutPage(foreign);
  struct Case {
    TKMRGetRecordMode mode;
    uint8_t result;
  };
  for (const Case& c : {Case{grmNext, 2}, Case{grmPrior, 0}, Case{grmCurrent, 3}}) {
    TKMRGetRecordInfo info;
    info.GetRecordMode = c.mode;
    info.RecordID = {foreignNo, 0};
    t.records->GetRecord(kSession, info);
    EXPECT_EQ(info.Result, c.result) << int(c.mode);
    if (c.mode == grmPrior) {
      EXPECT_EQ(info.RecordID, id);
    }
  }
}

TEST(DiskRecords, EmptyingAndRebuildRaiseTheCounter) {
  Table t(1000);
  t.Create();
  for (int32_t k = 0; k < 9; ++k) t.Insert(k);
  t.pm.Commit(kSession);
  const int32_t before = t.records->ChangeCounter;
  // Rebuild from the pages alone: same count, same order.
  t.records->RecordCount = 0;
  t.records->RebuildRecordPageIndex(kSession);
  EXPECT_EQ(t.records->RecordCount, 9);
  EXPECT_GT(t.records->ChangeCounter, before);
  t.records->CheckRecordCount(kSession);
  EXPECT_EQ(t.Scan(true).size(), 9u);
  // A page owned by another table, or marked free by the map, is not taken.
  t.records->ObjectID = kObjectID + 5;
  t.records->RebuildRecordPageIndex(kSession);
  EXPECT_EQ(t.records->RecordCount, 0);
  t.records->ObjectID = kObjectID;
  t.records->IsPageAllocated = [](int32_t) { return false; };
  t.records->RebuildRecordPageIndex(kSession);
  EXPECT_EQ(t.records->RecordCount, 0);
  t.records->IsPageAllocated = nullptr;
  t.records->RebuildRecordPageIndex(kSession);
  EXPECT_EQ(t.records->RecordCount, 9);
  const int32_t counter = t.records->ChangeCounter;
  t.records->DeleteAllRecords(kSession);
  EXPECT_EQ(t.records->RecordCount, 0);
  EXPECT_NE(t.records->ChangeCounter, 0);
  EXPECT_GT(t.records->ChangeCounter, counter);
  EXPECT_TRUE(t.Scan(true).empty());
  t.Insert(3);
  EXPECT_EQ(t.Scan(true), std::vector<int32_t>{3});
}

TEST(DiskRecords, CountersInTheMostUpdatedData) {
  Table t(100);
  t.Create();
  t.records->ChangeCounter = 0x01020304;
  t.records->RecordCount = 0x1'0000'0005;
  uint8_t buffer[12] = {};
  int32_t offset = 2;
  t.records->SaveCounters(buffer, offset);
  EXPECT_EQ(offset, 10);
  const uint8_t expected[8] = {4, 3, 2, 1, 5, 0, 0, 0};
  EXPECT_EQ(std::memcmp(buffer + 2, expected, 8), 0);
  offset = 2;
  t.records->LoadCounters(buffer, 12, offset);
  EXPECT_EQ(t.records->RecordCount, 5);
  EXPECT_EQ(t.records->ChangeCounter, 0x01020304);
  offset = 6;  // only 6 bytes left
  EXPECT_EQ(NativeErrorOf([&] { t.records->LoadCounters(buffer, 12, offset); }), kMostUpdatedDamagedCode);
}

TEST(DiskRecords, FailedInsertChangesNothing) {
  Table t(1000);
  t.Create();
  for (int32_t k = 0; k < 4; ++k) t.Insert(k);
  t.pm.Commit(kSession);
  // The next insert needs a new page, whose view then fails: the page goes back.
  t.records->RecordsPerPage = 1000;
  const int64_t count = t.records->RecordCount;
  const int32_t counter = t.records->ChangeCounter;
  TKMRRecordID id;
  const auto buffer = t.Record(9);
  EXPECT_FALSE(t.records->InsertRecord(kSession, buffer.data(), id));
  EXPECT_FALSE(t.records->LastInsertError.empty());
  EXPECT_EQ(t.records->RecordCount, count);
  EXPECT_EQ(t.records->ChangeCounter, counter);
  EXPECT_NE(t.records->LastInsertError.find("Invalid number of records on page"), std::string::npos);
  t.records->RecordsPerPage = 4;
  t.pm.Rollback(kSession);
  EXPECT_EQ(t.Scan(true), (std::vector<int32_t>{0, 1, 2, 3}));
  t.records->CheckRecordCount(kSession);
}

// Random inserts, updates, deletes, commits and rollbacks against a map from record id to key;
// after each step the table order, the counts and record numbers agree.
TEST(DiskRecords, SeededModel) {
  const int32_t steps = std::getenv("QUORVEL_LONG_TESTS") ? 20000 : 1500;
  Table t(300, 1024);
  t.Create();
  std::mt19937 rng(20261212);
  auto key = [](const TKMRRecordID& id) { return (static_cast<int64_t>(id.PageNo) << 16) | id.SlotNo; };
  std::map<int64_t, std::pair<TKMRRecordID, int32_t>> committed, model;
  int64_t committedCount = 0;
  int32_t committedRoot = t.records->RecordPageIndex->RootPageNo();
  int32_t nextKey = 1;
  for (int32_t step = 0; step < steps; ++step) {
    const uint32_t op = rng() % 100;
    if (op < 45 || model.empty()) {
      const TKMRRecordID id = t.Insert(nextKey);
      ASSERT_EQ(model.count(key(id)), 0u);
      model[key(id)] = {id, nextKey++};
    } else if (op < 65) {
      auto it = std::next(model.begin(), static_cast<long>(rng() % model.size()));
      const auto buffer = t.Record(nextKey);
      ASSERT_TRUE(t.records->UpdateRecord(kSession, buffer.data(), it->second.first));
      it->second.second = nextKey++;
    } else if (op < 90) {
      auto it = std::next(model.begin(), static_cast<long>(rng() % model.size()));
      ASSERT_TRUE(t.records->DeleteRecord(kSession, it->second.first));
      model.erase(it);
    } else if (op < 96) {
      t.pm.Commit(kSession);
      committed = model;
      committedCount = t.records->RecordCount;
      committedRoot = t.records->RecordPageIndex->RootPageNo();
    } else {
      t.pm.Rollback(kSession);
      model = committed;
      // What the disk table reloads after a rollback: the counters and the index root.
      t.records->RecordCount = committedCount;
      t.records->RecordPageIndex->SetRootPageNo(committedRoot);
    }
    if (step % 50 == 0 || step == steps - 1) {
      std::vector<int32_t> expected;
      for (const auto& [k, v] : model) expected.push_back(v.second);
      ASSERT_EQ(t.Scan(true), expected) << step;
      ASSERT_EQ(t.Scan(false), expected) << step;
      ASSERT_EQ(t.records->RecordCount, static_cast<int64_t>(model.size()));
      t.records->CheckRecordCount(kSession);
      int64_t n = 0;
      for (const auto& [k, v] : model) {
        int64_t recNo = 0;
        t.records->GetRecNoByRecordID(kSession, v.first, recNo);
        ASSERT_EQ(recNo, ++n);
      }
    }
  }
}

// An insert right after the session's previous one takes that insert's record page and index
// leaf again without a search; every record must still land where the search puts it. Two
// tables take the same seeded steps: one whose inserts may reuse their pages (it has a table
// object, so the hints hold) and one whose inserts always search. Both give the same ids, and
// agree in table order and counts, through updates, deletes that empty pages, another
// session's inserts, commits and rollbacks.
TEST(DiskRecords, InsertsIntoTheKeptPagePlaceRecordsAsTheSearchDoes) {
  const int32_t steps = std::getenv("QUORVEL_LONG_TESTS") ? 20000 : 2000;
  storagetest::TestTable object;
  Table kept(300, 1024, &object), searched(300, 1024);
  Table* both[] = {&kept, &searched};
  for (Table* t : both) t->Create();
  std::mt19937 rng(20261214);
  std::vector<TKMRRecordID> live, liveCommitted;
  int64_t committedCount = 0;
  int32_t committedRoot = kept.records->RecordPageIndex->RootPageNo();
  int32_t nextKey = 1;
  for (int32_t step = 0; step < steps; ++step) {
    const uint32_t op = rng() % 100;
    if (op < 70 || live.empty()) {
      // Runs of inserts, as a transaction's rows come.
      const int32_t run = 1 + static_cast<int32_t>(rng() % 12);
      for (int32_t i = 0; i < run; ++i, ++nextKey) {
        const TKMRRecordID id = kept.Insert(nextKey);
        ASSERT_EQ(id, searched.Insert(nextKey)) << step;
        live.push_back(id);
      }
    } else if (op < 76) {
      const TKMRRecordID id = live[rng() % live.size()];
      const auto buffer = kept.Record(nextKey++);
      for (Table* t : both) ASSERT_TRUE(t->records->UpdateRecord(kSession, buffer.data(), id));
    } else if (op < 88) {
      // Mostly the last records: their pages are the kept ones, and some of them empty.
      const size_t at = rng() % 2 ? live.size() - 1 : rng() % live.size();
      for (Table* t : both) ASSERT_TRUE(t->records->DeleteRecord(kSession, live[at]));
      live.erase(live.begin() + static_cast<long>(at));
    } else if (op < 94) {
      for (Table* t : both) t->pm.Commit(kSession);
      // Another session adds rows of its own and commits them.
      if (rng() % 2) {
        for (int32_t i = 0; i < 3; ++i, ++nextKey) {
          const TKMRRecordID id = kept.Insert(nextKey, 1);
          ASSERT_EQ(id, searched.Insert(nextKey, 1)) << step;
          live.push_back(id);
        }
        for (Table* t : both) t->pm.Commit(1);
      }
      liveCommitted = live;
      committedCount = kept.records->RecordCount;
      committedRoot = kept.records->RecordPageIndex->RootPageNo();
    } else {
      // What the disk table does after a rollback: the counters and the index root reloaded, and
      // a new generation of the table.
      for (Table* t : both) {
        t->pm.Rollback(kSession);
        t->records->RecordCount = committedCount;
        t->records->RecordPageIndex->SetRootPageNo(committedRoot);
      }
      object.AdvanceGeneration();
      live = liveCommitted;
    }
    if (step % 100 == 0 || step == steps - 1) {
      ASSERT_EQ(kept.Scan(true), searched.Scan(true)) << step;
      ASSERT_EQ(kept.records->RecordCount, static_cast<int64_t>(live.size()));
      for (Table* t : both) t->records->CheckRecordCount(kSession);
    }
  }
}

}  // namespace

namespace storagetest {
namespace {

// The record manager contract on disk records over pages in memory.
class DiskRecordsTable : public TestTable {
 public:
  DiskRecordsTable() : pm(100, 512) {}
  ~DiskRecordsTable() override { RecordManager.reset(); }
  MemoryPageManager pm;
};

struct DiskBackend {
  static std::unique_ptr<TestTable> Make() {
    auto t = std::make_unique<DiskRecordsTable>();
    t->AddField("N", aftInteger);
    t->AddField("NAME", aftString, 20);
    auto records = std::make_unique<TKMRDiskRecordManager>(&t->pm, t->FieldManager.get(), t.get());
    records->ObjectID = 9;
    records->SetRecordSizes(t->RecordSize(), t->FieldManager->FieldDefs->GetStoredRecordSize(), 2);
    records->CreateRecordPageIndex();
    t->pm.Commit(-2);
    t->RecordManager = std::move(records);
    return t;
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(DiskRecords, RecordManagerContract, testing::Types<DiskBackend>);

}  // namespace
}  // namespace storagetest
