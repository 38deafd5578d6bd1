// Disk BLOBs: small-BLOB page bytes after a deletion, the small / large limit, large values that
// end inside a page and at a page end, ids, freeing, posting with restore and release, handles,
// and damaged pages (id 255, bad locators and lists, entries running off the page).
#include "engine/storage/table/KMRDiskBlobManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <set>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/foundation/KMRMemoryStream.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/table/KMRDiskRecordManager.h"
#include "engine/storage/table/KMRFieldManager.h"
#include "engine/storage/table/KMRLocalBLOBStream.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

using storagetest::MemoryPageManager;
using storagetest::NativeErrorOf;

namespace {

constexpr int32_t kSession = 0;
constexpr int32_t kData = 4056;

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// A table of an integer and a BLOB field over 4096-byte memory pages.
class Blobs : public ::testing::Test {
 protected:
  Blobs() : pm(1000, 4096) {
    fields.FieldDefs->AddFieldDef()->SetDataType(aftInteger, 0);
    fields.FieldDefs->EditItem(0)->Name = "k";
    fields.FieldDefs->AddFieldDef()->SetDataType(aftBlob, 0);
    fields.FieldDefs->EditItem(1)->Name = "b";
    fields.CalculateOffsets();
    records = std::make_unique<TKMRDiskRecordManager>(&pm, &fields, nullptr);
    records->SetRecordSizes(fields.FieldDefs->GetMemoryRecordSize(), fields.FieldDefs->GetStoredRecordSize(), 2);
    records->CreateRecordPageIndex();
    blobs = std::make_unique<TKMRDiskBlobManager>(&pm, &fields, records.get());
    blobs->CreateBlobPageIndex();
    pm.Commit(-2);
  }
  std::vector<uint8_t> Buffer() const {
    return std::vector<uint8_t>(static_cast<size_t>(fields.FieldDefs->GetMemoryRecordSize()) + 7, 0);
  }
  TKMRBlobCacheEntry Entry(size_t n, uint8_t seed = 1) const {
    TKMRBlobCacheEntry e;
    e.FieldNo = 1;
    e.BlockCount = 1;
    e.UncompressedSize = static_cast<int64_t>(n) * 2;
    e.Data = Bytes(n, seed);
    return e;
  }
  std::vector<uint8_t> Read(const TKMRBlobRef& ref) {
    TKMRBlobCacheEntry e;
    EXPECT_TRUE(blobs->ReadBlob(kSession, e, ref));
    return e.Data;
  }
  const uint8_t* PageData(int32_t pageNo) {
    TKMRPage* page = pm.GetPage(kSession, pageNo, true, ptTableBlob);
    pm.PutPage(page);
    return page->GetData();
  }
  std::set<int32_t> SessionNewPages() {
    TKMRPageSession* s = pm.FindSession(kSession);
    std::set<int32_t> out;
    if (s) out.insert(s->NewPages.begin(), s->NewPages.end());
    for (int32_t p : s ? s->FreedPages : std::vector<int32_t>{}) out.erase(p);
    return out;
  }

  MemoryPageManager pm;
  TKMRBaseFieldManager fields;
  std::unique_ptr<TKMRDiskRecordManager> records;
  std::unique_ptr<TKMRDiskBlobManager> blobs;
};

TEST_F(Blobs, SmallPageBytesAfterADeletion) {
  const TKMRBlobRef a = blobs->WriteBlob(kSession, Entry(10, 0x10));
  const TKMRBlobRef b = blobs->WriteBlob(kSession, Entry(5, 0x20));
  const TKMRBlobRef c = blobs->WriteBlob(kSession, Entry(3, 0x30));
  ASSERT_EQ(a.PageNo, b.PageNo);
  ASSERT_EQ(b.PageNo, c.PageNo);
  EXPECT_EQ(a.BlobID, 0);
  EXPECT_EQ(b.BlobID, 1);
  EXPECT_EQ(c.BlobID, 2);
  TKMRBlobRef freed = b;
  blobs->FreeBlob(kSession, freed);
  EXPECT_EQ(freed.PageNo, -1);
  EXPECT_EQ(freed.BlobID, -1);
  const uint8_t* d = PageData(a.PageNo);
  // count 2; entry 0 (id 0, 1 block, 10 stored, 20 bytes), entry 2 moved down behind it.
  std::vector<uint8_t> expected = {2, 0};
  auto header = [&](int16_t id, int64_t stored) {
    uint8_t h[22];
    TKMRBlobHeader{id, 1, stored, stored * 2}.Write(h);
    expected.insert(expected.end(), h, h + 22);
  };
  header(0, 10);
  const auto va = Bytes(10, 0x10), vc = Bytes(3, 0x30);
  expected.insert(expected.end(), va.begin(), va.end());
  header(2, 3);
  expected.insert(expected.end(), vc.begin(), vc.end());
  EXPECT_EQ(std::vector<uint8_t>(d, d + expected.size()), expected);
  EXPECT_EQ(blobs->BlobPageIndex->GetUsedSpace(kSession, a.PageNo), 22 + 10 + 22 + 3);
  // The next id starts at the count (2, in use) and steps to 3.
  EXPECT_EQ(blobs->WriteBlob(kSession, Entry(1)).BlobID, 3);
  EXPECT_EQ(Read(c), Bytes(3, 0x30));
  EXPECT_EQ(Read(a), Bytes(10, 0x10));
}

TEST_F(Blobs, SmallOrLargeAtTheLimit) {
  struct Case {
    size_t stored;
    bool small;
    int32_t pages;  // pages the value takes (small: its page)
  };
  const Case cases[] = {{0, true, 1}, {4031, true, 1}, {4032, false, 2}, {4033, false, 2}, {8080, false, 3}};
  for (const Case& c : cases) {
    const auto before = SessionNewPages();
    const TKMRBlobRef ref = blobs->WriteBlob(kSession, Entry(c.stored, 3));
    EXPECT_EQ(ref.BlobID != -1, c.small) << c.stored;
    const auto after = SessionNewPages();
    EXPECT_EQ(static_cast<int32_t>(after.size() - before.size()), c.pages) << c.stored;
    EXPECT_EQ(Read(ref), Bytes(c.stored, 3)) << c.stored;
    TKMRBlobRef freed = ref;
    blobs->FreeBlob(kSession, freed);
    EXPECT_EQ(SessionNewPages(), before) << c.stored;
  }
}

// A large value's pages: header, locator, value from 32, the list behind the value or on a page
// of its own.
TEST_F(Blobs, LargeLayoutInsideAndAtAPageEnd) {
  struct Case {
    size_t stored;
    int32_t dataPages;
    bool listOnOwnPage;
  };
  const Case cases[] = {{5000, 2, false}, {static_cast<size_t>(kData - 32 + kData), 2, true}, {4100, 2, false}};
  for (const Case& c : cases) {
    const auto before = SessionNewPages();
    const TKMRBlobRef ref = blobs->WriteBlob(kSession, Entry(c.stored, 9));
    ASSERT_EQ(ref.BlobID, -1);
    const uint8_t* first = PageData(ref.PageNo);
    const TKMRBlobHeader h = TKMRBlobHeader::Read(first);
    EXPECT_EQ(h.StoredSize, static_cast<int64_t>(c.stored));
    EXPECT_EQ(h.BlockCount, 1);
    EXPECT_EQ(h.UncompressedSize, static_cast<int64_t>(c.stored) * 2);
    const int32_t listPage = kmr_le::Get<int32_t>(first + 22);
    const int32_t listOffset = kmr_le::Get<uint16_t>(first + 26);
    EXPECT_EQ(kmr_le::Get<int32_t>(first + 28), c.dataPages);
    EXPECT_EQ(std::memcmp(first + 32, Bytes(c.stored, 9).data(), kData - 32), 0);
    const auto pages = SessionNewPages();
    EXPECT_EQ(static_cast<int32_t>(pages.size() - before.size()), c.dataPages + (c.listOnOwnPage ? 1 : 0));
    const int64_t end = (static_cast<int64_t>(c.stored) + 32) % kData;
    EXPECT_EQ(listOffset, c.listOnOwnPage ? 0 : end) << c.stored;
    const uint8_t* list = PageData(listPage);
    EXPECT_EQ(kmr_le::Get<int32_t>(list + listOffset), ref.PageNo);
    // The last data page is the one the list names second; the value's tail lies on it.
    const int32_t second = kmr_le::Get<int32_t>(list + listOffset + 4);
    const uint8_t* tail = PageData(second);
    const size_t tailSize = c.stored - (kData - 32);
    EXPECT_EQ(std::memcmp(tail, Bytes(c.stored, 9).data() + (kData - 32), tailSize), 0);
    EXPECT_EQ(listPage == second, !c.listOnOwnPage);
    EXPECT_EQ(Read(ref), Bytes(c.stored, 9));
    TKMRBlobRef freed = ref;
    blobs->FreeBlob(kSession, freed);
    EXPECT_EQ(SessionNewPages(), before);
  }
}

TEST_F(Blobs, LongPageListsSpanPages) {
  // 1100 data pages, the last with 100 bytes left: the list (4400 bytes) starts there and runs
  // over two more pages chained by the next-page field.
  const size_t stored = static_cast<size_t>(kData) * 1100 - 32 - 100;
  const auto before = SessionNewPages();
  const TKMRBlobRef ref = blobs->WriteBlob(kSession, Entry(stored, 5));
  EXPECT_EQ(kmr_le::Get<int32_t>(PageData(ref.PageNo) + 28), 1100);
  EXPECT_EQ(static_cast<int32_t>(SessionNewPages().size() - before.size()), 1102);
  EXPECT_EQ(Read(ref), Bytes(stored, 5));
  TKMRBlobRef freed = ref;
  blobs->FreeBlob(kSession, freed);
  EXPECT_EQ(SessionNewPages(), before);
}

TEST_F(Blobs, FreeingTheOnlyEntryFreesThePage) {
  const TKMRBlobRef ref = blobs->WriteBlob(kSession, Entry(100));
  EXPECT_EQ(blobs->BlobPageIndex->GetUsedSpace(kSession, ref.PageNo), 122);
  TKMRBlobRef freed = ref;
  blobs->FreeBlob(kSession, freed);
  EXPECT_EQ(blobs->BlobPageIndex->GetUsedSpace(kSession, ref.PageNo), -1);
  EXPECT_EQ(SessionNewPages().count(ref.PageNo), 0u);
  TKMRBlobRef again = ref;
  EXPECT_NE(NativeErrorOf([&] { blobs->FreeBlob(kSession, again); }), 0);
}

TEST_F(Blobs, IdsSkip255) {
  TKMRBlobRef last{};
  for (int32_t i = 0; i < 260; ++i) last = blobs->WriteBlob(kSession, Entry(0));
  std::set<int32_t> pages;
  // 260 entries of 22 bytes fill more than one page; no entry anywhere got id 255.
  TKMRPage* page = pm.GetPage(kSession, last.PageNo, true, ptTableBlob);
  TKMRSmallBlobPage view(page);
  EXPECT_LT(view.FindEntry(255), 0);
  pm.PutPage(page);
  TKMRBlobRef first = blobs->WriteBlob(kSession, Entry(0));
  (void)first;
  for (int32_t p = 0; p < pm.GetTotalPageCount(); ++p) {
    TKMRPage* any = pm.GetPage(kSession, p, true, ptAnyPage);
    if (any->GetPageType() == ptTableBlob) {
      TKMRSmallBlobPage v(any);
      if (v.IsWellFormed()) {
        EXPECT_LT(v.FindEntry(255), 0) << p;
      }
    }
    pm.PutPage(any);
  }
}

// Id 255 written by an older writer: small when its page holds that entry. Here the entry's
// header and the bytes behind it read, as a large BLOB's header and locator, like a 2-page value
// whose list lies inside another value's bytes and names two foreign pages: judging by those
// bytes would free them.
TEST_F(Blobs, Id255IsDecidedByThePage) {
  const TKMRBlobRef victim1 = blobs->WriteBlob(kSession, Entry(100, 1));
  const TKMRBlobRef listHolder = blobs->WriteBlob(kSession, Entry(6000, 2));
  TKMRPage* holder = pm.GetPage(kSession, listHolder.PageNo, true, ptTableBlob);
  kmr_le::Put<int32_t>(holder->GetData() + 32, victim1.PageNo);
  kmr_le::Put<int32_t>(holder->GetData() + 36, victim1.PageNo + 100);
  holder->IsDirty = true;
  pm.PutPage(holder);
  TKMRPage* page = pm.AddPage(kSession, ptTableBlob);
  const int32_t pageNo = page->PageNo;
  uint8_t* d = page->GetData();
  kmr_le::Put<uint16_t>(d, 1);                                 // one entry
  TKMRBlobHeader{255, 0x13880000, 0, 0}.Write(d + 2);          // read as large: StoredSize 5000
  kmr_le::Put<int32_t>(d + 22, listHolder.PageNo);             // ListPageNo (entry's last bytes and beyond)
  kmr_le::Put<uint16_t>(d + 26, 32);                           // ListOffset
  kmr_le::Put<int32_t>(d + 28, 2);                             // PageCount
  page->IsDirty = true;
  pm.PutPage(page);
  blobs->BlobPageIndex->AddUsedSpace(kSession, 22, pageNo);
  const TKMRBlobRef ref{pageNo, 255};
  EXPECT_FALSE(blobs->IsLargeBlob(kSession, ref));
  TKMRBlobCacheEntry e;
  ASSERT_TRUE(blobs->ReadBlob(kSession, e, ref));
  EXPECT_EQ(e.Data.size(), 0u);
  EXPECT_EQ(e.BlockCount, 0x13880000);
  const auto before = SessionNewPages();
  TKMRBlobRef freed = ref;
  blobs->FreeBlob(kSession, freed);
  // Only the small page went; the victim's value is intact.
  auto expected = before;
  expected.erase(pageNo);
  EXPECT_EQ(SessionNewPages(), expected);
  EXPECT_EQ(Read(victim1), Bytes(100, 1));

  // A large value named with id 255 is read as large.
  const TKMRBlobRef large = blobs->WriteBlob(kSession, Entry(6000, 4));
  EXPECT_TRUE(blobs->IsLargeBlob(kSession, {large.PageNo, 255}));
  EXPECT_EQ(Read({large.PageNo, 255}), Bytes(6000, 4));
}

// Damaged pages raise and free nothing.
TEST_F(Blobs, DamagedLargeValuesRaiseAndFreeNothing) {
  struct Case {
    const char* what;
    int32_t offset;  // in the first page's data
    int64_t value;
    int32_t width;
  };
  const Case cases[] = {
      {"stored size beyond its pages", 6, 3 * kData, 8},
      {"negative stored size", 6, -5, 8},
      {"page count 0", 28, 0, 4},
      {"huge page count", 28, 1 << 30, 4},
      {"list page out of the file", 22, 1 << 28, 4},
      {"list offset beyond the page", 26, kData + 1, 2},
  };
  for (const Case& c : cases) {
    const TKMRBlobRef ref = blobs->WriteBlob(kSession, Entry(5000, 2));
    TKMRPage* page = pm.GetPage(kSession, ref.PageNo, true, ptTableBlob);
    std::vector<uint8_t> saved(page->GetData(), page->GetData() + 40);
    if (c.width == 8) kmr_le::Put<int64_t>(page->GetData() + c.offset, c.value);
    if (c.width == 4) kmr_le::Put<int32_t>(page->GetData() + c.offset, static_cast<int32_t>(c.value));
    if (c.width == 2) kmr_le::Put<uint16_t>(page->GetData() + c.offset, static_cast<uint16_t>(c.value));
    pm.PutPage(page);
    const auto before = SessionNewPages();
    TKMRBlobCacheEntry e;
    EXPECT_EQ(NativeErrorOf([&] { blobs->ReadBlob(kSession, e, ref); }), kBlobDamagedCode) << c.what;
    TKMRBlobRef freed = ref;
    EXPECT_EQ(NativeErrorOf([&] { blobs->FreeBlob(kSession, freed); }), kBlobDamagedCode) << c.what;
    EXPECT_EQ(SessionNewPages(), before) << c.what;
    page = pm.GetPage(kSession, ref.PageNo, true, ptTableBlob);
    std::memcpy(page->GetData(), saved.data(), saved.size());
    pm.PutPage(page);
    blobs->FreeBlob(kSession, freed);
  }
  // A list that names a foreign page twice.
  const TKMRBlobRef ref = blobs->WriteBlob(kSession, Entry(5000, 2));
  const int32_t listPage = kmr_le::Get<int32_t>(PageData(ref.PageNo) + 22);
  const int32_t listOffset = kmr_le::Get<uint16_t>(PageData(ref.PageNo) + 26);
  TKMRPage* list = pm.GetPage(kSession, listPage, true, ptTableBlob);
  kmr_le::Put<int32_t>(list->GetData() + listOffset + 4, ref.PageNo);
  pm.PutPage(list);
  TKMRBlobRef freed = ref;
  EXPECT_EQ(NativeErrorOf([&] { blobs->FreeBlob(kSession, freed); }), kBlobDamagedCode);
}

TEST_F(Blobs, DamagedSmallPagesRaise) {
  const TKMRBlobRef ref = blobs->WriteBlob(kSession, Entry(30));
  struct Case {
    const char* what;
    int32_t offset;
    int64_t value;
    int32_t width;
  };
  const Case cases[] = {{"entry beyond the page", 2 + 6, kData, 8},
                        {"negative entry", 2 + 6, -1, 8},
                        {"count beyond the entries", 0, 900, 2}};
  for (const Case& c : cases) {
    TKMRPage* page = pm.GetPage(kSession, ref.PageNo, true, ptTableBlob);
    std::vector<uint8_t> saved(page->GetData(), page->GetData() + 64);
    if (c.width == 8) kmr_le::Put<int64_t>(page->GetData() + c.offset, c.value);
    else kmr_le::Put<uint16_t>(page->GetData() + c.offset, static_cast<uint16_t>(c.value));
    pm.PutPage(page);
    TKMRBlobCacheEntry e;
    EXPECT_EQ(NativeErrorOf([&] { blobs->ReadBlob(kSession, e, ref); }), kBlobDamagedCode) << c.what;
    EXPECT_EQ(NativeErrorOf([&] { (void)blobs->WriteBlob(kSession, Entry(5)); }), kBlobDamagedCode) << c.what;
    page = pm.GetPage(kSession, ref.PageNo, true, ptTableBlob);
    std::memcpy(page->GetData(), saved.data(), saved.size());
    pm.PutPage(page);
  }
  // An id missing from its page: no value, reported at the reader's own site.
  auto buffer = Buffer();
  const TKMRFieldDef* b = fields.FieldDefs->GetItem(1);
  kmr_le::Put<int32_t>(buffer.data() + b->MemoryOffset, ref.PageNo);
  kmr_le::Put<int16_t>(buffer.data() + b->MemoryOffset + 4, 77);
  TKMRBlobValueHeader header;
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { blobs->GetBlobData(kSession, buffer.data(), 1, header); }, &message), 20291);
  EXPECT_NE(message.find("Cannot read BLOB field value"), std::string::npos);
  TKMRMemoryStream stream;
  int64_t blocks = 0, size = 0;
  EXPECT_EQ(NativeErrorOf([&] { blobs->ReadBlobToStream(kSession, buffer.data(), 1, blocks, size, stream); }), 20162);
  TKMRBlobRef missing{ref.PageNo, 77};
  EXPECT_EQ(NativeErrorOf([&] { blobs->FreeBlob(kSession, missing); }), 20171);
}

// A post writes new values and keeps the entries until the caller confirms; after a failure the
// old references come back and a retry stores the value again.
TEST_F(Blobs, PostRestoreRetryRelease) {
  auto buffer = Buffer();
  const auto value = Bytes(5000, 6);
  TKMRBlobValueHeader header{1, 10000, 5000};
  blobs->SetBlobData(buffer.data(), 1, header, value.data());
  EXPECT_FALSE(IsNullBit(1, buffer.data()));
  EXPECT_EQ(blobs->CachedCount(), 1u);
  pm.Commit(kSession);
  auto posted = blobs->StoreRecordBlobs(kSession, buffer.data());
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].OldRef.PageNo, 0);
  // The post fails later: pages rolled back, old reference back, the value still Modified.
  pm.Rollback(kSession);
  blobs->RestoreReferences(buffer.data(), posted);
  ASSERT_NE(blobs->GetFieldBlob(buffer.data(), 1), nullptr);
  EXPECT_TRUE(blobs->GetFieldBlob(buffer.data(), 1)->Modified);
  posted = blobs->StoreRecordBlobs(kSession, buffer.data());
  blobs->ReleasePostedBlobs(buffer.data(), posted);
  EXPECT_EQ(blobs->CachedCount(), 0u);
  pm.Commit(kSession);
  // Read back through the reference alone.
  auto copy = buffer;
  TKMRBlobValueHeader read;
  const uint8_t* data = blobs->GetBlobData(kSession, copy.data(), 1, read);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(read.StoredSize, 5000);
  EXPECT_EQ(read.UncompressedSize, 10000);
  EXPECT_EQ(std::vector<uint8_t>(data, data + 5000), value);
  // The original buffer has no handle; the copy's handle is not the original's entry.
  EXPECT_EQ(blobs->GetFieldBlob(buffer.data(), 1), nullptr);
  EXPECT_EQ(NativeErrorOf([&] { blobs->CheckCacheReleased(); }), 20150);
  // Emptying the value: the old pages go, the reference becomes {-1, -1}, the field NULL.
  blobs->SetBlobData(copy.data(), 1, TKMRBlobValueHeader{}, nullptr);
  EXPECT_TRUE(IsNullBit(1, copy.data()));
  posted = blobs->StoreRecordBlobs(kSession, copy.data());
  blobs->ReleasePostedBlobs(copy.data(), posted);
  const TKMRFieldDef* b = fields.FieldDefs->GetItem(1);
  EXPECT_EQ(kmr_le::Get<int32_t>(copy.data() + b->MemoryOffset), -1);
  EXPECT_EQ(kmr_le::Get<int16_t>(copy.data() + b->MemoryOffset + 4), -1);
  blobs->CheckCacheReleased();
}

TEST_F(Blobs, HandlesBelongToTheirField) {
  auto buffer = Buffer();
  const auto value = Bytes(10, 1);
  blobs->SetBlobData(buffer.data(), 1, TKMRBlobValueHeader{1, 10, 10}, value.data());
  // The same handle read for another field, or after the entry went, finds nothing.
  const TKMRFieldDef* k = fields.FieldDefs->GetItem(0);
  const TKMRFieldDef* b = fields.FieldDefs->GetItem(1);
  (void)k;
  auto stale = buffer;
  blobs->FreeCacheEntry(buffer.data(), 1, false);  // Modified: kept
  EXPECT_NE(blobs->GetFieldBlob(buffer.data(), 1), nullptr);
  blobs->FreeCacheEntry(buffer.data(), 1, true);
  EXPECT_EQ(blobs->GetFieldBlob(stale.data(), 1), nullptr);
  EXPECT_EQ(kmr_le::Get<uint32_t>(buffer.data() + b->MemoryOffset + 6), 0u);
  // A new entry never takes an old handle.
  blobs->SetBlobData(buffer.data(), 1, TKMRBlobValueHeader{1, 10, 10}, value.data());
  EXPECT_NE(kmr_le::Get<uint32_t>(buffer.data() + b->MemoryOffset + 6), kmr_le::Get<uint32_t>(stale.data() + b->MemoryOffset + 6));
  blobs->FreeCacheEntry(buffer.data(), 1, true);
  blobs->CheckCacheReleased();
}

TEST_F(Blobs, FreeAllBlobsWalksTheRecords) {
  for (int32_t k = 0; k < 6; ++k) {
    auto buffer = Buffer();
    const auto value = Bytes(k % 2 ? 7000 : 300, static_cast<uint8_t>(k));
    blobs->SetBlobData(buffer.data(), 1, TKMRBlobValueHeader{1, 1, static_cast<int64_t>(value.size())}, value.data());
    const auto posted = blobs->StoreRecordBlobs(kSession, buffer.data());
    TKMRRecordID id;
    ASSERT_TRUE(records->InsertRecord(kSession, buffer.data(), id));
    blobs->ReleasePostedBlobs(buffer.data(), posted);
  }
  pm.Commit(kSession);
  blobs->FreeAllBlobs(kSession);
  records->DeleteAllRecords(kSession);
  pm.Commit(kSession);
  // Only the two index roots (and nothing of the values) are left in use.
  EXPECT_EQ(pm.NextNumber - static_cast<int32_t>(pm.FreeNumbers.size()), 2);
  blobs->CheckCacheReleased();
}

}  // namespace

namespace {

// Streams: what a cursor writes, posted and read back compressed; the open modes' refusals.
TEST_F(Blobs, StreamsThroughTheOpenModes) {
  TKMRFieldDef* b = fields.FieldDefs->EditItem(1);
  b->BlobCompressionAlgorithm = caZlib;
  b->BlobCompressionMode = 6;
  b->BlobBlockSize = 4096;
  auto buffer = Buffer();
  SetNullBit(true, 1, buffer.data());
  std::string text;
  for (int32_t i = 0; i < 3000; ++i) text += "value " + std::to_string(i % 17) + ";";
  {
    auto stream = blobs->CreateBlobStream(kSession, nullptr, buffer.data(), 1, TKMRLocalBLOBStream::kOpenWrite, true);
    stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    stream->SetModified(1);
    blobs->WriteBlobStream(buffer.data(), 1, *stream);
  }
  EXPECT_FALSE(IsNullBit(1, buffer.data()));
  const auto posted = blobs->StoreRecordBlobs(kSession, buffer.data());
  blobs->ReleasePostedBlobs(buffer.data(), posted);
  TKMRBlobValueHeader header;
  ASSERT_NE(blobs->GetBlobData(kSession, buffer.data(), 1, header), nullptr);
  EXPECT_EQ(header.UncompressedSize, static_cast<int64_t>(text.size()));
  EXPECT_LT(header.StoredSize, header.UncompressedSize);  // compressed
  EXPECT_GT(header.BlockCount, 1);
  blobs->FreeCacheEntry(buffer.data(), 1, true);
  {
    auto stream = blobs->CreateBlobStream(kSession, nullptr, buffer.data(), 1, TKMRLocalBLOBStream::kOpenRead, true);
    std::string back(static_cast<size_t>(stream->GetSize()), '\0');
    stream->SetPosition(0);
    stream->ReadBuffer(back.data(), static_cast<int64_t>(back.size()));
    EXPECT_EQ(back, text);
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { stream->Write("x", 1); }, &message), 10115);
    EXPECT_NE(message.find("Cannot write to read only stream"), std::string::npos);
    EXPECT_EQ(NativeErrorOf([&] { stream->SetSize(0); }), 10116);
  }
  // Mode 0 starts empty; closing it unchanged keeps the value.
  {
    auto stream = blobs->CreateBlobStream(kSession, nullptr, buffer.data(), 1, TKMRLocalBLOBStream::kOpenWrite, true);
    EXPECT_EQ(stream->GetSize(), 0);
    blobs->WriteBlobStream(buffer.data(), 1, *stream);
    // The value read before stays cached, unchanged.
    ASSERT_NE(blobs->GetFieldBlob(buffer.data(), 1), nullptr);
    EXPECT_FALSE(blobs->GetFieldBlob(buffer.data(), 1)->Modified);
    EXPECT_FALSE(IsNullBit(1, buffer.data()));
  }
  // Mode 2 truncated to nothing makes the field NULL.
  {
    auto stream =
        blobs->CreateBlobStream(kSession, nullptr, buffer.data(), 1, TKMRLocalBLOBStream::kOpenReadWrite, true);
    EXPECT_EQ(stream->GetSize(), static_cast<int64_t>(text.size()));
    stream->SetSize(0);
    stream->SetModified(1);
    blobs->WriteBlobStream(buffer.data(), 1, *stream);
    EXPECT_TRUE(IsNullBit(1, buffer.data()));
  }
  blobs->FreeCacheEntry(buffer.data(), 1, true);
  // A NULL field read: size 0.
  {
    auto stream = blobs->CreateBlobStream(kSession, nullptr, buffer.data(), 1, TKMRLocalBLOBStream::kOpenRead, true);
    EXPECT_EQ(stream->GetSize(), 0);
  }
  b->BlobBlockSize = 0;
  EXPECT_EQ(NativeErrorOf([&] { (void)blobs->CreateBlobStream(kSession, nullptr, buffer.data(), 1, 1, true); }), 20149);
  blobs->CheckCacheReleased();
}

}  // namespace
