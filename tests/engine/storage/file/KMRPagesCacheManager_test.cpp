#include "engine/storage/file/KMRPagesCacheManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/file/KMRDiskPageManager.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

TEST(PagesCacheManager, LockPeriodsAndCurrentTable) {
  TKMRDiskTablePagesCacheManager m;
  int32_t counter = 0;
  EXPECT_FALSE(m.GetCurrentChangeCounter(0, counter));  // empty stack
  m.RegisterReadLock(0, 7);
  EXPECT_FALSE(m.IsChangeCounterKnown(0, 7));
  m.SetChangeCounter(0, 7, 41);
  m.SetChangeCounter(0, 7, 99);  // the first value of the period stays
  m.PushTable(0, 7);
  EXPECT_TRUE(m.GetCurrentChangeCounter(0, counter));
  EXPECT_EQ(counter, 41);
  m.RegisterWriteLock(0, 7);
  m.UnregisterReadLock(0, 7);
  EXPECT_TRUE(m.IsChangeCounterKnown(0, 7));  // still locked
  m.UnregisterWriteLock(0, 7);
  EXPECT_FALSE(m.IsChangeCounterKnown(0, 7));
  EXPECT_FALSE(m.GetCurrentChangeCounter(0, counter));
  EXPECT_EQ(counter, -1);
  m.PopTable(0, 7);
  EXPECT_FALSE(m.GetCurrentChangeCounter(0, counter));
  // The system session has its own entry at index 0.
  m.RegisterReadLock(-2, 7);
  m.SetChangeCounter(-2, 7, 5);
  m.PushTable(-2, 7);
  EXPECT_TRUE(m.GetCurrentChangeCounter(-2, counter));
  EXPECT_EQ(counter, 5);
  EXPECT_FALSE(m.IsChangeCounterKnown(0, 7));
}

TEST(PagesCacheManager, MultiUserCachedPagesAreCheckedAgainstTheFile) {
  storagetest::TempDir dir;
  storagetest::ShortWaits waits;
  std::string path = dir.File("mu.KMR");
  {
    TKMRDiskPageManager pm;
    pm.CreateDatabaseFile(path, TKMRPassword{}, 8, 4096);
    TKMRPage* p = pm.AddPage(0, ptTableRecord);
    p->GetData()[0] = 1;
    pm.PutPage(p);
    pm.Commit(0);
  }
  TKMRDiskPageManager reader, writer;
  bool readOnly = false, repair = false, multiUser = true;
  reader.OpenDatabaseFile(path, TKMRPassword{}, readOnly, repair, false, multiUser);
  multiUser = true;
  writer.OpenDatabaseFile(path, TKMRPassword{}, readOnly, repair, false, multiUser);
  ASSERT_TRUE(reader.MultiUser);
  reader.PutPage(reader.GetPage(0, 2, true, ptTableRecord));

  TKMRPage* w = writer.GetPage(0, 2, true, ptTableRecord);
  w->GetData()[0] = 2;
  w->IsDirty = true;
  writer.PutPage(w);
  writer.Commit(0);

  // Without a current table the cached page is checked against the file and read again.
  TKMRPage* r = reader.GetPage(0, 2, true, ptTableRecord);
  EXPECT_EQ(r->GetData()[0], 2);
  reader.PutPage(r);
  // Single-user: a cached page is trusted as it is.
  reader.MultiUser = false;
  w = writer.GetPage(0, 2, true, ptTableRecord);
  w->GetData()[0] = 3;
  w->IsDirty = true;
  writer.PutPage(w);
  writer.Commit(0);
  r = reader.GetPage(0, 2, true, ptTableRecord);
  EXPECT_EQ(r->GetData()[0], 2);
  reader.PutPage(r);
}

TEST(PagesCacheManager, ACheckedCachedPageIsReadAgainOnlyWhenSafe) {
  storagetest::TempDir dir;
  storagetest::ShortWaits waits;
  std::string path = dir.File("mu.KMR");
  TKMRPassword pwd;
  pwd.Password = "pw";
  {
    TKMRDiskPageManager pm;
    pm.CreateDatabaseFile(path, pwd, 8, 4096);
    TKMRPage* p = pm.AddPage(0, ptTableRecord);  // page 2
    p->GetData()[0] = 1;
    pm.PutPage(p);
    pm.Commit(0);
  }
  TKMRDiskPageManager reader, writer;
  bool readOnly = false, repair = false, multiUser = true;
  reader.OpenDatabaseFile(path, pwd, readOnly, repair, false, multiUser);
  writer.OpenDatabaseFile(path, pwd, readOnly, repair, false, multiUser);
  reader.PutPage(reader.GetPage(0, 2, true, ptTableRecord));
  TKMRPage* w = writer.GetPage(0, 2, true, ptTableRecord);
  w->GetData()[0] = 2;
  w->IsDirty = true;
  writer.PutPage(w);
  writer.Commit(0);

  // Session 0 pins the cached copy; session 1 is refused before the copy is read again.
  TKMRPage* pinned = reader.GetPage(0, 2, false, ptTableRecord);
  EXPECT_EQ(storagetest::NativeErrorOf([&] { reader.GetPage(1, 2, true, ptTableRecord); }), 20090);
  EXPECT_EQ(pinned->GetData()[0], 1);
  reader.PutPage(pinned);

  // The page changes again in the file and is damaged there: the check reads it, the CRC fails,
  // and the copy leaves the cache, so the next check reads the file again.
  w = writer.GetPage(0, 2, true, ptTableRecord);
  w->IsDirty = true;
  writer.PutPage(w);
  writer.Commit(0);
  std::vector<uint8_t> bytes = storagetest::ReadFileBytes(path);
  bytes[380 + 2 * 4096 + 40] ^= 0xFF;
  storagetest::WriteFileBytes(path, bytes);
  EXPECT_EQ(storagetest::NativeErrorOf([&] { reader.GetPage(0, 2, true, ptTableRecord); }), 30446);
  EXPECT_EQ(reader.CachedPages->Find(2), nullptr);
  EXPECT_EQ(storagetest::NativeErrorOf([&] { reader.GetPage(0, 2, true, ptTableRecord); }), 30446);
}

}  // namespace
