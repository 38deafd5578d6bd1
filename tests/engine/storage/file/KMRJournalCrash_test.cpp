// Crashes inside commits: at every file event of a commit (and of the allocations before it) the
// process ends, by a kill or by a power cut that loses or tears the writes since the last flush.
// The reopened file must show exactly the last completed commit or the new one, page by page,
// never report a need of repair, and go on handing out only free pages.
//
// In this process the crash is simulated by the fault layer of the file (every k, every mode,
// plain and encrypted). Through the storage peer a real process is killed; the peer matrix runs
// for every k with plain files, and with encrypted files and power cuts too when the environment
// variable QUORVEL_FULL_CRASH_MATRIX is set to 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/file/KMRDiskPageManager.h"
#include "engine/storage/file/KMRJournal.h"
#include "tests/engine/storage/support/PeerProcess.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::NativeErrorOf;
constexpr auto Pwd = [](const std::string& text) { return storagetest::PasswordOf(text); };

// One change of a case: write a page, add a page, free a page.
struct Step {
  char op;  // 'w', 'a', 'f'
  int32_t page;
  uint8_t value;
};

struct CrashCase {
  const char* name;
  std::vector<Step> steps;
};

// The starting file holds the data pages 2 to 21, each filled with its own number; 22 pages.
constexpr int32_t kFirstData = 2, kLastData = 21;

std::vector<CrashCase> Cases() {
  CrashCase inPlace{"pages changed in place", {{'w', 3, 0xA3}, {'w', 7, 0xA7}, {'w', 11, 0xAB}}};
  CrashCase added{"pages added past the end", {{'w', 5, 0xB5}}};
  for (int i = 0; i < 10; ++i) added.steps.push_back({'a', -1, static_cast<uint8_t>(0xC0 + i)});
  // Freeing 21 down to 12 leaves 10 free pages at the end: the file is cut by a growth step.
  CrashCase freed{"pages freed and the file trimmed", {{'w', 4, 0xD4}}};
  for (int32_t p = kLastData; p >= 12; --p) freed.steps.push_back({'f', p, 0});
  return {inPlace, added, freed};
}

// How the process ends: killed (prefix -2), or a power cut that drops (-1) or tears (n bytes of
// the newest write kept) the writes since the last flush.
const int64_t kModes[] = {-2, -1, 41, 2000};

std::string ModeName(int64_t prefix) {
  return prefix == -2 ? "killed" : prefix == -1 ? "power lost" : "torn at " + std::to_string(prefix);
}

std::map<int32_t, uint8_t> OldPages() {
  std::map<int32_t, uint8_t> pages;
  for (int32_t p = kFirstData; p <= kLastData; ++p) pages[p] = static_cast<uint8_t>(p);
  return pages;
}

bool FullMatrix() {
  const char* v = std::getenv("QUORVEL_FULL_CRASH_MATRIX");
  return v && std::string(v) == "1";
}

class JournalCrashTest : public ::testing::Test {
 protected:
  // The starting file, plain or encrypted, as bytes.
  std::vector<uint8_t> StartingFile(const std::string& password) {
    std::string path = dir_.File("start.KMR");
    TKMRDiskPageManager pm;
    pm.CreateDatabaseFile(path, Pwd(password), 8, 4096);
    for (int32_t p = kFirstData; p <= kLastData; ++p) {
      TKMRPage* page = pm.AddPage(0, ptTableRecord);
      EXPECT_EQ(page->PageNo, p);
      std::memset(page->GetData(), p, pm.PageDataSize);
      pm.PutPage(page);
    }
    pm.Commit(0);
    EXPECT_EQ(pm.GetTotalPageCount(), 22);
    pm.CloseDatabaseFile();
    return storagetest::ReadFileBytes(path);
  }

  // Every page of the map is readable and filled with its value.
  static void ExpectPages(TKMRDiskPageManager& pm, const std::map<int32_t, uint8_t>& pages) {
    std::vector<uint8_t> want(pm.PageDataSize);
    for (const auto& [page, value] : pages) {
      TKMRPage* p = nullptr;
      ASSERT_EQ(NativeErrorOf([&] { p = pm.GetPage(0, page, false, ptTableRecord); }), 0) << "page " << page;
      std::fill(want.begin(), want.end(), value);
      EXPECT_EQ(std::memcmp(p->GetData(), want.data(), want.size()), 0) << "page " << page;
      pm.PutPage(p);
    }
  }

  // Opens the file after a crash and checks it against the pages before and after the commit;
  // counts the opens that played a journal back.
  void CheckReopened(const std::string& path, const std::string& password, const std::map<int32_t, uint8_t>& newPages,
                     const std::vector<int32_t>& freed, int32_t counterBefore, bool finished) {
    TKMRDiskPageManager pm;
    bool readOnly = false, needsRepair = true, multiUser = false;
    pm.OpenDatabaseFile(path, Pwd(password), readOnly, needsRepair, false, multiUser);
    EXPECT_FALSE(needsRepair);
    EXPECT_FALSE(readOnly);
    EXPECT_FALSE(std::filesystem::exists(TKMRJournal::PathFor(path)));
    recoveries_ += pm.RecoveredAtOpen ? 1 : 0;
    int32_t counter = pm.GetDatabaseHeader()->CommitCounter;
    bool isNew = counter == counterBefore + 1;
    if (finished) {
      EXPECT_TRUE(isNew);
    } else {
      EXPECT_TRUE(isNew || counter == counterBefore) << counter;
    }
    const std::map<int32_t, uint8_t> expected = isNew ? newPages : OldPages();
    auto checkPages = [&] { ExpectPages(pm, expected); };
    checkPages();
    if (isNew) {
      for (int32_t p : freed) EXPECT_TRUE(p >= pm.GetTotalPageCount() || !pm.FreeSpaceManager->IsPageUsed(p)) << p;
    }
    // The file goes on: new pages are free ones, and the committed pages stay.
    std::vector<int32_t> added;
    for (int i = 0; i < 5; ++i) {
      TKMRPage* p = nullptr;
      ASSERT_EQ(NativeErrorOf([&] { p = pm.AddPage(0, ptTableRecord); }), 0) << "allocation " << i;
      std::memset(p->GetData(), 0xEE, pm.PageDataSize);
      EXPECT_EQ(expected.count(p->PageNo), 0u) << "page in use handed out: " << p->PageNo;
      pm.PutPage(p);
    }
    ASSERT_EQ(NativeErrorOf([&] { pm.Commit(0); }), 0);
    checkPages();
  }

  // Runs a case's commit once for every crash point k (1, 2, ... until the commit completes),
  // every mode and password, each time on a fresh copy of the starting file, and checks the file
  // reopened after each crash. run answers whether the commit completed.
  using CrashRun = std::function<bool(const std::string& path, const std::string& password, const CrashCase& c, int k,
                                      int64_t mode, std::map<int32_t, uint8_t>& newPages, std::vector<int32_t>& freed)>;
  // counterBefore: the commit counter the file holds when the crashing commit begins.
  void RunMatrix(const std::vector<std::string>& passwords, const std::vector<int64_t>& modes, const CrashRun& run,
                 int32_t counterBefore = 1) {
    for (const std::string& password : passwords) {
      std::vector<uint8_t> start = StartingFile(password);
      for (const CrashCase& c : Cases()) {
        for (int64_t mode : modes) {
          bool finished = false;
          recoveries_ = 0;
          for (int k = 1; !finished && k < 200; ++k) {
            SCOPED_TRACE(std::string(c.name) + (password.empty() ? ", plain, " : ", encrypted, ") + ModeName(mode) +
                         " at event " + std::to_string(k));
            std::string path = dir_.File("crash.KMR");
            storagetest::WriteFileBytes(path, start);
            std::map<int32_t, uint8_t> newPages;
            std::vector<int32_t> freed;
            finished = run(path, password, c, k, mode, newPages, freed);
            CheckReopened(path, password, newPages, freed, counterBefore, finished);
            if (HasFailure()) return;
          }
          EXPECT_TRUE(finished) << c.name;
          EXPECT_GT(recoveries_, 0) << c.name;  // some crashes left a commit half written
        }
      }
    }
  }

  storagetest::TempDir dir_;
  storagetest::ShortWaits waits_;
  int recoveries_ = 0;
};

// Ends "the process" at the k-th file event from its construction: the power cut (when asked)
// is applied, the files freeze, and the exception unwinds through the engine.
class CrashAt {
 public:
  struct Crash {};
  CrashAt(int k, int64_t prefix) {
    if (prefix >= -1) SetPowerLossRecording(true);
    SetDatabaseFileObserver([this, k, prefix](TKMRFileEvent, int64_t, int64_t) {
      if (++events_ != k) return;
      if (prefix >= -1) SimulatePowerLoss(prefix);
      FreezeDatabaseFiles(true);
      crashed = true;
      throw Crash();
    });
  }
  ~CrashAt() {
    SetDatabaseFileObserver(nullptr);
    FreezeDatabaseFiles(false);
    SetPowerLossRecording(false);
  }
  bool crashed = false;

 private:
  int events_ = 0;
};

// Runs the steps and the commit; answers the pages the commit leaves (numbers of added pages
// included) and whether the commit completed.
bool RunSteps(TKMRDiskPageManager& pm, const CrashCase& c, std::map<int32_t, uint8_t>& newPages,
              std::vector<int32_t>& freed) {
  newPages = OldPages();
  freed.clear();
  try {
    for (const Step& s : c.steps) {
      if (s.op == 'w') {
        TKMRPage* p = pm.GetPage(0, s.page, false, ptTableRecord);
        std::memset(p->GetData(), s.value, pm.PageDataSize);
        p->IsDirty = true;
        pm.PutPage(p);
        newPages[s.page] = s.value;
      } else if (s.op == 'a') {
        TKMRPage* p = pm.AddPage(0, ptTableRecord);
        std::memset(p->GetData(), s.value, pm.PageDataSize);
        newPages[p->PageNo] = s.value;
        pm.PutPage(p);
      } else {
        pm.FreePage(0, s.page);
        newPages.erase(s.page);
        freed.push_back(s.page);
      }
    }
    pm.Commit(0);
    return true;
  } catch (const CrashAt::Crash&) {
    return false;
  } catch (const EKMRException&) {
    // The frozen files refused what the engine tried after the crash.
    return false;
  }
}

// Rewrites every data page with the bytes it holds and commits: the file's contents stay, its
// counter rises, and the journal (kept open by the file's only writer) ends up longer than that of
// any crash case's commit.
void CommitEveryPageUnchanged(TKMRDiskPageManager& pm) {
  for (int32_t page = kFirstData; page <= kLastData; ++page) {
    TKMRPage* p = pm.GetPage(0, page, false, ptTableRecord);
    p->IsDirty = true;
    pm.PutPage(p);
  }
  pm.Commit(0);
}

// A case's commit in this process, crashing at event k; after a first commit of the same object
// when priorCommit asks.
auto InProcessRun(bool priorCommit) {
  return [priorCommit](const std::string& path, const std::string& password, const CrashCase& c, int k, int64_t mode,
                       std::map<int32_t, uint8_t>& newPages, std::vector<int32_t>& freed) {
    TKMRDiskPageManager pm;
    bool readOnly = false, needsRepair = false, multiUser = false;
    pm.OpenDatabaseFile(path, Pwd(password), readOnly, needsRepair, false, multiUser);
    if (priorCommit) {
      CommitEveryPageUnchanged(pm);
      EXPECT_GT(std::filesystem::file_size(TKMRJournal::PathFor(path)), 20u * 4096);
    }
    CrashAt crash(k, mode);
    bool finished = RunSteps(pm, c, newPages, freed);
    EXPECT_NE(finished, crash.crashed);
    return finished;
  };
}

TEST_F(JournalCrashTest, EveryEventOfACommitInThisProcess) {
  RunMatrix({"", "pw"}, {std::begin(kModes), std::end(kModes)}, InProcessRun(false));
}

// The same crashes in the second commit of an object: its journal is the one the first commit
// kept open and emptied, written over from the start with the first commit's longer records
// beyond its end. Recovery must play back exactly the second commit's before-images.
TEST_F(JournalCrashTest, EveryEventOfACommitOverAKeptJournal) {
  RunMatrix({"", "pw"}, {std::begin(kModes), std::end(kModes)}, InProcessRun(true), 2);
}

// What the first commit over a kept journal flushes to it is read back as exactly its own
// records: the older records beyond them are not taken.
TEST_F(JournalCrashTest, AJournalWrittenOverAnOlderOneHoldsOnlyItsOwnRecords) {
  storagetest::WriteFileBytes(dir_.File("over.KMR"), StartingFile(""));
  const std::string path = dir_.File("over.KMR");
  TKMRDiskPageManager pm;
  bool readOnly = false, needsRepair = false, multiUser = false;
  pm.OpenDatabaseFile(path, Pwd(""), readOnly, needsRepair, false, multiUser);
  CommitEveryPageUnchanged(pm);
  std::vector<TKMRJournalRecord> records;
  bool loaded = false;
  TKMRJournalStamp stamp;
  stamp.PageSize = 4096;
  stamp.CommitCounter = pm.GetDatabaseHeader()->CommitCounter;
  stamp.Identity = TKMRJournal::IdentityOf(storagetest::ReadFileBytes(path).data(),
                                           storagetest::ReadFileBytes(path).data() + kDatabaseHeaderSize);
  SetDatabaseFileObserver([&](TKMRFileEvent e, int64_t, int64_t) {
    if (e == TKMRFileEvent::JournalFlush && !loaded) loaded = TKMRJournal::Load(TKMRJournal::PathFor(path), stamp, records);
  });
  std::map<int32_t, uint8_t> newPages;
  std::vector<int32_t> freed;
  EXPECT_TRUE(RunSteps(pm, Cases()[0], newPages, freed));
  SetDatabaseFileObserver(nullptr);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(records.size(), 4u);  // the header and pages 3, 7 and 11
  for (size_t i = 1; i < records.size(); ++i) {
    EXPECT_EQ(records[i].Offset, pm.GetPageOffset(Cases()[0].steps[i - 1].page));
  }
}

// The journal an object keeps open between its commits, checked where that state meets others:
// a reader opening the file between two commits, a commit that fails, a journal removed or
// replaced under its name. After each, a crash inside the next commit is still played back.
TEST_F(JournalCrashTest, AKeptJournalMeetsReadersFailuresAndRemovals) {
  const std::vector<uint8_t> start = StartingFile("pw");
  const std::string path = dir_.File("kept.KMR");
  const std::string journal = TKMRJournal::PathFor(path);
  enum class Between { Reader, FailedCommit, JournalRemoved, JournalReplaced };
  for (Between between : {Between::Reader, Between::FailedCommit, Between::JournalRemoved, Between::JournalReplaced}) {
    SCOPED_TRACE(static_cast<int>(between));
    storagetest::WriteFileBytes(path, start);
    {
      TKMRDiskPageManager pm;
      bool readOnly = false, needsRepair = false, multiUser = false;
      pm.OpenDatabaseFile(path, Pwd("pw"), readOnly, needsRepair, false, multiUser);
      std::map<int32_t, uint8_t> committed = OldPages();
      committed[5] = 0x55;
      TKMRPage* p = pm.GetPage(0, 5, false, ptTableRecord);
      std::memset(p->GetData(), 0x55, pm.PageDataSize);
      p->IsDirty = true;
      pm.PutPage(p);
      pm.Commit(0);
      ASSERT_TRUE(std::filesystem::exists(journal));
      if (between == Between::Reader) {
        // Another open reads the file (and looks at the journal) while the writer keeps it.
        TKMRDiskPageManager reader;
        bool ro = true, repair = true, mu = false;
        ASSERT_EQ(NativeErrorOf([&] { reader.OpenDatabaseFile(path, Pwd("pw"), ro, repair, false, mu); }), 0);
        EXPECT_FALSE(repair);
        ExpectPages(reader, committed);
      } else if (between == Between::FailedCommit) {
        TKMRPage* q = pm.GetPage(0, 6, false, ptTableRecord);
        std::memset(q->GetData(), 0x66, pm.PageDataSize);
        q->IsDirty = true;
        pm.PutPage(q);
        int events = 0;
        SetDatabaseFileObserver([&](TKMRFileEvent e, int64_t, int64_t) {
          if (e == TKMRFileEvent::Write && ++events == 2) RaiseKMR(99999, "injected failure");  // page 6
        });
        EXPECT_EQ(NativeErrorOf([&] { pm.Commit(0); }), 99999);
        SetDatabaseFileObserver(nullptr);
        pm.Rollback(0);
        ExpectPages(pm, committed);  // played back at once
      } else {
        std::filesystem::remove(journal);
        if (between == Between::JournalReplaced) storagetest::WriteFileBytes(journal, std::vector<uint8_t>(5000, 0));
      }
      // The next commit is cut short after its first page reached the file.
      const CrashCase inPlace = Cases()[0];
      for (const Step& s : inPlace.steps) {
        TKMRPage* q = pm.GetPage(0, s.page, false, ptTableRecord);
        std::memset(q->GetData(), s.value, pm.PageDataSize);
        q->IsDirty = true;
        pm.PutPage(q);
      }
      int writes = 0;
      SetDatabaseFileObserver([&](TKMRFileEvent e, int64_t, int64_t) {
        if (e == TKMRFileEvent::Write && ++writes == 2) {
          FreezeDatabaseFiles(true);
          throw CrashAt::Crash();
        }
      });
      EXPECT_THROW(pm.Commit(0), CrashAt::Crash);
      SetDatabaseFileObserver(nullptr);
      ASSERT_EQ(storagetest::ReadFileBytes(path)[42], 1);
      ASSERT_NE(storagetest::ReadFileBytes(path), start);
      // The process ends here: its objects go without writing.
      FreezeDatabaseFiles(true);
    }
    FreezeDatabaseFiles(false);
    TKMRDiskPageManager pm;
    bool readOnly = false, needsRepair = true, multiUser = false;
    pm.OpenDatabaseFile(path, Pwd("pw"), readOnly, needsRepair, false, multiUser);
    EXPECT_FALSE(needsRepair);
    EXPECT_TRUE(pm.RecoveredAtOpen);
    std::map<int32_t, uint8_t> committed = OldPages();
    committed[5] = 0x55;
    ExpectPages(pm, committed);
    if (HasFailure()) return;
  }
}

// A crash at each event of a growth of the file (outside any commit): the new length and map
// pages may be on disk while the header still counts the old pages. The reopened file must take
// a commit that frees pages (the free computes the last used page again) and go on growing, with
// the old pages intact and no page handed out twice.
TEST_F(JournalCrashTest, ACrashInsideAGrowthLeavesAWorkingFile) {
  std::vector<uint8_t> start = StartingFile("");
  const std::string path = dir_.File("grow.KMR");
  for (int64_t mode : {int64_t{-2}, int64_t{-1}}) {
    bool finished = false;
    for (int k = 1; !finished && k < 200; ++k) {
      SCOPED_TRACE(ModeName(mode) + " at event " + std::to_string(k));
      storagetest::WriteFileBytes(path, start);
      {
        TKMRDiskPageManager pm;
        bool readOnly = false, needsRepair = false, multiUser = false;
        pm.OpenDatabaseFile(path, Pwd(""), readOnly, needsRepair, false, multiUser);
        CrashAt crash(k, mode);
        try {
          pm.FreeSpaceManager->AllocatePage();  // page 22: past the count, the file grows
          finished = true;
        } catch (const CrashAt::Crash&) {
        } catch (const EKMRException&) {
        }
        EXPECT_NE(finished, crash.crashed);
      }
      std::map<int32_t, uint8_t> kept = OldPages();
      {
        TKMRDiskPageManager pm;
        bool readOnly = false, needsRepair = true, multiUser = false;
        pm.OpenDatabaseFile(path, Pwd(""), readOnly, needsRepair, false, multiUser);
        EXPECT_FALSE(needsRepair);
        ASSERT_EQ(NativeErrorOf([&] {
                    pm.FreePage(0, kLastData);
                    pm.Commit(0);
                  }),
                  0);
        kept.erase(kLastData);
        for (int i = 0; i < 12; ++i) {
          TKMRPage* p = nullptr;
          ASSERT_EQ(NativeErrorOf([&] { p = pm.AddPage(0, ptTableRecord); }), 0) << "allocation " << i;
          EXPECT_EQ(kept.count(p->PageNo), 0u) << "page in use handed out: " << p->PageNo;
          std::memset(p->GetData(), 0xE0 + i, pm.PageDataSize);
          kept[p->PageNo] = static_cast<uint8_t>(0xE0 + i);
          pm.PutPage(p);
        }
        ASSERT_EQ(NativeErrorOf([&] { pm.Commit(0); }), 0);
      }
      TKMRDiskPageManager pm;
      bool readOnly = false, needsRepair = true, multiUser = false;
      pm.OpenDatabaseFile(path, Pwd(""), readOnly, needsRepair, false, multiUser);
      EXPECT_FALSE(needsRepair);
      ExpectPages(pm, kept);
      if (HasFailure()) return;
    }
    EXPECT_TRUE(finished);
  }
}

// The journal torn at any length by a crash before its flush: the file still holds State 2, and
// the open removes the journal leaving the file's bytes as they were (a journal long enough to
// hold its header record matches the file's counter: playing its whole records back writes the
// bytes the file already holds).
TEST_F(JournalCrashTest, ATornJournalIsIgnored) {
  std::vector<uint8_t> start = StartingFile("pw");
  std::string path = dir_.File("torn.KMR");
  std::string journal = TKMRJournal::PathFor(path);
  storagetest::WriteFileBytes(path, start);
  std::vector<uint8_t> whole;
  {
    TKMRDiskPageManager pm;
    bool readOnly = false, needsRepair = false, multiUser = false;
    pm.OpenDatabaseFile(path, Pwd("pw"), readOnly, needsRepair, false, multiUser);
    SetDatabaseFileObserver([&](TKMRFileEvent e, int64_t, int64_t) {
      if (e == TKMRFileEvent::JournalFlush) whole = storagetest::ReadFileBytes(journal);
    });
    std::map<int32_t, uint8_t> newPages;
    std::vector<int32_t> freed;
    RunSteps(pm, Cases()[0], newPages, freed);
    SetDatabaseFileObserver(nullptr);
  }
  ASSERT_GT(whole.size(), 3u * 4096);
  for (size_t cut = 0; cut <= whole.size(); cut += (cut < 200 ? 1 : 397)) {
    SCOPED_TRACE(cut);
    storagetest::WriteFileBytes(path, start);
    storagetest::WriteFileBytes(journal, std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
    TKMRDiskPageManager pm;
    bool readOnly = false, needsRepair = true, multiUser = false;
    pm.OpenDatabaseFile(path, Pwd("pw"), readOnly, needsRepair, false, multiUser);
    EXPECT_FALSE(needsRepair);
    EXPECT_FALSE(std::filesystem::exists(journal));
    pm.CloseDatabaseFile();
    EXPECT_EQ(storagetest::ReadFileBytes(path), start);
  }
  // With State 1 in the file, a journal whose own header does not check (here: one byte of its
  // page size changed) belongs to no commit of this file: it goes, and the file keeps the repair
  // path of a file from elsewhere.
  std::vector<uint8_t> marked = start;
  marked[42] = 1;
  std::vector<uint8_t> damaged = whole;
  damaged[9] ^= 1;
  storagetest::WriteFileBytes(path, marked);
  storagetest::WriteFileBytes(journal, damaged);
  TKMRDiskPageManager pm;
  bool readOnly = false, needsRepair = false, multiUser = false;
  pm.OpenDatabaseFile(path, Pwd("pw"), readOnly, needsRepair, false, multiUser);
  EXPECT_TRUE(needsRepair);
  EXPECT_FALSE(std::filesystem::exists(journal));
}

// State 1 has no flush of its own: a power cut can keep a page write of the commit while the
// file still shows State 2. The journal of the file's counter beside it is played back by the
// next writer's open; a reader cannot play it back and reports the need of repair.
TEST_F(JournalCrashTest, AJournalOfTheCurrentCounterBesideState2IsPlayedBack) {
  std::vector<uint8_t> start = StartingFile("");
  const std::string path = dir_.File("state2.KMR");
  const std::string journal = TKMRJournal::PathFor(path);
  storagetest::WriteFileBytes(path, start);
  {
    TKMRDiskPageManager pm;
    bool readOnly = false, needsRepair = false, multiUser = false;
    pm.OpenDatabaseFile(path, Pwd(""), readOnly, needsRepair, false, multiUser);
    // Events of the first commit: journal written, flushed, its folder flushed, State 1, page 3.
    CrashAt crash(5, 41);
    std::map<int32_t, uint8_t> newPages;
    std::vector<int32_t> freed;
    EXPECT_FALSE(RunSteps(pm, Cases()[0], newPages, freed));
    EXPECT_TRUE(crash.crashed);
  }
  std::vector<uint8_t> crashed = storagetest::ReadFileBytes(path);
  ASSERT_EQ(crashed[42], 2);
  ASSERT_NE(crashed, start);  // page 3 keeps a torn prefix of its new bytes
  ASSERT_TRUE(std::filesystem::exists(journal));
  {
    TKMRDiskPageManager reader;
    bool readOnly = true, needsRepair = false, multiUser = false;
    reader.OpenDatabaseFile(path, Pwd(""), readOnly, needsRepair, false, multiUser);
    EXPECT_TRUE(needsRepair);
  }
  EXPECT_EQ(storagetest::ReadFileBytes(path), crashed);
  EXPECT_TRUE(std::filesystem::exists(journal));
  CheckReopened(path, "", OldPages(), {}, 1, false);
  EXPECT_EQ(recoveries_, 1);
}

// Freed pages used again by a commit: cut at every event by a power loss that keeps a torn prefix
// of the newest write (a few bytes, half a page, all but a few bytes), the file shows the new
// commit, or every page below the old count (map pages aside) byte for byte as before it: a page
// used again holds its freed mark again, whatever part of its new contents had reached the disk.
// Later allocations find no live page among those the maps call free.
TEST_F(JournalCrashTest, FreedPagesUsedAgainAreGivenBackWhole) {
  const CrashCase reuse{"freed pages used again", {{'w', 3, 0xA3}, {'a', -1, 0xC0}, {'a', -1, 0xC1}, {'a', -1, 0xC2}}};
  for (const std::string& password : {std::string(), std::string("pw")}) {
    // The starting file with pages 5 and 9 freed by a commit.
    const std::string path = dir_.File("reuse.KMR");
    storagetest::WriteFileBytes(path, StartingFile(password));
    {
      TKMRDiskPageManager pm;
      bool readOnly = false, needsRepair = false, multiUser = false;
      pm.OpenDatabaseFile(path, Pwd(password), readOnly, needsRepair, false, multiUser);
      pm.FreePage(0, 5);
      pm.FreePage(0, 9);
      pm.Commit(0);
    }
    const std::vector<uint8_t> start = storagetest::ReadFileBytes(path);
    const int32_t counterBefore = 2;
    for (int64_t mode : {int64_t{-1}, int64_t{5}, int64_t{2048}, int64_t{4091}}) {
      bool finished = false;
      for (int k = 1; !finished && k < 200; ++k) {
        SCOPED_TRACE((password.empty() ? "plain, " : "encrypted, ") + ModeName(mode) + " at event " + std::to_string(k));
        storagetest::WriteFileBytes(path, start);
        std::map<int32_t, uint8_t> newPages;
        std::vector<int32_t> freed;
        {
          TKMRDiskPageManager pm;
          bool readOnly = false, needsRepair = false, multiUser = false;
          pm.OpenDatabaseFile(path, Pwd(password), readOnly, needsRepair, false, multiUser);
          CrashAt crash(k, mode);
          finished = RunSteps(pm, reuse, newPages, freed);
          if (finished) {
            EXPECT_EQ(newPages.count(5) + newPages.count(9), 2u);  // the freed pages were taken
          }
        }
        TKMRDiskPageManager pm;
        bool readOnly = false, needsRepair = true, multiUser = false;
        pm.OpenDatabaseFile(path, Pwd(password), readOnly, needsRepair, false, multiUser);
        EXPECT_FALSE(needsRepair);
        if (pm.GetDatabaseHeader()->CommitCounter == counterBefore) {
          EXPECT_FALSE(finished);
          const std::vector<uint8_t> now = storagetest::ReadFileBytes(path);
          for (int32_t page = 2; page < 22; ++page) {
            const size_t at = static_cast<size_t>(pm.GetPageOffset(page));
            EXPECT_TRUE(now.size() >= at + 4096 && std::equal(start.begin() + at, start.begin() + at + 4096, now.begin() + at))
                << "page " << page;
          }
        } else {
          ExpectPages(pm, newPages);
        }
        for (int i = 0; i < 6; ++i) {
          TKMRPage* p = nullptr;
          ASSERT_EQ(NativeErrorOf([&] { p = pm.AddPage(0, ptTableRecord); }), 0) << "allocation " << i;
          pm.PutPage(p);
        }
        ASSERT_EQ(NativeErrorOf([&] { pm.Commit(0); }), 0);
        EXPECT_TRUE(pm.PagesFoundLive.empty());
        if (HasFailure()) return;
      }
      EXPECT_TRUE(finished);
    }
  }
}

// A commit that frees pages in the middle of the file and at its end (whose free tail is cut),
// cut at every event: the reopened file is byte for byte the file before the commit, or, up to its
// page count, the file the commit leaves when nothing stops it. The journal holds only the
// counter of a freed page (the freed mark is all the commit writes there): what a playback
// writes back must still be the page as it was.
TEST_F(JournalCrashTest, AnInterruptedCommitOfFreesLeavesOneFileOrTheOther) {
  CrashCase frees{"pages freed", {{'w', 4, 0xD4}, {'f', 3, 0}}};
  for (int32_t p : {7, 6, 9, 8, 21, 15, 20, 19, 18, 17, 16, 14}) frees.steps.push_back({'f', p, 0});
  auto open = [](TKMRDiskPageManager& pm, const std::string& path, const std::string& password) {
    bool readOnly = false, needsRepair = true, multiUser = false;
    pm.OpenDatabaseFile(path, Pwd(password), readOnly, needsRepair, false, multiUser);
    EXPECT_FALSE(needsRepair);
  };
  for (const std::string& password : {std::string(), std::string("pw")}) {
    const std::vector<uint8_t> start = StartingFile(password);
    const std::string path = dir_.File("frees.KMR");
    std::map<int32_t, uint8_t> newPages;
    std::vector<int32_t> freed;
    storagetest::WriteFileBytes(path, start);
    {
      TKMRDiskPageManager pm;
      open(pm, path, password);
      ASSERT_TRUE(RunSteps(pm, frees, newPages, freed));
    }
    const std::vector<uint8_t> committed = storagetest::ReadFileBytes(path);
    ASSERT_LT(committed.size(), start.size());  // the tail was cut
    for (int64_t mode : kModes) {
      bool finished = false;
      int played = 0;
      for (int k = 1; !finished && k < 200; ++k) {
        SCOPED_TRACE((password.empty() ? "plain, " : "encrypted, ") + ModeName(mode) + " at event " + std::to_string(k));
        storagetest::WriteFileBytes(path, start);
        {
          TKMRDiskPageManager pm;
          open(pm, path, password);
          CrashAt crash(k, mode);
          finished = RunSteps(pm, frees, newPages, freed);
        }
        TKMRDiskPageManager pm;
        open(pm, path, password);
        played += pm.RecoveredAtOpen ? 1 : 0;
        const std::vector<uint8_t> now = storagetest::ReadFileBytes(path);
        if (pm.GetDatabaseHeader()->CommitCounter == 1) {
          EXPECT_FALSE(finished);
          EXPECT_TRUE(now == start);
        } else {
          ASSERT_GE(now.size(), committed.size());
          EXPECT_TRUE(std::equal(committed.begin(), committed.end(), now.begin()));
        }
        if (HasFailure()) return;
      }
      EXPECT_TRUE(finished);
      EXPECT_GT(played, 0);
    }
  }
}

// ---- through a second process ----

class Peer : public storagetest::PeerProcess {
 public:
  Peer() : PeerProcess(STORAGE_PEER) {}
};

// Sends the steps of a case to the peer; answers false when the peer ended on the way.
bool SendSteps(Peer& peer, const CrashCase& c, std::map<int32_t, uint8_t>& newPages, std::vector<int32_t>& freed) {
  newPages = OldPages();
  freed.clear();
  for (const Step& s : c.steps) {
    std::string answer;
    if (s.op == 'w') {
      answer = peer.Ask("write " + std::to_string(s.page) + " " + std::to_string(s.value));
      newPages[s.page] = s.value;
    } else if (s.op == 'a') {
      answer = peer.Ask("add " + std::to_string(s.value));
      if (answer.size() > 3) newPages[std::stoi(answer.substr(3))] = s.value;
    } else {
      answer = peer.Ask("free " + std::to_string(s.page));
      newPages.erase(s.page);
      freed.push_back(s.page);
    }
    if (answer.empty()) return false;
    EXPECT_EQ(answer.substr(0, 2), "ok");
  }
  return peer.Ask("commit") == "ok";
}

TEST_F(JournalCrashTest, EveryEventOfACommitInAKilledProcess) {
  std::vector<std::string> passwords = {""};
  std::vector<int64_t> modes = {-2};
  if (FullMatrix()) {
    passwords.push_back("pw");
    modes.assign(std::begin(kModes), std::end(kModes));
  }
  RunMatrix(passwords, modes,
            [](const std::string& path, const std::string& password, const CrashCase& c, int k, int64_t mode,
               std::map<int32_t, uint8_t>& newPages, std::vector<int32_t>& freed) {
              Peer peer;
              EXPECT_EQ(peer.Ask("open " + path + " " + (password.empty() ? "-" : password) + " 0"), "ok 0");
              EXPECT_EQ(peer.Ask("crashat " + std::to_string(k) + " " + std::to_string(mode)), "ok");
              bool finished = SendSteps(peer, c, newPages, freed);
              if (!finished) {
                EXPECT_EQ(peer.Wait(), 9);
              }
              return finished;
            });
}

// The killed process's crashing commit is its second: its journal is written over the first's.
TEST_F(JournalCrashTest, EveryEventOfASecondCommitInAKilledProcess) {
  RunMatrix({""}, {-2},
            [](const std::string& path, const std::string& password, const CrashCase& c, int k, int64_t,
               std::map<int32_t, uint8_t>& newPages, std::vector<int32_t>& freed) {
              Peer peer;
              EXPECT_EQ(peer.Ask("open " + path + " " + (password.empty() ? "-" : password) + " 0"), "ok 0");
              for (int32_t page = kFirstData; page <= kLastData; ++page) {
                EXPECT_EQ(peer.Ask("write " + std::to_string(page) + " " + std::to_string(page)), "ok");
              }
              EXPECT_EQ(peer.Ask("commit"), "ok");
              EXPECT_EQ(peer.Ask("crashat " + std::to_string(k) + " -2"), "ok");
              bool finished = SendSteps(peer, c, newPages, freed);
              if (!finished) {
                EXPECT_EQ(peer.Wait(), 9);
              }
              return finished;
            },
            2);
}

// A process that opens the file while another one commits waits for the header lock and never
// plays the live commit's journal back; once the committer is killed, the next open recovers,
// once.
TEST_F(JournalCrashTest, ASecondProcessRecoversOnlyAfterTheCommitterDied) {
  std::vector<uint8_t> start = StartingFile("");
  std::string path = dir_.File("live.KMR");
  std::string journal = TKMRJournal::PathFor(path);
  storagetest::WriteFileBytes(path, start);
  Peer peer;
  ASSERT_EQ(peer.Ask("open " + path + " - 0"), "ok 0");
  const CrashCase inPlace = Cases()[0];
  for (const Step& s : inPlace.steps) {
    ASSERT_EQ(peer.Ask("write " + std::to_string(s.page) + " " + std::to_string(s.value)), "ok");
  }
  // Event 5: the first page of the commit is written (journal, flush, State 1, flush before it).
  ASSERT_EQ(peer.Ask("holdat 5"), "ok");
  ASSERT_EQ(peer.Ask("commit"), "held");
  std::vector<uint8_t> during = storagetest::ReadFileBytes(path);
  ASSERT_EQ(during[42], 1);
  ASSERT_TRUE(std::filesystem::exists(journal));
  {
    TKMRDiskPageManager pm;
    bool readOnly = false, needsRepair = false, multiUser = true;
    EXPECT_EQ(NativeErrorOf([&] { pm.OpenDatabaseFile(path, Pwd(""), readOnly, needsRepair, false, multiUser); }),
              20230);
  }
  EXPECT_EQ(storagetest::ReadFileBytes(path), during);
  EXPECT_TRUE(std::filesystem::exists(journal));
  peer.Kill();
  {
    TKMRDiskPageManager pm;
    bool readOnly = false, needsRepair = true, multiUser = true;
    pm.OpenDatabaseFile(path, Pwd(""), readOnly, needsRepair, false, multiUser);
    EXPECT_FALSE(needsRepair);
    EXPECT_TRUE(pm.RecoveredAtOpen);
    EXPECT_FALSE(std::filesystem::exists(journal));
  }
  EXPECT_EQ(storagetest::ReadFileBytes(path), start);
  TKMRDiskPageManager again;
  bool readOnly = false, needsRepair = true, multiUser = true;
  again.OpenDatabaseFile(path, Pwd(""), readOnly, needsRepair, false, multiUser);
  EXPECT_FALSE(again.RecoveredAtOpen);
  EXPECT_FALSE(needsRepair);
}

// A peer that holds the header lock with State 1 in the file (a live commit) is not recovered by
// a commit here either: the commit waits and gives up.
TEST_F(JournalCrashTest, ACommitWaitsForALiveCommitter) {
  std::vector<uint8_t> start = StartingFile("");
  std::string path = dir_.File("wait.KMR");
  storagetest::WriteFileBytes(path, start);
  Peer peer;
  ASSERT_EQ(peer.Ask("open " + path + " - 0"), "ok 0");
  TKMRDiskPageManager pm;
  bool readOnly = false, needsRepair = false, multiUser = true;
  pm.OpenDatabaseFile(path, Pwd(""), readOnly, needsRepair, false, multiUser);
  ASSERT_FALSE(readOnly);
  ASSERT_EQ(peer.Ask("write 3 9"), "ok");
  ASSERT_EQ(peer.Ask("holdat 5"), "ok");
  ASSERT_EQ(peer.Ask("commit"), "held");
  std::vector<uint8_t> during = storagetest::ReadFileBytes(path);
  TKMRPage* p = pm.GetPage(0, 4, false, ptTableRecord);
  p->IsDirty = true;
  pm.PutPage(p);
  EXPECT_EQ(NativeErrorOf([&] { pm.Commit(0); }), 20213);
  EXPECT_EQ(storagetest::ReadFileBytes(path), during);
  // The committer goes on and completes; then the commit here goes through.
  EXPECT_EQ(peer.Ask("go"), "ok");
  EXPECT_EQ(NativeErrorOf([&] { pm.Commit(0); }), 0);
  uint8_t byte = 0;
  pm.ReadPagePart(&byte, 3, 1, 40);
  EXPECT_EQ(byte, 9);
}

}  // namespace
