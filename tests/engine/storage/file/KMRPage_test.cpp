/*
 * Exercises a page object over an in-memory page manager, together with the page-type, retry and
 * wait-setting helpers. The manager supplies page and header sizes, and the page works out its
 * data size and data address from them. Reading data needs a buffer first, either from AllocBuffer
 * or lent by the test. Failures are told apart by native error code, and by full message where the
 * wording matters.
 */
#include "engine/storage/file/KMRPage.h"

#include <gtest/gtest.h>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/file/KMRPageTypes.h"
#include "engine/storage/file/KMRRetry.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::NativeErrorOf;

TEST(PageTypes, NamesAndCheck) {
  const std::pair<TKMRPageType, const char*> names[] = {
      {0, "Unknown Page"},          {1, "Empty Page"},         {2, "EAM Page"},
      {3, "PFS Page"},              {4, "FileSystemDirectory Page"}, {5, "ActiveSessionList Page"},
      {6, "TableList Page"},        {7, "TableLocks Page"},    {8, "TableMetaData Page"},
      {9, "TableMostUpdated Page"}, {10, "TableRecord Page"},  {11, "TableBlob Page"},
      {12, "TableIndex Page"},
  };
  for (const auto& [type, name] : names) EXPECT_EQ(GetPageTypeName(type), name);
  // Names run from 0 to 12 without a gap, so 13 is the first value refused.
  EXPECT_EQ(NativeErrorOf([] { GetPageTypeName(13); }), 30382);
  try {
    GetPageTypeName(13);
  } catch (const EKMRException& e) {
    EXPECT_STREQ(e.what(), "Unknown Page Type: (13) - Native error: 30382");
  }
  EXPECT_NO_THROW(CheckPageType(ptPFS, ptPFS, 30424));
  // No earlier check proves that this call throws, so FAIL() catches a silent return. The third
  // argument comes back as the native error.
  try {
    CheckPageType(ptTableIndex, ptPFS, 30424);
    FAIL();
  } catch (const EKMRException& e) {
    EXPECT_STREQ(e.what(), "Wrong page type. Found 'TableIndex Page', but expecting: 'PFS Page' - Native error: 30424");
  }
}

TEST(Page, SessionStamps) {
  storagetest::MemoryPageManager pm;
  TKMRPage page(&pm);
  int32_t stamp = 0;
  EXPECT_FALSE(page.GetSessionStamp(5, stamp));
  page.SetSessionStamp(5, 42);
  // A session's slot is its ID plus 2: session 5 lands at index 7, so the list grows to 8 entries
  // and the seven below stay invalid.
  EXPECT_EQ(page.SessionStamps.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(page.SessionStamps[i].Valid, i == 7) << i;
  EXPECT_TRUE(page.GetSessionStamp(5, stamp));
  EXPECT_EQ(stamp, 42);
  // Session -2 maps to index 0, which already exists here; the answer must come from Valid, not
  // from the list's size.
  EXPECT_FALSE(page.GetSessionStamp(-2, stamp));
  page.SetSessionStamp(-2, 9);
  EXPECT_TRUE(page.GetSessionStamp(-2, stamp));
  EXPECT_EQ(stamp, 9);
}

TEST(Page, ResizeBuffer) {
  storagetest::MemoryPageManager pm(10, 256);
  TKMRPage page(&pm);
  EXPECT_EQ(NativeErrorOf([&] { page.ResizeBuffer(512); }), 20038);
  page.AllocBuffer();
  page.GetData()[0] = 0x5A;
  EXPECT_EQ(NativeErrorOf([&] { page.ResizeBuffer(100); }), 20039);
  page.ResizeBuffer(512);
  EXPECT_EQ(page.GetData()[0], 0x5A);

  // A borrowed buffer becomes an owned copy.
  uint8_t lent[256] = {};
  // With a 40-byte header, byte 40 is the first data byte, read back below as GetData()[0].
  lent[40] = 0x33;
  TKMRPage borrowed(&pm);
  borrowed.Buffer = lent;
  borrowed.OwnsBuffer = false;
  borrowed.ResizeBuffer(300);
  EXPECT_TRUE(borrowed.OwnsBuffer);
  EXPECT_NE(borrowed.Buffer, lent);
  EXPECT_EQ(borrowed.GetData()[0], 0x33);
}

TEST(Page, Controller) {
  storagetest::MemoryPageManager pm(10, 256);
  TKMRPage page(&pm);
  page.AllocBuffer();
  TKMRPageController view(&page);
  view.SetPageNo(12);
  view.SetDirty(true);
  EXPECT_EQ(page.PageNo, 12);
  EXPECT_TRUE(page.IsDirty);
  EXPECT_EQ(view.GetPageSize(), 256);
  EXPECT_EQ(view.GetDataSize(), 216);
  EXPECT_EQ(view.GetData(), page.Buffer + 40);
}

TEST(Page, SizesAreTheManagersOfTheMoment) {
  // A page made before its manager learns the store's geometry (a file opened after its pages
  // were created) reports the geometry the manager has now, never the one it had.
  struct Geometry {
    uint16_t pageSize, headerSize;
    int32_t dataSize;
  };
  const Geometry steps[] = {{256, 40, 216}, {4096, 40, 4056}, {1024, 0, 1024}, {512, 40, 472}};
  storagetest::MemoryPageManager pm(10, 256);
  TKMRPage page(&pm);
  // The buffer is allocated once, at 256 bytes. Later steps compare only sizes and addresses, so
  // data must not be read or written under the larger geometries.
  page.AllocBuffer();
  for (const Geometry& g : steps) {
    SCOPED_TRACE(g.pageSize);
    pm.PageSize = g.pageSize;
    pm.PageHeaderSize = g.headerSize;
    EXPECT_EQ(page.GetPageSize(), g.pageSize);
    EXPECT_EQ(page.GetHeaderSize(), g.headerSize);
    EXPECT_EQ(page.GetDataSize(), g.dataSize);
    EXPECT_EQ(page.GetData(), page.Buffer + g.headerSize);
  }
}

TEST(RetryUntilTrue, CallsAndSleeps) {
  std::vector<int32_t> sleeps;
  // The hook captures a local vector by reference, so the previous hook must be back before this
  // test returns.
  auto previous = SetStorageSleepHook([&](int32_t ms) { sleeps.push_back(ms); });
  int calls = 0;
  // The comma expression counts the call and yields false. Three failures give three sleeps, so
  // the last failed try sleeps too.
  EXPECT_FALSE(RetryUntilTrue(3, 20, [&] { return ++calls, false; }));
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(sleeps, (std::vector<int32_t>{20, 20, 20}));
  calls = 0;
  sleeps.clear();
  // Success on the second call returns at once, leaving only the sleep after the first.
  EXPECT_TRUE(RetryUntilTrue(5, 20, [&] { return ++calls == 2; }));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(sleeps.size(), 1u);
  SetStorageSleepHook(previous);
}

TEST(StorageWaits, DefaultsAreTheEngines) {
  TKMRStorageWaits defaults;
  const std::pair<const char*, std::pair<int32_t, int32_t>> table[] = {
      {"lock tries", {defaults.LockTries, 4500}},
      {"lock sleep ms", {defaults.LockSleepMs, 20}},
      {"reopen attempts", {defaults.ReopenAttempts, 3}},
      {"reopen sleep ms", {defaults.ReopenSleepMs, 1000}},
  };
  for (const auto& [name, values] : table) EXPECT_EQ(values.first, values.second) << name;
}

}  // namespace
