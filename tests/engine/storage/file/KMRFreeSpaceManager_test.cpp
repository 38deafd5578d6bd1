#include "engine/storage/file/KMRFreeSpaceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/file/KMRDiskPageManager.h"
#include "engine/storage/file/KMRPage.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::NativeErrorOf;

class FreeSpaceTest : public ::testing::Test {
 protected:
  void SetUp() override { pm_.CreateDatabaseFile(dir_.File("maps.KMR"), TKMRPassword{}, 8, 4096); }
  TKMRDatabaseFreeSpaceManager& Maps() { return *pm_.FreeSpaceManager; }
  int32_t Total() { return pm_.GetTotalPageCount(); }
  int64_t FileSize() { return pm_.File->GetSize(); }
  uint8_t MapByte(int32_t pageNo, int32_t dataByte) {
    uint8_t b = 0;
    pm_.ReadPagePart(&b, pageNo, 1, static_cast<uint16_t>(40 + dataByte));
    return b;
  }

  storagetest::TempDir dir_;
  storagetest::ShortWaits waits_;
  TKMRDiskPageManager pm_;
};

TEST_F(FreeSpaceTest, FirstPagesAndGrowth) {
  const int32_t expectedTotals[] = {6, 6, 6, 6, 14, 14};
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(Maps().AllocatePage(), 2 + i);
    EXPECT_EQ(Total(), expectedTotals[i]) << i;
  }
  EXPECT_EQ(FileSize(), 380 + 14 * 4096);
  EXPECT_EQ(pm_.GetDatabaseHeader()->LastUsedPage, 7);
  // PFS page 0: pages 0 to 7 used; EAM page 1: extent 0 full, extent 1 never touched.
  EXPECT_EQ(MapByte(0, 0), 0xFF);
  EXPECT_EQ(MapByte(1, 0), 0x03);
}

TEST_F(FreeSpaceTest, FreedPagesAreHandedOutAgain) {
  for (int i = 0; i < 6; ++i) Maps().AllocatePage();
  Maps().FreePage(4);
  EXPECT_EQ(Maps().AllocatePage(), 4);
  EXPECT_EQ(Maps().AllocatePage(), 8);
  Maps().FreePage(3);
  EXPECT_EQ(NativeErrorOf([&] { Maps().FreePage(3); }), 30427);
  EXPECT_FALSE(Maps().IsPageUsed(3));
  EXPECT_TRUE(Maps().IsPageUsed(4));
}

TEST_F(FreeSpaceTest, TheOnlyWriterReadsItsMapsAgainAfterADirectWrite) {
  // The only writer keeps its map pages in memory and skips the check of pages its own growth
  // made; a map byte written directly (as a repair or a damaged file would) ends both.
  ASSERT_TRUE(pm_.IsSoleWriter());
  for (int i = 0; i < 4; ++i) Maps().AllocatePage();  // pages 2 to 5
  uint8_t pfs = static_cast<uint8_t>(MapByte(0, 0) & ~(1u << 3));
  pm_.WritePagePart(&pfs, 0, 1, 40);
  EXPECT_EQ(Maps().AllocatePage(), 3);  // never written: free again
  // Page 4 written as a live page, then marked free directly: the maps are damaged. The page is
  // marked used again and noted, and the allocation takes the next free page (the growth's).
  TKMRPage live(&pm_);
  live.PageNo = 4;
  live.AllocBuffer();
  live.SetPageType(ptTableRecord);
  pm_.InternalWritePage(&live);
  pfs = static_cast<uint8_t>(MapByte(0, 0) & ~(1u << 4));
  pm_.WritePagePart(&pfs, 0, 1, 40);
  EXPECT_EQ(Maps().AllocatePage(), 6);
  EXPECT_TRUE(Maps().IsPageUsed(4));
  EXPECT_EQ(pm_.PagesFoundLive, std::vector<int32_t>{4});
}

TEST_F(FreeSpaceTest, AnEmptiedExtentIsMarkedNotFull) {
  for (int i = 0; i < 14; ++i) Maps().AllocatePage();  // pages 2 to 15
  EXPECT_EQ(MapByte(1, 0) & 0x0C, 0x0C);                // extent 1 full
  for (int32_t p = 8; p < 16; ++p) Maps().FreePage(p);
  EXPECT_EQ((MapByte(1, 0) >> 2) & 3, 1);
}

TEST_F(FreeSpaceTest, ShrinkOnlyByWholeGrowthSteps) {
  struct Case {
    int32_t lastUsed;
    int32_t freed;
    int32_t totalAfter;
  };
  for (const Case& c : {Case{90, 90, 90}, Case{91, 91, 100}}) {
    SCOPED_TRACE(c.lastUsed);
    TKMRDiskPageManager pm;
    pm.CreateDatabaseFile(dir_.File("shrink.KMR"), TKMRPassword{}, 8, 4096);
    while (pm.GetDatabaseHeader()->LastUsedPage < c.lastUsed) pm.FreeSpaceManager->AllocatePage();
    // Make it a file of 100 pages.
    pm.ExtendFile(100 - pm.GetDatabaseHeader()->TotalPageCount);
    pm.WriteHeader(true);
    ASSERT_EQ(pm.GetTotalPageCount(), 100);
    pm.FreeSpaceManager->FreePage(c.freed);
    EXPECT_EQ(pm.GetTotalPageCount(), c.totalAfter);
    EXPECT_EQ(pm.File->GetSize(), 380 + int64_t{c.totalAfter} * 4096);
  }
}

TEST_F(FreeSpaceTest, MapPagePlaces) {
  EXPECT_EQ(Maps().PFSSpan, 32448);
  EXPECT_EQ(Maps().EAMSpan, 129792);
  EXPECT_EQ(Maps().PFSPageNo(1), 32448);
  EXPECT_EQ(Maps().EAMPageNo(0), 1);
  EXPECT_EQ(Maps().EAMPageNo(1), 129793);
  for (int32_t p : {0, 1, 32448, 129792, 129793}) {
    EXPECT_TRUE(Maps().IsMapPage(p)) << p;
    EXPECT_EQ(NativeErrorOf([&] { Maps().CheckNotMapPage(p); }), 30434) << p;
  }
  for (int32_t p : {2, 32449, 129794}) EXPECT_FALSE(Maps().IsMapPage(p)) << p;
  EXPECT_EQ(NativeErrorOf([&] { Maps().CheckNotMapPage(2); }), 0);
  EXPECT_EQ(Maps().GetGrowthStep(), 6);
}

TEST_F(FreeSpaceTest, GrowthAcrossASecondPFSPage) {
  // Pretend the file already holds pages up to just before the second PFS page.
  Maps().AllocatePage();
  pm_.ExtendFile(32440 - Total());
  pm_.GetDatabaseHeader()->LastUsedPage = 32439;
  pm_.WriteHeader(true);
  int32_t p = -1;
  do {
    p = Maps().AllocatePage();
  } while (p < 32440);
  // Pages 32440..32447 were free at the end of the first map range; the next growth skips the
  // new PFS page 32448 and writes it.
  while (p < 32448) p = Maps().AllocatePage();
  EXPECT_EQ(p, 32449);
  EXPECT_TRUE(Maps().IsPageUsed(32448));
  uint8_t type[2];
  pm_.ReadPagePart(type, 32448, 2, 8);
  EXPECT_EQ(type[0], ptPFS);
}

// Makes the file one of `total` pages whose pages 0 to lastUsed are in use, writing every map
// page directly as the allocations would have left it (quick also for files far beyond a map span).
void FillFile(TKMRDiskPageManager& pm, int32_t lastUsed, int32_t total) {
  TKMRDatabaseFreeSpaceManager& maps = *pm.FreeSpaceManager;
  pm.ExtendFile(total - pm.GetDatabaseHeader()->TotalPageCount);
  auto used = [&](int32_t p) { return p < total && (p <= lastUsed || maps.IsMapPage(p)); };
  for (int32_t j = 0; maps.PFSPageNo(j) < total; ++j) {
    TKMRPage page(&pm);
    page.PageNo = maps.PFSPageNo(j);
    page.AllocBuffer();
    page.SetPageType(ptPFS);
    for (int32_t b = 0; b < maps.PFSSpan; ++b) {
      if (used(page.PageNo + b)) page.GetData()[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
    }
    pm.InternalWritePage(&page);
  }
  for (int32_t k = 0; k * maps.EAMSpan < total; ++k) {
    TKMRPage page(&pm);
    page.PageNo = maps.EAMPageNo(k);
    page.AllocBuffer();
    page.SetPageType(ptEAM);
    for (int32_t e = 0; e < maps.EAMExtents; ++e) {
      int32_t first = k * maps.EAMSpan + e * maps.ExtentSize;
      if (first >= total) break;
      bool full = true;
      for (int32_t p = first; p < first + maps.ExtentSize; ++p) full = full && used(p);
      page.GetData()[e / 4] |= static_cast<uint8_t>((full ? 3u : 1u) << (2 * (e % 4)));
    }
    pm.InternalWritePage(&page);
  }
  pm.GetDatabaseHeader()->LastUsedPage = lastUsed;
  pm.WriteHeader(true);
}

TEST_F(FreeSpaceTest, AShrinkKeepsTheEAMPageOfTheLastGroup) {
  // The second EAM group starts with a PFS page (t) followed by its EAM page (t + 1). Pages 0 to
  // t + 2 are in use and the page count is chosen so that freeing page t + 2 cuts whole growth
  // steps down to t + 1 pages: the file would end on the PFS page without the EAM page after it.
  // A page size of 64 gives the same layout as 4096 on a file a few hundred pages long.
  for (uint16_t pageSize : {uint16_t{64}, uint16_t{4096}}) {
    SCOPED_TRACE(pageSize);
    TKMRDiskPageManager pm;
    pm.CreateDatabaseFile(dir_.File("group.KMR"), TKMRPassword{}, 8, pageSize);
    TKMRDatabaseFreeSpaceManager& maps = *pm.FreeSpaceManager;
    const int32_t t = maps.EAMSpan;
    ASSERT_EQ(maps.PFSPageNo(t / maps.PFSSpan), t);
    ASSERT_EQ(maps.EAMPageNo(1), t + 1);
    auto keptByWholeSteps = [t](int32_t count) {
      int32_t step = std::max(count / 10, 8);
      return count - ((count - t) / step) * step;  // the last used page will be t - 1
    };
    int32_t total = t + 3;
    while (keptByWholeSteps(total) != t + 1) ++total;
    FillFile(pm, t + 2, total);

    maps.FreePage(t + 2);
    EXPECT_EQ(pm.GetDatabaseHeader()->LastUsedPage, t - 1);
    EXPECT_EQ(pm.GetTotalPageCount(), t + 2);
    EXPECT_EQ(pm.File->GetSize(), 380 + int64_t{t + 2} * pageSize);
    uint8_t type[2] = {};
    pm.ReadPagePart(type, t + 1, 2, 8);
    EXPECT_EQ(type[0], ptEAM);
    // The maps still serve: the next pages handed out are t + 2, t + 3, ... and can be freed.
    int32_t code = 0;
    for (int32_t i = 0; i < 10 && code == 0; ++i) {
      int32_t p = -1;
      code = NativeErrorOf([&] { p = maps.AllocatePage(); });
      EXPECT_EQ(code, 0) << "allocation " << i;
      EXPECT_EQ(p, code == 0 ? t + 2 + i : -1);
    }
    if (code != 0) continue;
    EXPECT_EQ(NativeErrorOf([&] { maps.FreePage(t + 5); }), 0);
    EXPECT_EQ(maps.AllocatePage(), t + 5);
  }
}

TEST_F(FreeSpaceTest, AddressingErrors) {
  Maps().AllocatePage();
  EXPECT_EQ(NativeErrorOf([&] { Maps().SetPageState(6, true); }), 30430);
  EXPECT_EQ(NativeErrorOf([&] { Maps().SetPageState(2, true); }), 30425);
}

// Fails the k-th write, size change or flush of any database file (after it happened) while it
// lives; counts the events and remembers their kinds.
class FailAt {
 public:
  explicit FailAt(int k) {
    SetDatabaseFileObserver([this, k](TKMRFileEvent kind, int64_t position, int64_t) {
      events.push_back({kind, position});
      if (static_cast<int>(events.size()) == k) RaiseKMR(99999, "injected failure");
    });
  }
  ~FailAt() { SetDatabaseFileObserver(nullptr); }
  std::vector<std::pair<TKMRFileEvent, int64_t>> events;
};

// Files in which the next allocation grows the file and hands out firstFree.
struct GrowthCase {
  const char* name;
  void (*prepare)(TKMRDiskPageManager& pm);
  int32_t firstFree;
};

void NewFile(TKMRDiskPageManager&) {}

// Pages 0 to 32439 in use (maps written directly): the growth writes the second PFS page.
void BeforeSecondPFS(TKMRDiskPageManager& pm) {
  pm.FreeSpaceManager->AllocatePage();
  pm.ExtendFile(32440 - pm.GetDatabaseHeader()->TotalPageCount);
  std::vector<uint8_t> pfs(4055, 0xFF);
  pm.WritePagePart(pfs.data(), 0, static_cast<uint16_t>(pfs.size()), 40);
  std::vector<uint8_t> eam(1014, 0xFF);
  eam.back() = 0x3F;
  pm.WritePagePart(eam.data(), 1, static_cast<uint16_t>(eam.size()), 40);
  pm.GetDatabaseHeader()->LastUsedPage = 32439;
  pm.WriteHeader(true);
}

TEST_F(FreeSpaceTest, AGrowthThatFailsLeavesTheFileAllocating) {
  const GrowthCase cases[] = {{"new file", NewFile, 2}, {"second PFS page", BeforeSecondPFS, 32440}};
  for (const GrowthCase& c : cases) {
    bool finished = false;
    for (int k = 1; !finished && k < 20; ++k) {
      SCOPED_TRACE(std::string(c.name) + ", failure at event " + std::to_string(k));
      TKMRDiskPageManager pm;
      pm.CreateDatabaseFile(dir_.File("fail.KMR"), TKMRPassword{}, 8, 4096);
      c.prepare(pm);
      {
        FailAt fail(k);
        int32_t code = NativeErrorOf([&] { pm.FreeSpaceManager->AllocatePage(); });
        finished = code == 0;
        if (!finished) {
          EXPECT_EQ(code, 99999);
        }
      }
      // Whatever was written, the next allocations succeed and hand out distinct free pages.
      std::vector<int32_t> pages;
      for (int i = 0; i < 12; ++i) {
        int32_t p = -1;
        ASSERT_EQ(NativeErrorOf([&] { p = pm.FreeSpaceManager->AllocatePage(); }), 0) << "allocation " << i;
        EXPECT_GE(p, c.firstFree);
        EXPECT_FALSE(pm.FreeSpaceManager->IsMapPage(p));
        for (int32_t q : pages) EXPECT_NE(p, q);
        pages.push_back(p);
      }
    }
    EXPECT_TRUE(finished) << c.name;
  }
}

TEST_F(FreeSpaceTest, GrowthIsFlushedBeforeTheHeader) {
  // A writer that shares the file with other processes, with new map pages (PFS page 0 and EAM
  // page 1) and without: the longer file and its maps are on the disk before the header counts
  // the new pages.
  // The first allocation makes pages 0 to 5 (page 2 handed out); after 3, 4 and 5 the next one
  // grows the file again, with no new map page.
  const std::string path = pm_.File->FileName;
  pm_.CloseDatabaseFile();
  bool readOnly = false, repair = false, multiUser = true;
  pm_.OpenDatabaseFile(path, TKMRPassword{}, readOnly, repair, false, multiUser);
  ASSERT_TRUE(pm_.MultiUser);
  for (int before : {0, 3}) {
    for (int i = 0; i < before; ++i) Maps().AllocatePage();
    FailAt trace(0);
    Maps().AllocatePage();
    ASSERT_GE(trace.events.size(), 2u);
    const auto& last = trace.events.back();
    EXPECT_EQ(last.first, TKMRFileEvent::Write);
    EXPECT_EQ(last.second, 0);  // the header
    EXPECT_EQ(trace.events[trace.events.size() - 2].first, TKMRFileEvent::Flush);
  }
}

TEST_F(FreeSpaceTest, TheOnlyWritersGrowthWaitsForTheCommit) {
  // A single-user writer: a growth neither flushes nor writes the header, nor yet lengthens the
  // file; the counts and the length wait in memory (allocations go on from them) until the
  // commit writes them after its journal, the length first.
  auto countInFile = [&] {
    std::vector<uint8_t> bytes = storagetest::ReadFileBytes(pm_.File->FileName);
    return kmr_le::Get<int32_t>(&bytes[30]);
  };
  for (int before : {0, 3}) {
    for (int i = 0; i < before; ++i) Maps().AllocatePage();
    FailAt trace(0);
    Maps().AllocatePage();
    for (const auto& [kind, position] : trace.events) {
      EXPECT_NE(kind, TKMRFileEvent::Flush);
      EXPECT_NE(kind, TKMRFileEvent::SetSize);
      EXPECT_FALSE(kind == TKMRFileEvent::Write && position == 0) << "header written";
    }
    EXPECT_TRUE(pm_.CountsAhead());
    EXPECT_EQ(countInFile(), 0);
    EXPECT_EQ(FileSize(), 380 + int64_t{4096} * Total());
  }
  // The file holds the map pages written so far, not yet the pages of the growths after them.
  EXPECT_LT(static_cast<int64_t>(storagetest::ReadFileBytes(pm_.File->FileName).size()), FileSize());
  EXPECT_EQ(Total(), 14);
  TKMRPage* p = pm_.AddPage(0, ptTableRecord);
  pm_.PutPage(p);
  pm_.Commit(0);
  EXPECT_FALSE(pm_.CountsAhead());
  EXPECT_EQ(countInFile(), Total());
  EXPECT_EQ(static_cast<int64_t>(storagetest::ReadFileBytes(pm_.File->FileName).size()), 380 + int64_t{4096} * Total());
}

TEST_F(FreeSpaceTest, TheOnlyWritersMapChangesWaitForTheCommit) {
  // Allocations and frees of the only writer outside a commit write no map page and take no
  // header lock; the commit writes each changed map page once, after its journal (which holds
  // the page's image) is flushed. Until then the file's maps are those of the last commit: a
  // crash leaves no page marked used.
  auto pfsByteInFile = [&] { return storagetest::ReadFileBytes(pm_.File->FileName)[380 + 40]; };
  TKMRPage* first = pm_.AddPage(0, ptTableRecord);  // page 2, with the growth's new map pages
  pm_.PutPage(first);
  pm_.Commit(0);
  ASSERT_EQ(pfsByteInFile(), 0x07);
  {
    FailAt trace(0);
    std::vector<int32_t> pages;
    for (int i = 0; i < 3; ++i) {
      TKMRPage* p = pm_.AddPage(0, ptTableRecord);  // pages 3 to 5: no growth
      pages.push_back(p->PageNo);
      pm_.PutPage(p);
    }
    EXPECT_EQ(pages, (std::vector<int32_t>{3, 4, 5}));
    EXPECT_TRUE(trace.events.empty());
    EXPECT_EQ(pfsByteInFile(), 0x07);
    EXPECT_TRUE(Maps().IsPageUsed(5));
    pm_.Commit(0);
    int mapWrites = 0;
    bool journalFlushed = false;
    for (const auto& [kind, position] : trace.events) {
      journalFlushed = journalFlushed || kind == TKMRFileEvent::JournalFlush;
      if (kind == TKMRFileEvent::Write && (position == 380 || position == 380 + 4096)) {
        ++mapWrites;
        EXPECT_TRUE(journalFlushed);
      }
    }
    EXPECT_EQ(mapWrites, 1);  // the PFS page; the extent is not full yet
  }
  EXPECT_EQ(pfsByteInFile(), 0x3F);
  // A rollback gives the pages back in memory; the file's maps never showed them.
  TKMRPage* p = pm_.AddPage(0, ptTableRecord);
  EXPECT_EQ(p->PageNo, 6);
  pm_.PutPage(p);
  pm_.Rollback(0);
  EXPECT_EQ(pfsByteInFile(), 0x3F);
  EXPECT_FALSE(Maps().IsPageUsed(6));
  // A direct read of a map page sees the changes kept in memory.
  EXPECT_EQ(Maps().AllocatePage(), 6);
  EXPECT_EQ(MapByte(0, 0), 0x7F);
  // The close writes them too. A writer that shares the file writes at once; page 6 lies past
  // the count no commit wrote, so it is free whatever its bit says.
  const std::string path = pm_.File->FileName;
  pm_.CloseDatabaseFile();
  EXPECT_EQ(pfsByteInFile(), 0x7F);
  bool readOnly = false, repair = false, multiUser = true;
  pm_.OpenDatabaseFile(path, TKMRPassword{}, readOnly, repair, false, multiUser);
  EXPECT_EQ(Maps().AllocatePage(), 6);
  EXPECT_EQ(Maps().AllocatePage(), 7);
  EXPECT_EQ(pfsByteInFile(), 0xFF);
}

}  // namespace

namespace {

// A file of data pages 2 to 61 (page 0 and 1 the maps), written and committed, as bytes.
std::vector<uint8_t> SixtyPages(const std::string& path) {
  return storagetest::CommittedNumberedPages(path, TKMRPassword{}, 61);
}

std::vector<int32_t> Pages(int32_t from, int32_t to) {
  std::vector<int32_t> pages;
  for (int32_t p = from; from <= to ? p <= to : p >= to; p += from <= to ? 1 : -1) pages.push_back(p);
  return pages;
}

}  // namespace

// The frees of a commit change the maps in one pass, each map page written once after the
// journal's flush; the file they leave (maps, freed marks, header counts, the cut of a free tail)
// is byte for byte the one the same pages given back one at a time leave (the map pages' write
// counters aside), for the file's only writer and for a writer that shares it.
TEST_F(FreeSpaceTest, TheFreesOfACommitLeaveWhatSingleFreesLeave) {
  struct Case {
    const char* name;
    std::vector<int32_t> freed;
  };
  const Case cases[] = {
      {"pages in the middle", {10, 11, 12, 30, 31}},
      {"the tail, last page first", Pages(61, 40)},
      {"the tail, first page first", Pages(40, 61)},
      {"the last used page among others", {61, 5, 60, 20, 59, 58, 7, 57}},
      {"every page", Pages(2, 61)},
  };
  const std::vector<uint8_t> start = SixtyPages(dir_.File("start.KMR"));
  for (const Case& c : cases) {
    for (bool shared : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (shared ? ", shared" : ", only writer"));
      auto open = [&](TKMRDiskPageManager& pm, const std::string& path) {
        storagetest::WriteFileBytes(path, start);
        bool readOnly = false, repair = false, multiUser = shared;
        pm.OpenDatabaseFile(path, TKMRPassword{}, readOnly, repair, false, multiUser);
        ASSERT_EQ(pm.IsSoleWriter(), !shared);
      };
      const std::string one = dir_.File("one.KMR"), run = dir_.File("run.KMR");
      {
        TKMRDiskPageManager pm;
        open(pm, one);
        for (int32_t p : c.freed) pm.InternalFreePage(p);
        // The header as a commit leaves it: its counter raised, State 2.
        pm.GetDatabaseHeader()->CommitCounter += 1;
        pm.WriteHeader(true);
        pm.CloseDatabaseFile();
      }
      {
        TKMRDiskPageManager pm;
        open(pm, run);
        for (int32_t p : c.freed) pm.FreePage(0, p);
        FailAt trace(0);
        pm.Commit(0);
        std::map<int64_t, int> mapWrites;
        bool journalFlushed = false;
        for (const auto& [kind, position] : trace.events) {
          journalFlushed = journalFlushed || kind == TKMRFileEvent::JournalFlush;
          if (kind == TKMRFileEvent::Write && (position == 380 || position == 380 + 4096)) {
            ++mapWrites[position];
            EXPECT_TRUE(journalFlushed);
          }
        }
        for (const auto& [position, writes] : mapWrites) EXPECT_EQ(writes, 1) << "map page at " << position;
        EXPECT_EQ(mapWrites.count(380), 1u);
        pm.CloseDatabaseFile();
      }
      // The map pages' modification counters count their writes: fewer in one pass.
      std::vector<uint8_t> single = storagetest::ReadFileBytes(one), batched = storagetest::ReadFileBytes(run);
      for (std::vector<uint8_t>* bytes : {&single, &batched}) {
        for (size_t counter : {380 + 4, 380 + 4096 + 4}) {
          if (bytes->size() >= counter + 4) std::memset(bytes->data() + counter, 0, 4);
        }
      }
      EXPECT_TRUE(single == batched);
    }
  }
}

// A run of frees that meets a page already free stops there: the pages before it are free, the
// count of pages done says so, and the maps stay as they were for the rest.
TEST_F(FreeSpaceTest, ARunOfFreesStopsAtAPageAlreadyFree) {
  for (int i = 0; i < 12; ++i) Maps().AllocatePage();  // pages 2 to 13
  size_t freed = 0;
  std::vector<int32_t> marked;
  const std::vector<int32_t> pages = {4, 5, 4, 6};
  EXPECT_EQ(NativeErrorOf([&] { Maps().FreePages(pages, freed, [&](int32_t p) { marked.push_back(p); }); }), 30427);
  EXPECT_EQ(freed, 2u);
  EXPECT_EQ(marked, (std::vector<int32_t>{4, 5, 4}));
  EXPECT_FALSE(Maps().IsPageUsed(4));
  EXPECT_FALSE(Maps().IsPageUsed(5));
  EXPECT_TRUE(Maps().IsPageUsed(6));
  // The rest goes on from where the run stopped.
  freed = 3;
  Maps().FreePages(pages, freed, [](int32_t) {});
  EXPECT_EQ(freed, 4u);
  EXPECT_FALSE(Maps().IsPageUsed(6));
  EXPECT_EQ(Maps().AllocatePage(), 4);
}
