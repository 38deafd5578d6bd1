/*
 * Puts the in-memory page manager through page numbering, growth, refused access, rollback and the
 * stream form. Pages are taken with AddPage or GetPage, changed through GetData, handed back with
 * PutPage and settled for the session by Commit or Rollback, while Block shows the committed bytes
 * directly. The stream tests save a manager, load the bytes into another one and compare, then
 * damage single header values to see the load refused.
 */
#include "engine/storage/memory/KMRMemoryPageManager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/foundation/KMRMemoryStream.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

using storagetest::NativeErrorOf;

namespace {

// Adds a page for the session, stamps its first byte and commits.
int32_t AddCommitted(TKMRMemoryPageManager& pm, uint8_t stamp, int32_t session = 0) {
  TKMRPage* page = pm.AddPage(session, ptAnyPage);
  page->GetData()[0] = stamp;
  // The number is copied while the page is still held; after PutPage the pointer is not used
  // again.
  int32_t no = page->PageNo;
  pm.PutPage(page);
  pm.Commit(session);
  return no;
}

}  // namespace

TEST(MemoryPageManager, NumbersFromZeroGrowingByFiftyAndReusingTheLowestFree) {
  TKMRMemoryPageManager pm;
  for (int32_t i = 0; i < 50; ++i) EXPECT_EQ(AddCommitted(pm, 1), i);
  EXPECT_EQ(pm.Capacity(), 50);
  EXPECT_EQ(AddCommitted(pm, 1), 50);
  EXPECT_EQ(pm.Capacity(), 100);
  EXPECT_EQ(pm.BlockCount(), 100);
  EXPECT_EQ(pm.GetTotalPageCount(), 51);
  // 7 is freed before 3, so getting 3 back first shows that the lowest number wins, not the order
  // of freeing. With both holes filled, 0 to 50 are in use and the next number is 51.
  pm.FreePage(0, 7);
  pm.FreePage(0, 3);
  pm.Commit(0);
  EXPECT_EQ(pm.GetTotalPageCount(), 49);
  EXPECT_EQ(AddCommitted(pm, 1), 3);
  EXPECT_EQ(AddCommitted(pm, 1), 7);
  EXPECT_EQ(AddCommitted(pm, 1), 51);
}

TEST(MemoryPageManager, ReadAndWriteOfANumberNotInUseAreRefused) {
  TKMRMemoryPageManager pm;
  AddCommitted(pm, 1);
  TKMRPage page(&pm);
  // Number 1 lies within the capacity of 50 but only page 0 was added, so being in range is not
  // enough.
  page.PageNo = 1;
  EXPECT_EQ(NativeErrorOf([&] { pm.InternalReadPage(&page); }), 10392);
  EXPECT_EQ(NativeErrorOf([&] { pm.InternalWritePage(&page); }), 10393);
}

// Pages change only through the commit: a rollback leaves the committed bytes and returns the
// numbers the session took.
TEST(MemoryPageManager, RollbackLeavesTheCommittedStateWhole) {
  TKMRMemoryPageManager pm;
  pm.CacheCapacity = 0;  // every read comes from the store
  int32_t a = AddCommitted(pm, 11);

  TKMRPage* page = pm.GetPage(0, a, false, ptAnyPage);
  EXPECT_EQ(page->GetData()[0], 11);
  page->GetData()[0] = 99;
  page->IsDirty = true;
  pm.PutPage(page);
  TKMRPage* added = pm.AddPage(0, ptAnyPage);
  int32_t b = added->PageNo;
  added->GetData()[0] = 42;
  pm.PutPage(added);
  EXPECT_EQ(pm.Block(a)[0], 11);

  pm.Rollback(0);
  EXPECT_EQ(pm.Block(a)[0], 11);
  EXPECT_FALSE(pm.IsAllocated(b));
  page = pm.GetPage(0, a, false, ptAnyPage);
  EXPECT_EQ(page->GetData()[0], 11);
  pm.PutPage(page);

  // The same edit ended by a commit does reach the block, so the 11 seen above is the work of the
  // rollback and not of a write that never arrives.
  page = pm.GetPage(0, a, false, ptAnyPage);
  page->GetData()[0] = 12;
  page->IsDirty = true;
  pm.PutPage(page);
  pm.Commit(0);
  EXPECT_EQ(pm.Block(a)[0], 12);
}

TEST(MemoryPageManager, StreamRoundTrip) {
  TKMRMemoryPageManager pm;
  for (uint8_t i = 0; i < 5; ++i) AddCommitted(pm, static_cast<uint8_t>(i + 1));
  pm.FreePage(0, 2);
  pm.Commit(0);
  TKMRMemoryStream stream;
  pm.SaveToStream(stream);
  // 20 fixed bytes, then the bit set with two 4-byte values and 7 bytes for 50 bits, then all 50
  // blocks, free ones included: 20 + 15 + 204800 = 204835.
  EXPECT_EQ(stream.Size(), 4 + 4 + 4 + 2 + 2 + 4 + (4 + 4 + 7) + 50 * 4096);

  TKMRMemoryPageManager loaded;
  stream.SetPosition(0);
  loaded.LoadFromStream(stream);
  EXPECT_EQ(loaded.Capacity(), 50);
  EXPECT_EQ(loaded.MaxPageNo(), 4);
  EXPECT_EQ(loaded.GetTotalPageCount(), 4);
  EXPECT_FALSE(loaded.IsAllocated(2));
  EXPECT_EQ(loaded.Block(4)[0], 5);
  EXPECT_EQ(AddCommitted(loaded, 9), 2);
}

// A damaged stream is refused before anything is allocated, and the manager keeps its pages.
TEST(MemoryPageManager, LoadRefusesStreamsThatDoNotFit) {
  TKMRMemoryPageManager source;
  AddCommitted(source, 1);
  TKMRMemoryStream good;
  source.SaveToStream(good);
  auto bytes = [&] {
    std::vector<uint8_t> b(static_cast<size_t>(good.Size()));
    std::memcpy(b.data(), good.Memory(), b.size());
    return b;
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    int32_t code;
  };
  // Offsets follow the layout summed in StreamRoundTrip: capacity at 0, page size at 12, header
  // size at 14, the bit set's own count at 20. A capacity of 49 still needs 7 bitmap bytes, so
  // only the disagreement with the stored 50 gives it away.
  const Case cases[] = {
      {"page size", [](std::vector<uint8_t>& b) { kmr_le::Put<uint16_t>(b.data() + 12, 8192); }, kMemoryPagesFormatCode},
      {"header size", [](std::vector<uint8_t>& b) { kmr_le::Put<uint16_t>(b.data() + 14, 40); }, kMemoryPagesFormatCode},
      {"capacity beyond the stream",
       [](std::vector<uint8_t>& b) {
         kmr_le::Put<int32_t>(b.data(), 1000000);
         kmr_le::Put<int32_t>(b.data() + 20, 1000000);  // the bit set agrees
       },
       0 /* any refusal */},
      {"bit count", [](std::vector<uint8_t>& b) { kmr_le::Put<int32_t>(b.data(), 49); }, kMemoryPagesFormatCode},
      {"negative capacity", [](std::vector<uint8_t>& b) { kmr_le::Put<int32_t>(b.data(), -5); }, kMemoryPagesFormatCode},
      {"truncated blocks", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }, kMemoryPagesFormatCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = bytes();
    c.damage(b);
    TKMRMemoryStream stream;
    stream.Write(b.data(), static_cast<int32_t>(b.size()));
    stream.SetPosition(0);
    TKMRMemoryPageManager target;
    // The stamp 77 differs from the source's 1, so a block taken over from a refused stream would
    // show.
    AddCommitted(target, 77);
    int32_t code = NativeErrorOf([&] { target.LoadFromStream(stream); });
    if (c.code) {
      EXPECT_EQ(code, c.code);
    } else {
      EXPECT_NE(code, 0);
    }
    EXPECT_EQ(target.Capacity(), 50);
    EXPECT_EQ(target.Block(0)[0], 77);
    EXPECT_EQ(target.GetTotalPageCount(), 1);
  }
}
