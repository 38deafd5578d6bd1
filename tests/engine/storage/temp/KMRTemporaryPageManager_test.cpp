/*
 * Checks how temporary pages are divided between memory and a page file: numbers below a limit
 * fixed at construction stay in memory, higher ones go to a file that is made when first needed.
 * The helpers pin the memory limit, commit stamped pages and read them back with the cache turned
 * off, so the store itself answers. On top of that come the reuse of freed numbers, the
 * memory-only mode that ignores the limit, and a rollback across both places.
 */
#include "engine/storage/temp/KMRTemporaryPageManager.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/foundation/KMRMemoryManager.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

using storagetest::NativeErrorOf;

namespace {

// A manager made while free memory is pinned so that a tenth of it is memoryPages pages.
std::unique_ptr<TKMRTemporaryPageManager> MakeManager(int32_t memoryPages, bool memoryOnly) {
  // The manager takes its page limit while it is constructed, so the global limit is changed just
  // around that and put back for other tests. For 10 pages it is 10 * 10 * 4096 = 409600 bytes.
  int64_t saved = EngineMemoryManager().MemoryLimit();
  EngineMemoryManager().SetMemoryLimit(int64_t{memoryPages} * 10 * 4096);
  auto pm = std::make_unique<TKMRTemporaryPageManager>(memoryOnly);
  EngineMemoryManager().SetMemoryLimit(saved);
  pm->CacheCapacity = 0;  // every read comes from the store
  return pm;
}

// Stamps the first and the last byte of the 4096, so a page stored or read only in part is noticed
// by FirstByte. The page is put back before the commit and must not be used afterwards.
int32_t AddCommitted(TKMRPageManager& pm, uint8_t stamp) {
  TKMRPage* page = pm.AddPage(0, ptAnyPage);
  page->GetData()[0] = stamp;
  page->GetData()[4095] = stamp;
  int32_t no = page->PageNo;
  pm.PutPage(page);
  pm.Commit(0);
  return no;
}

uint8_t FirstByte(TKMRPageManager& pm, int32_t pageNo) {
  TKMRPage* page = pm.GetPage(0, pageNo, false, ptAnyPage);
  uint8_t b = page->GetData()[0];
  EXPECT_EQ(page->GetData()[4095], b);
  pm.PutPage(page);
  return b;
}

}  // namespace

TEST(TemporaryPageManager, PagesBeyondTheMemoryLimitGoToTheFile) {
  auto pm = MakeManager(10, false);
  ASSERT_EQ(pm->MemoryPageLimit(), 10);
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(AddCommitted(*pm, static_cast<uint8_t>(i + 1)), i);
  EXPECT_EQ(pm->PageFile(), nullptr);
  EXPECT_EQ(AddCommitted(*pm, 11), 10);
  ASSERT_NE(pm->PageFile(), nullptr);
  EXPECT_EQ(pm->PageFile()->Size(), 67584);
  EXPECT_EQ(pm->GetTotalPageCount(), 11);
  for (int32_t i = 0; i <= 10; ++i) EXPECT_EQ(FirstByte(*pm, i), i + 1);

  // A freed file number is not handed out again; a freed memory number is, while numbers
  // below the limit remain to be handed out.
  pm->FreePage(0, 10);
  // Page 10 was the only one in the file. Its number stays unused, so the next page is 11 and the
  // probe below can ask for a page that no longer exists.
  pm->Commit(0);
  EXPECT_EQ(AddCommitted(*pm, 12), 11);
  EXPECT_EQ(FirstByte(*pm, 11), 12);
  // A page object made by hand goes straight to the store's read and write, past the allocation
  // checks of GetPage.
  TKMRPage probe(pm.get());
  probe.PageNo = 10;
  EXPECT_EQ(NativeErrorOf([&] { pm->InternalReadPage(&probe); }), 10396);
  EXPECT_EQ(NativeErrorOf([&] { pm->InternalWritePage(&probe); }), 10397);
}

TEST(TemporaryPageManager, MemoryOnlyNeverMakesAFile) {
  auto pm = MakeManager(2, true);
  // Sixty pages against a limit of two: a store that heeded the limit would have made its file at
  // the third.
  for (int32_t i = 0; i < 60; ++i) AddCommitted(*pm, static_cast<uint8_t>(i));
  EXPECT_EQ(pm->PageFile(), nullptr);
  EXPECT_EQ(FirstByte(*pm, 59), 59);
}

TEST(TemporaryPageManager, RollbackLeavesMemoryAndFilePagesAsCommitted) {
  // With a limit of one page, page 0 stays in memory and page 1 goes to the file, so one rollback
  // covers both kinds.
  auto pm = MakeManager(1, false);
  int32_t inMemory = AddCommitted(*pm, 5);
  int32_t inFile = AddCommitted(*pm, 6);
  ASSERT_EQ(inFile, 1);
  for (int32_t no : {inMemory, inFile}) {
    TKMRPage* page = pm->GetPage(0, no, false, ptAnyPage);
    page->GetData()[0] = 99;
    page->GetData()[4095] = 99;
    // GetPage hands out the page without noting changes; the flag is what makes this an
    // uncommitted change for the rollback to undo.
    page->IsDirty = true;
    pm->PutPage(page);
  }
  TKMRPage* added = pm->AddPage(0, ptAnyPage);
  int32_t addedNo = added->PageNo;
  pm->PutPage(added);
  pm->Rollback(0);
  EXPECT_EQ(FirstByte(*pm, inMemory), 5);
  EXPECT_EQ(FirstByte(*pm, inFile), 6);
  // The page added in the session must vanish too: its number is free again and the count returns
  // to the two committed pages.
  EXPECT_FALSE(pm->IsAllocated(addedNo));
  EXPECT_EQ(pm->GetTotalPageCount(), 2);
}
