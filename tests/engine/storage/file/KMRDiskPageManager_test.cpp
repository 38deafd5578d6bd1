#include "engine/storage/file/KMRDiskPageManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/KMRCRC32.h"
#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/file/KMRPageCrypto.h"
#include "engine/storage/file/KMRRandom.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::NativeErrorOf;
using storagetest::TempDir;

TKMRPassword Pwd(const std::string& text, uint8_t cipher = 0) {
  TKMRPassword p;
  p.Password = text;
  p.CryptoAlgorithm = cipher;
  return p;
}

struct OpenResult {
  bool readOnly = false;
  bool needsRepair = false;
  bool multiUser = false;
};

OpenResult Open(TKMRDiskPageManager& pm, const std::string& path, const TKMRPassword& pwd, bool readOnly = false,
                bool exclusive = false) {
  OpenResult r;
  r.readOnly = readOnly;
  pm.OpenDatabaseFile(path, pwd, r.readOnly, r.needsRepair, exclusive, r.multiUser);
  return r;
}

// Writes one committed page holding value in every data byte; answers its number.
// The journal beside a database is emptied: no bytes, or its header zeroed, so that it matches no
// commit.
bool JournalEmptied(const std::string& database) {
  std::vector<uint8_t> bytes = storagetest::ReadFileBytes(TKMRJournal::PathFor(database));
  bytes.resize(std::min<size_t>(bytes.size(), 64));
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

int32_t CommitPage(TKMRDiskPageManager& pm, uint8_t value) {
  TKMRPage* p = pm.AddPage(0, ptTableRecord);
  std::memset(p->GetData(), value, pm.PageDataSize);
  int32_t n = p->PageNo;
  pm.PutPage(p);
  pm.Commit(0);
  return n;
}

// Fills committed pages with value in every data byte, uncommitted.
void FillPages(TKMRDiskPageManager& pm, const std::vector<int32_t>& pages, uint8_t value) {
  for (int32_t n : pages) {
    TKMRPage* p = pm.GetPage(0, n, false, ptTableRecord);
    std::memset(p->GetData(), value, pm.PageDataSize);
    p->IsDirty = true;
    pm.PutPage(p);
  }
}

class DiskPageManagerTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.File("test.KMR"); }
  TempDir dir_;
  storagetest::ShortWaits waits_;
};

// The preamble of a new file made with password "secret", cipher 0, 8-page extents and 4096-byte
// pages after EngineRandom().Seed(20240601).
const char kGoldenPreamble[] =
    "4b454e4d3052415f44415441424153454c003333333333331d400010080000000000ffffffff0000000002ff00000000"
    "00000000000000000000000000000000000000000000000000000000180100008a3c865940ed59ad7eb764c8ac104ac9"
    "42595bf5ac582a7609f0f0c068037600a435976ea145e8c80378678a15d0776dbede6354e9e077972f35ed3e86ff73e5"
    "aa51e2ffece67c9ed9a26934d5b967185792fb43e0e41aad5dbddf3b3b0b88988c0feb59608fdfc48a05fd02188b2dae"
    "055ce7bde5c47d63e5d86ccc0c0744c22fc511f6368fe6683f103ac8da73c22cfb771528b1c830dd0487c9c4c0d37ab3"
    "b5183bfd9bd340d45543a679bdac1f6b38ede7b6858d53ee7f4592779175d4039969d69eadbf7ef50bd556aaa71e8918"
    "971151df5b2c7441791361080ef5488bae5012e1e52b8d75440757558a7e46a7ea446fff0ae036b3a38877c9fe85fd27"
    "9506b43d00000000000000000000000000000000140000000000000000000000000000000000000000000000";

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

TEST_F(DiskPageManagerTest, NewFilePreamble) {
  EngineRandom().Seed(20240601);
  {
    TKMRDiskPageManager pm;
    pm.CreateDatabaseFile(Path(), Pwd("secret", 0), 8, 4096);
    pm.CloseDatabaseFile();
  }
  std::vector<uint8_t> b = storagetest::ReadFileBytes(Path());
  ASSERT_EQ(b.size(), 380u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 16), "KENM0RA_DATABASE");
  EXPECT_EQ(kmr_le::Get<int16_t>(&b[16]), 76);
  const uint8_t version[] = {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x1D, 0x40};
  EXPECT_EQ(std::memcmp(&b[18], version, 8), 0);
  EXPECT_EQ(kmr_le::Get<uint16_t>(&b[26]), 4096);
  EXPECT_EQ(kmr_le::Get<uint16_t>(&b[28]), 8);
  EXPECT_EQ(kmr_le::Get<int32_t>(&b[30]), 0);
  EXPECT_EQ(kmr_le::Get<int32_t>(&b[34]), -1);
  EXPECT_EQ(kmr_le::Get<int32_t>(&b[38]), 0);
  EXPECT_EQ(b[42], 2);
  EXPECT_EQ(b[43], 0xFF);
  for (int i = 44; i < 76; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(kmr_le::Get<int16_t>(&b[76]), 280);
  EXPECT_EQ(b[78], 0);
  std::vector<uint8_t> block(b.begin() + 80, b.begin() + 336);
  ASSERT_TRUE(DecryptPageData(0, block.data(), 256, "secret"));
  for (uint8_t v : block) EXPECT_LE(v, 254);
  EXPECT_EQ(CalcCRC32(0, block.data(), 256), kmr_le::Get<uint32_t>(&b[336]));
  EXPECT_EQ(kmr_le::Get<int16_t>(&b[356]), 20);
  for (int i = 358; i < 380; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(Hex(b), kGoldenPreamble);
}

TEST_F(DiskPageManagerTest, NewFileWithoutPassword) {
  TKMRDiskPageManager pm;
  pm.CreateDatabaseFile(Path(), Pwd(""), 8, 4096);
  pm.CloseDatabaseFile();
  std::vector<uint8_t> b = storagetest::ReadFileBytes(Path());
  ASSERT_EQ(b.size(), 380u);
  EXPECT_EQ(b[43], 0);
  EXPECT_EQ(kmr_le::Get<int16_t>(&b[76]), 280);
  for (int i = 78; i < 356; ++i) EXPECT_EQ(b[i], 0) << i;
}

TEST_F(DiskPageManagerTest, PasswordsAndCiphers) {
  {
    TKMRDiskPageManager pm;
    pm.CreateDatabaseFile(Path(), Pwd("secret", 1), 8, 4096);
    CommitPage(pm, 0x42);
  }
  uint64_t before = storagetest::HashFile(Path());
  {
    TKMRDiskPageManager pm;
    std::string msg;
    EXPECT_EQ(NativeErrorOf([&] { Open(pm, Path(), Pwd("Secret", 1)); }, &msg), 30445);
    EXPECT_EQ(msg, "Cannot open database - incorrect password - Native error: 30445");
  }
  EXPECT_EQ(storagetest::HashFile(Path()), before);
  TKMRDiskPageManager pm;
  OpenResult r = Open(pm, Path(), Pwd("secret", 5));
  EXPECT_FALSE(r.needsRepair);
  EXPECT_EQ(pm.GetPassword()->CryptoAlgorithm, 1);  // the file's cipher wins
  TKMRPage* p = pm.GetPage(0, 2, false, ptTableRecord);
  EXPECT_EQ(p->GetData()[100], 0x42);
  EXPECT_EQ(p->GetCipherID(), 1);
  pm.PutPage(p);
}

TEST_F(DiskPageManagerTest, PageCipherRoundTrips) {
  std::vector<uint8_t> plain(4056);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> data = plain;
  EXPECT_TRUE(EncryptPageData(1, data.data(), 4056, "pw"));
  EXPECT_NE(data, plain);
  std::vector<uint8_t> wrong = data;
  DecryptPageData(0, wrong.data(), 4056, "pw");
  EXPECT_NE(wrong, plain);
  EXPECT_TRUE(DecryptPageData(1, data.data(), 4056, "pw"));
  EXPECT_EQ(data, plain);
  EXPECT_TRUE(EncryptPageData(9, data.data(), 4056, "pw"));
  EXPECT_EQ(data, plain);
}

TEST_F(DiskPageManagerTest, NeedsRepair) {
  for (auto [state, version, repair] : {std::tuple{2, 7.3, false}, {1, 7.3, true}, {2, 2.5, true}}) {
    {
      TKMRDiskPageManager pm;
      pm.CreateDatabaseFile(Path(), Pwd(""), 8, 4096);
    }
    std::vector<uint8_t> b = storagetest::ReadFileBytes(Path());
    b[42] = static_cast<uint8_t>(state);
    kmr_le::Put<double>(&b[18], version);
    storagetest::WriteFileBytes(Path(), b);
    TKMRDiskPageManager pm;
    EXPECT_EQ(Open(pm, Path(), Pwd("")).needsRepair, repair) << state << " " << version;
  }
}

TEST_F(DiskPageManagerTest, PreambleAfterOtherData) {
  {
    TKMRDiskPageManager pm;
    pm.CreateDatabaseFile(Path(), Pwd("pw"), 8, 4096);
    CommitPage(pm, 0x5A);
  }
  std::vector<uint8_t> b = storagetest::ReadFileBytes(Path());
  b.insert(b.begin(), 100, 0xCC);
  storagetest::WriteFileBytes(Path(), b);
  TKMRDiskPageManager pm;
  Open(pm, Path(), Pwd("pw"));
  EXPECT_EQ(pm.BasePosition, 100);
  EXPECT_EQ(pm.GetPageOffset(0), 480);
  TKMRPage* p = pm.GetPage(0, 2, false, ptTableRecord);
  EXPECT_EQ(p->GetData()[0], 0x5A);
  pm.PutPage(p);
  EXPECT_EQ(CommitPage(pm, 0x5B), 3);
}

TEST_F(DiskPageManagerTest, WrongSignatureAndBadFormat) {
  storagetest::WriteFileBytes(Path(), std::vector<uint8_t>(500, 'x'));
  TKMRDiskPageManager pm;
  std::string msg;
  EXPECT_EQ(NativeErrorOf([&] { Open(pm, Path(), Pwd("")); }, &msg), 10470);
  EXPECT_EQ(msg, "Invalid file format. Found signature: 'xxxxxxxxxxxxxxxx', expected: 'KENM0RA_DATABASE' - Native error: 10470");
  pm.CloseDatabaseFile();
  {
    TKMRDiskPageManager create;
    create.CreateDatabaseFile(Path(), Pwd(""), 8, 4096);
  }
  std::vector<uint8_t> b = storagetest::ReadFileBytes(Path());
  kmr_le::Put<int16_t>(&b[76], 200);
  storagetest::WriteFileBytes(Path(), b);
  TKMRDiskPageManager pm2;
  EXPECT_EQ(NativeErrorOf([&] { Open(pm2, Path(), Pwd("")); }), 20237);
}

TEST_F(DiskPageManagerTest, NextObjectID) {
  {
    TKMRDiskPageManager pm;
    pm.CreateDatabaseFile(Path(), Pwd(""), 8, 4096);
    EXPECT_EQ(pm.NextObjectID(), 1);
    EXPECT_EQ(pm.NextObjectID(), 2);
    // A block of ids is what as many single calls give; the counter moves past all of them.
    EXPECT_EQ(pm.TakeObjectIDs(5), 3);
    EXPECT_EQ(pm.NextObjectID(), 8);
  }
  std::vector<uint8_t> b = storagetest::ReadFileBytes(Path());
  kmr_le::Put<int32_t>(&b[376], 41);
  storagetest::WriteFileBytes(Path(), b);
  TKMRDiskPageManager pm;
  Open(pm, Path(), Pwd(""), /*readOnly=*/true);
  int32_t id = pm.NextObjectID();
  EXPECT_GE(id, 42);
  EXPECT_LE(id, 10041);
  EXPECT_EQ(kmr_le::Get<int32_t>(&storagetest::ReadFileBytes(Path())[376]), 41);
}

struct Event {
  TKMRFileEvent kind;
  int64_t position;
  int64_t count;
  uint8_t state;  // State byte in the file right after a header write
  int32_t counter;
};

class Trace {
 public:
  explicit Trace(const std::string& path) : path_(path) {
    SetDatabaseFileObserver([this](TKMRFileEvent kind, int64_t position, int64_t count) {
      Event e{kind, position, count, 0, 0};
      if (kind == TKMRFileEvent::Write && position == 0) {
        std::vector<uint8_t> b = storagetest::ReadFileBytes(path_);
        e.state = b[42];
        e.counter = kmr_le::Get<int32_t>(&b[38]);
      }
      events.push_back(e);
      int n = static_cast<int>(events.size());
      if (failAfter > 0 && (n == failAfter || (failOnwards && n > failAfter))) RaiseKMR(99999, "injected failure");
    });
  }
  ~Trace() { SetDatabaseFileObserver(nullptr); }
  std::vector<Event> events;
  int failAfter = 0;
  bool failOnwards = false;  // every event from failAfter on fails

 private:
  std::string path_;
};

TEST_F(DiskPageManagerTest, CommitWriteTrace) {
  TKMRDiskPageManager pm;
  pm.CreateDatabaseFile(Path(), Pwd("pw"), 8, 4096);
  int32_t a = CommitPage(pm, 1), b = CommitPage(pm, 2), c = CommitPage(pm, 3);
  int32_t counter = pm.GetDatabaseHeader()->CommitCounter;
  for (int32_t n : {c, a, b}) {
    TKMRPage* p = pm.GetPage(0, n, false, ptTableRecord);
    p->GetData()[0] = 9;
    p->IsDirty = true;
    pm.PutPage(p);
  }
  Trace trace(Path());
  pm.Commit(0);
  // The sync points of a commit: the journal with the header and the three before-images,
  // flushed; State 1 (no flush of its own); the pages, flushed; State 2, flushed; the journal
  // emptied (its header zeroed, the file's only writer keeps it open), with no flush. The
  // journal's folder was flushed by the first commit only, and no journal is opened, claimed or
  // cut by later ones.
  // The three pages are adjacent: they go to the file with one write.
  ASSERT_EQ(b, a + 1);
  ASSERT_EQ(c, b + 1);
  const std::vector<Event>& e = trace.events;
  ASSERT_EQ(e.size(), 8u);
  EXPECT_EQ(e[0].kind, TKMRFileEvent::JournalWrite);
  EXPECT_EQ(e[0].count, 64 + 20 + 76 + 3 * (20 + 4096));
  EXPECT_EQ(e[1].kind, TKMRFileEvent::JournalFlush);
  EXPECT_EQ(e[2].kind, TKMRFileEvent::Write);
  EXPECT_EQ(e[2].position, 0);
  EXPECT_EQ(e[2].state, 1);
  EXPECT_EQ(e[3].kind, TKMRFileEvent::Write);
  EXPECT_EQ(e[3].position, pm.GetPageOffset(a));
  EXPECT_EQ(e[3].count, 3 * 4096);
  EXPECT_EQ(e[4].kind, TKMRFileEvent::Flush);
  EXPECT_EQ(e[5].kind, TKMRFileEvent::Write);
  EXPECT_EQ(e[5].position, 0);
  EXPECT_EQ(e[5].state, 2);
  EXPECT_EQ(e[5].counter, counter + 1);
  EXPECT_EQ(e[6].kind, TKMRFileEvent::Flush);
  EXPECT_EQ(e[7].kind, TKMRFileEvent::JournalWrite);
  EXPECT_EQ(e[7].position, 0);
  EXPECT_EQ(e[7].count, 64);
  EXPECT_TRUE(JournalEmptied(Path()));

  trace.events.clear();
  pm.Commit(0);  // nothing changed: nothing written, not even the header
  TKMRPage* p = pm.GetPage(0, a, false, ptTableRecord);
  pm.PutPage(p);  // read, not changed
  pm.Commit(0);
  EXPECT_TRUE(trace.events.empty());

  // The close removes the kept journal, without a flush (an emptied journal matches nothing).
  pm.CloseDatabaseFile();
  ASSERT_EQ(trace.events.size(), 1u);
  EXPECT_EQ(trace.events[0].kind, TKMRFileEvent::Unlink);
  EXPECT_FALSE(std::filesystem::exists(TKMRJournal::PathFor(Path())));

  // The first commit of an object flushes the journal's folder once its journal is flushed,
  // before State 1: the journal's entry is durable before any page it protects is overwritten.
  TKMRDiskPageManager again;
  Open(again, Path(), Pwd("pw"));
  FillPages(again, {a}, 4);
  trace.events.clear();
  again.Commit(0);
  ASSERT_GE(trace.events.size(), 4u);
  EXPECT_EQ(trace.events[0].kind, TKMRFileEvent::JournalWrite);
  EXPECT_EQ(trace.events[1].kind, TKMRFileEvent::JournalFlush);
  EXPECT_EQ(trace.events[2].kind, TKMRFileEvent::FolderFlush);
  EXPECT_EQ(trace.events[3].state, 1);
  int folderFlushes = 0;
  for (const Event& x : trace.events) folderFlushes += x.kind == TKMRFileEvent::FolderFlush ? 1 : 0;
  EXPECT_EQ(folderFlushes, 1);
}

TEST_F(DiskPageManagerTest, AFailedCommitIsPlayedBackAtOnce) {
  TKMRDiskPageManager pm;
  pm.CreateDatabaseFile(Path(), Pwd(""), 8, 4096);
  int32_t a = CommitPage(pm, 1), b = CommitPage(pm, 2);
  std::vector<uint8_t> committed = storagetest::ReadFileBytes(Path());
  FillPages(pm, {a, b}, 5);
  {
    Trace trace(Path());
    trace.failAfter = 4;  // journal, its flush, State 1, the pages (adjacent: one write)
    EXPECT_EQ(NativeErrorOf([&] { pm.Commit(0); }), 99999);
  }
  // The pages are back as they were, and the file is as the last commit left it.
  EXPECT_EQ(storagetest::ReadFileBytes(Path()), committed);
  EXPECT_FALSE(std::filesystem::exists(TKMRJournal::PathFor(Path())));
  EXPECT_FALSE(pm.RepairMarked);
  // The page whose write raised and the one after it wait for the next commit.
  EXPECT_EQ(pm.FindSession(0)->Pages->Count(), 2);
  pm.Commit(0);
  EXPECT_EQ(storagetest::ReadFileBytes(Path())[42], 2);
  uint8_t byte = 0;
  pm.ReadPagePart(&byte, a, 1, 40);
  EXPECT_EQ(byte, 5);
  pm.CloseDatabaseFile();

  // A file found with State 1 and no journal (a file from elsewhere) keeps the repair path: its
  // commits keep the mark.
  std::vector<uint8_t> bytes = storagetest::ReadFileBytes(Path());
  bytes[42] = 1;
  storagetest::WriteFileBytes(Path(), bytes);
  TKMRDiskPageManager other;
  EXPECT_TRUE(Open(other, Path(), Pwd("")).needsRepair);
  CommitPage(other, 4);
  EXPECT_EQ(storagetest::ReadFileBytes(Path())[42], 1);
}

TEST_F(DiskPageManagerTest, AJournalThatCannotBePlayedBackAtOnceIsPlayedBackBeforeTheNextCommit) {
  TKMRDiskPageManager pm;
  pm.CreateDatabaseFile(Path(), Pwd("pw"), 8, 4096);
  int32_t a = CommitPage(pm, 1), b = CommitPage(pm, 2);
  FillPages(pm, {a, b}, 5);
  {
    Trace trace(Path());
    trace.failAfter = 4;  // the first run of pages is written, then nothing works any more
    trace.failOnwards = true;
    EXPECT_EQ(NativeErrorOf([&] { pm.Commit(0); }), 99999);
  }
  // State 1 and the journal stay.
  EXPECT_EQ(storagetest::ReadFileBytes(Path())[42], 1);
  EXPECT_TRUE(std::filesystem::exists(TKMRJournal::PathFor(Path())));
  pm.Rollback(0);
  // The next commit plays the journal back before it writes: page a is as it was committed.
  FillPages(pm, {b}, 7);
  pm.Commit(0);
  EXPECT_TRUE(std::filesystem::exists(TKMRJournal::PathFor(Path())));  // kept, emptied
  EXPECT_TRUE(JournalEmptied(Path()));
  pm.CloseDatabaseFile();
  EXPECT_FALSE(std::filesystem::exists(TKMRJournal::PathFor(Path())));
  TKMRDiskPageManager reader;
  EXPECT_FALSE(Open(reader, Path(), Pwd("pw")).needsRepair);
  for (auto [page, value] : {std::pair{a, 1}, std::pair{b, 7}}) {
    TKMRPage* q = reader.GetPage(0, page, false, ptTableRecord);
    EXPECT_EQ(q->GetData()[100], value) << page;
    reader.PutPage(q);
  }
}

// The cache of a file keeps pages up to a sixteenth of the memory the engine may use, no longer a
// thousand pages at most: a working set of 1,500 pages read twice stays read, while under a
// memory limit of 16 MB the cache holds 256 pages of 4 KB and lets the oldest go.
TEST_F(DiskPageManagerTest, TheCacheIsBoundedByMemory) {
  constexpr int32_t kPages = 1500;
  {
    TKMRDiskPageManager pm;
    pm.CreateDatabaseFile(Path(), Pwd("pw"), 8, 4096);
    for (int32_t i = 0; i < kPages; ++i) pm.PutPage(pm.AddPage(0, ptTableRecord));
    pm.Commit(0);
  }
  struct Case {
    const char* name;
    int64_t memoryLimit;  // 0: none
    int32_t cached;       // pages cached after reading every page once
  };
  for (const Case& c : {Case{"free memory", 0, kPages}, Case{"a limit of 16 MB", int64_t{16} << 20, 256}}) {
    SCOPED_TRACE(c.name);
    const int64_t saved = EngineMemoryManager().MemoryLimit();
    EngineMemoryManager().SetMemoryLimit(c.memoryLimit);
    TKMRDiskPageManager reader;
    Open(reader, Path(), Pwd("pw"));
    EngineMemoryManager().SetMemoryLimit(saved);
    // Pages 2 to kPages + 1, in the order they were made.
    for (int32_t p = 2; p < 2 + kPages; ++p) reader.PutPage(reader.GetPage(0, p, false, ptTableRecord));
    EXPECT_EQ(reader.CachedPages->Count(), c.cached);
    // The newest pages are the ones kept.
    EXPECT_NE(reader.CachedPages->Find(kPages + 1), nullptr);
    EXPECT_EQ(reader.CachedPages->Find(2) != nullptr, c.cached == kPages);
  }
}

TEST_F(DiskPageManagerTest, DamagedPagesAreNotCached) {
  TKMRDiskPageManager pm;
  pm.CreateDatabaseFile(Path(), Pwd("pw"), 8, 4096);
  int32_t n = CommitPage(pm, 7);
  pm.CloseDatabaseFile();
  std::vector<uint8_t> bytes = storagetest::ReadFileBytes(Path());
  bytes[380 + n * 4096 + 100] ^= 0x01;
  storagetest::WriteFileBytes(Path(), bytes);
  TKMRDiskPageManager reader;
  Open(reader, Path(), Pwd("pw"));
  std::string msg;
  EXPECT_EQ(NativeErrorOf([&] { reader.GetPage(0, n, false, ptTableRecord); }, &msg), 30446);
  EXPECT_EQ(msg, "Decrypt page error. Check CRC failed. PageNo: 2 - Native error: 30446");
  EXPECT_EQ(reader.CachedPages->Find(n), nullptr);
  EXPECT_EQ(NativeErrorOf([&] { reader.GetPage(0, n, false, ptTableRecord); }), 30446);
  // A page beyond the end of the file reads short: a failed read.
  EXPECT_EQ(NativeErrorOf([&] { reader.GetPage(0, 50, false, ptTableRecord); }), 20299);
  EXPECT_EQ(reader.CachedPages->Count(), 0);
  EXPECT_EQ(NativeErrorOf([&] { reader.GetPage(0, 0, false, ptAnyPage); }), 30434);
  EXPECT_EQ(NativeErrorOf([&] { reader.FreePage(0, 1); }), 30434);
}

// Pages read ahead in runs come from the file as GetPage reads them; a damaged page and a page
// past the end stay out of the cache and are reported when GetPage is asked for them.
TEST_F(DiskPageManagerTest, ReadAheadCachesTheGoodPagesOnly) {
  TKMRDiskPageManager pm;
  pm.CreateDatabaseFile(Path(), Pwd("pw"), 8, 4096);
  std::vector<int32_t> pages;
  for (uint8_t value = 1; value <= 6; ++value) pages.push_back(CommitPage(pm, value));
  pm.CloseDatabaseFile();
  const int32_t damaged = pages[3];
  std::vector<uint8_t> bytes = storagetest::ReadFileBytes(Path());
  bytes[380 + static_cast<size_t>(damaged) * 4096 + 100] ^= 0x01;
  storagetest::WriteFileBytes(Path(), bytes);

  TKMRDiskPageManager reader;
  Open(reader, Path(), Pwd("pw"));
  // A gap (pages[1] left out) splits the runs; 50 lies past the end of the file.
  reader.ReadAhead(0, {pages[0], pages[2], pages[3], pages[4], pages[5], 50});
  EXPECT_EQ(reader.CachedPages->Count(), 4);
  EXPECT_EQ(reader.CachedPages->Find(pages[1]), nullptr);
  EXPECT_EQ(reader.CachedPages->Find(damaged), nullptr);
  for (size_t i : {0u, 1u, 2u, 4u, 5u}) {
    TKMRPage* q = reader.GetPage(0, pages[i], true, ptTableRecord);
    EXPECT_EQ(q->GetData()[0], i + 1) << i;
    EXPECT_EQ(q->GetData()[reader.PageDataSize - 1], i + 1) << i;
    reader.PutPage(q);
  }
  EXPECT_EQ(NativeErrorOf([&] { reader.GetPage(0, damaged, false, ptTableRecord); }), 30446);
  EXPECT_EQ(NativeErrorOf([&] { reader.GetPage(0, 50, false, ptTableRecord); }), 20299);
}

TEST_F(DiskPageManagerTest, RollbackReturnsNewPagesToTheMaps) {
  TKMRDiskPageManager pm;
  pm.CreateDatabaseFile(Path(), Pwd("pw"), 8, 4096);
  int32_t kept = CommitPage(pm, 1);
  TKMRPage* a = pm.AddPage(0, ptTableRecord);
  TKMRPage* b = pm.AddPage(0, ptTableRecord);
  int32_t na = a->PageNo, nb = b->PageNo;
  pm.PutPage(a);
  pm.PutPage(b);
  pm.FreePage(0, kept);
  EXPECT_TRUE(pm.FreeSpaceManager->IsPageUsed(na));
  pm.Rollback(0);
  EXPECT_FALSE(pm.FreeSpaceManager->IsPageUsed(na));
  EXPECT_FALSE(pm.FreeSpaceManager->IsPageUsed(nb));
  EXPECT_TRUE(pm.FreeSpaceManager->IsPageUsed(kept));  // the release was forgotten
  EXPECT_FALSE(pm.HasChanges(0));
  EXPECT_EQ(CommitPage(pm, 2), na);
}

TEST_F(DiskPageManagerTest, FreeingAPageBeyondTheFileWritesNothing) {
  TKMRDiskPageManager pm;
  pm.CreateDatabaseFile(Path(), Pwd(""), 8, 4096);
  CommitPage(pm, 1);
  int64_t size = pm.File->GetSize();
  pm.FreePage(0, 1000000);  // as read from a damaged page chain
  std::string msg;
  EXPECT_EQ(NativeErrorOf([&] { pm.Commit(0); }, &msg), 30430);
  EXPECT_EQ(msg, "Page: 1000000 cannot be addressed. TotalPageCount=6 - Native error: 30430");
  EXPECT_EQ(pm.File->GetSize(), size);
  EXPECT_EQ(storagetest::ReadFileBytes(Path())[42], 2);  // the failed commit was played back
}

TEST_F(DiskPageManagerTest, PagePartsAndCounters) {
  TKMRDiskPageManager pm;
  pm.CreateDatabaseFile(Path(), Pwd(""), 8, 4096);
  int32_t n = CommitPage(pm, 1);
  uint8_t buf[16];
  std::string msg;
  EXPECT_EQ(NativeErrorOf([&] { pm.ReadPagePart(buf, n, 10, 4090); }, &msg), 10476);
  EXPECT_EQ(msg, "Error - invalid page offset = 4100, page size = 4096 - Native error: 10476");
  EXPECT_EQ(NativeErrorOf([&] { pm.WritePagePart(buf, n, 10, 4090); }), 10477);
  EXPECT_EQ(NativeErrorOf([&] { pm.GetPageOffset(-1); }, &msg), 10471);
  EXPECT_EQ(msg, "Invalid PageNo = -1 - Native error: 10471");
  pm.WritePagePart("abcd", n, 4, 40);
  pm.ReadPagePart(buf, n, 4, 40);
  EXPECT_EQ(std::memcmp(buf, "abcd", 4), 0);

  TKMRPage page(&pm);
  page.PageNo = n;
  page.AllocBuffer();
  page.SetModCounter(0x7FFFFFFB);
  pm.InternalWritePage(&page);
  EXPECT_EQ(pm.ReadPageModCounter(n), 0x7FFFFFFC);
  pm.InternalWritePage(&page);
  EXPECT_EQ(pm.ReadPageModCounter(n), 0);
}

TEST_F(DiskPageManagerTest, GrowthsOfATransactionLengthenTheFileOnceBeforeTheHeaderCountsThem) {
  TKMRDiskPageManager pm;
  pm.CreateDatabaseFile(Path(), Pwd(""), 8, 4096);
  CommitPage(pm, 1);
  const int64_t before = std::filesystem::file_size(Path());
  // Every header write finds the file at least as long as the count it writes, and every cut or
  // lengthening is seen with the file's real length.
  std::vector<TKMRFileEvent> kinds;
  bool shorterThanCount = false;
  SetDatabaseFileObserver([&](TKMRFileEvent kind, int64_t position, int64_t) {
    kinds.push_back(kind);
    if (kind == TKMRFileEvent::Write && position == 0) {
      std::vector<uint8_t> b = storagetest::ReadFileBytes(Path());
      const int32_t count = kmr_le::Get<int32_t>(&b[30]);
      shorterThanCount = shorterThanCount || static_cast<int64_t>(b.size()) < 380 + int64_t{count} * 4096;
    }
  });
  std::vector<int32_t> pages;
  for (int i = 0; i < 60; ++i) {
    TKMRPage* p = pm.AddPage(0, ptTableRecord);
    std::memset(p->GetData(), 7, pm.PageDataSize);
    pages.push_back(p->PageNo);
    pm.PutPage(p);
  }
  // Several growths, none of them made in the file yet: the pages past its end read as zeros.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), TKMRFileEvent::SetSize), 0);
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(Path())), before);
  const int64_t logical = pm.File->GetSize();
  EXPECT_GE(logical, 380 + int64_t{pm.GetDatabaseHeader()->TotalPageCount} * 4096);
  std::vector<uint8_t> tail(4096, 0xEE);
  int64_t n = 0;
  ASSERT_TRUE(pm.File->ReadBuffer(tail.data(), logical - 4096, 4096, &n));
  EXPECT_EQ(n, 4096);
  EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](uint8_t b) { return b == 0; }));
  pm.Commit(0);
  SetDatabaseFileObserver(nullptr);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), TKMRFileEvent::SetSize), 1);
  EXPECT_FALSE(shorterThanCount);
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(Path())), logical);
  pm.CloseDatabaseFile();
  TKMRDiskPageManager again;
  OpenResult r = Open(again, Path(), Pwd(""));
  EXPECT_FALSE(r.needsRepair);
  for (int32_t page : pages) {
    TKMRPage* p = again.GetPage(0, page, false, ptTableRecord);
    EXPECT_EQ(p->GetData()[0], 7);
    again.PutPage(p);
  }
}

TEST_F(DiskPageManagerTest, ACommitWhoseLengtheningFailsLeavesTheFileAsItWas) {
  TKMRDiskPageManager pm;
  pm.CreateDatabaseFile(Path(), Pwd(""), 8, 4096);
  int32_t kept = CommitPage(pm, 1);
  const std::vector<uint8_t> before = storagetest::ReadFileBytes(Path());
  for (int i = 0; i < 20; ++i) pm.PutPage(pm.AddPage(0, ptTableRecord));
  SetDatabaseFileObserver([](TKMRFileEvent kind, int64_t, int64_t) {
    if (kind == TKMRFileEvent::SetSize) RaiseKMR(99999, "injected failure");
  });
  EXPECT_EQ(NativeErrorOf([&] { pm.Commit(0); }), 99999);
  SetDatabaseFileObserver(nullptr);
  // Nothing of the commit reached the header: no State 1, no repair mark, no journal to play.
  std::vector<uint8_t> after = storagetest::ReadFileBytes(Path());
  ASSERT_GE(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 76, after.begin()));
  EXPECT_FALSE(pm.RepairMarked);
  pm.CloseDatabaseFile();
  TKMRDiskPageManager again;
  OpenResult r = Open(again, Path(), Pwd(""));
  EXPECT_FALSE(r.needsRepair);
  EXPECT_FALSE(again.RecoveredAtOpen);
  TKMRPage* p = again.GetPage(0, kept, false, ptTableRecord);
  EXPECT_EQ(p->GetData()[0], 1);
  again.PutPage(p);
  CommitPage(again, 2);
}

TEST_F(DiskPageManagerTest, AGrowthNotCommittedLeavesTheFileAsLongAsItsOwnerMadeIt) {
  int64_t logical = 0;
  {
    TKMRDiskPageManager pm;
    pm.CreateDatabaseFile(Path(), Pwd(""), 8, 4096);
    CommitPage(pm, 1);
    for (int i = 0; i < 20; ++i) pm.PutPage(pm.AddPage(0, ptTableRecord));
    logical = pm.File->GetSize();
    ASSERT_GT(logical, static_cast<int64_t>(std::filesystem::file_size(Path())));
  }
  // Closed without a commit: the file has the length of its growths, its header the old count.
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(Path())), logical);
  TKMRDiskPageManager pm;
  OpenResult r = Open(pm, Path(), Pwd(""));
  EXPECT_FALSE(r.needsRepair);
  CommitPage(pm, 2);
}

TEST_F(DiskPageManagerTest, ShrinkWritesTheHeaderFirst) {
  TKMRDiskPageManager pm;
  pm.CreateDatabaseFile(Path(), Pwd(""), 8, 4096);
  CommitPage(pm, 1);  // the file grows to 6 pages
  Trace trace(Path());
  pm.ShrinkFile(2);
  // The header reaches the disk before the file is cut to the length of the new count.
  ASSERT_EQ(trace.events.size(), 3u);
  EXPECT_EQ(trace.events[0].kind, TKMRFileEvent::Write);
  EXPECT_EQ(trace.events[0].position, 0);
  EXPECT_EQ(trace.events[1].kind, TKMRFileEvent::Flush);
  EXPECT_EQ(trace.events[2].kind, TKMRFileEvent::SetSize);
  EXPECT_EQ(trace.events[2].position, 380 + 4 * 4096);
  EXPECT_EQ(pm.GetTotalPageCount(), 4);
}

TEST_F(DiskPageManagerTest, TheFileTakesTheLengthOfItsCount) {
  {
    TKMRDiskPageManager pm;
    pm.CreateDatabaseFile(Path(), Pwd(""), 8, 4096);
    CommitPage(pm, 1);  // 6 pages
  }
  // A cut that a crash kept from the disk: the file is two pages longer than its count.
  std::vector<uint8_t> bytes = storagetest::ReadFileBytes(Path());
  bytes.resize(bytes.size() + 2 * 4096, 0x77);
  storagetest::WriteFileBytes(Path(), bytes);
  TKMRDiskPageManager pm;
  OpenResult r = Open(pm, Path(), Pwd(""));
  EXPECT_FALSE(r.needsRepair);
  pm.ShrinkFile(1);
  EXPECT_EQ(pm.File->GetSize(), 380 + 5 * 4096);
  pm.ExtendFile(2);
  EXPECT_EQ(pm.File->GetSize(), 380 + 7 * 4096);
  EXPECT_EQ(pm.GetDatabaseHeader()->TotalPageCount, 7);
}

TEST_F(DiskPageManagerTest, TruncateFreeTailCutsTheTailOfTheFileAsItIsNow) {
  {
    TKMRDiskPageManager pm;
    pm.CreateDatabaseFile(Path(), Pwd(""), 8, 4096);
    CommitPage(pm, 1);  // page 2 of 6
  }
  // Two multi-user opens, as of two processes.
  auto openShared = [this](TKMRDiskPageManager& pm) {
    bool readOnly = false, needsRepair = false, multiUser = true;
    pm.OpenDatabaseFile(Path(), Pwd(""), readOnly, needsRepair, false, multiUser);
    ASSERT_FALSE(readOnly);
  };
  TKMRDiskPageManager a;
  openShared(a);  // a knows 6 pages, the last used one 2
  TKMRDiskPageManager b;
  openShared(b);
  int32_t last = 2;
  while (last < 13) last = CommitPage(b, static_cast<uint8_t>(last + 1));  // the file grows to 14 pages
  // Nothing is free at the end: the pages b took stay.
  a.TruncateFreeTail();
  EXPECT_EQ(b.GetTotalPageCount(), 14);
  EXPECT_EQ(b.GetDatabaseHeader()->LastUsedPage, 13);
  EXPECT_EQ(b.File->GetSize(), 380 + 14 * 4096);
  uint8_t byte = 0;
  b.ReadPagePart(&byte, 13, 1, 40);
  EXPECT_EQ(byte, 13);
  // Page 13 freed by b: a cuts that one page.
  b.FreePage(0, 13);
  b.Commit(0);
  a.TruncateFreeTail();
  EXPECT_EQ(b.GetTotalPageCount(), 13);
  EXPECT_EQ(b.GetDatabaseHeader()->LastUsedPage, 12);
  EXPECT_EQ(b.File->GetSize(), 380 + 13 * 4096);
  EXPECT_EQ(CommitPage(b, 1), 13);
}

TEST_F(DiskPageManagerTest, LocksBetweenTwoOpensOfOneProcess) {
  TKMRDiskPageManager a;
  a.CreateDatabaseFile(Path(), Pwd(""), 8, 4096);
  a.CloseDatabaseFile();
  Open(a, Path(), Pwd(""));
  TKMRDiskPageManager b;
  Open(b, Path(), Pwd(""));
  ASSERT_TRUE(a.LockHeader());
  ASSERT_TRUE(a.LockHeader());  // re-entrant inside one object
  EXPECT_EQ(a.HeaderLockCount, 2);
  EXPECT_EQ(NativeErrorOf([&] { b.GetTotalPageCount(); }), 20236);
  // b reads only (a is the file's writer): its allocation is refused as such, before any lock.
  EXPECT_EQ(NativeErrorOf([&] { b.AddPage(0, ptTableRecord); }), kReadOnlyCommitCode);
  TKMRDiskPageManager c;
  EXPECT_EQ(NativeErrorOf([&] { Open(c, Path(), Pwd("")); }), 20230);
  a.UnlockHeader();
  EXPECT_EQ(NativeErrorOf([&] { b.GetTotalPageCount(); }), 20236);
  a.UnlockHeader();
  EXPECT_EQ(b.GetTotalPageCount(), 0);
  ASSERT_TRUE(a.LockNextObjectID());
  EXPECT_EQ(NativeErrorOf([&] { b.NextObjectID(); }), 30401);
  a.UnlockNextObjectID();
  EXPECT_TRUE(a.LockPageByte(3, 10));
  EXPECT_TRUE(b.IsPageByteLocked(3, 10));
  EXPECT_TRUE(a.IsPageByteLocked(3, 10));
  EXPECT_TRUE(b.IsPageRegionLocked(3, 5, 10));
  EXPECT_FALSE(b.IsPageRegionLocked(3, 11, 10));
  EXPECT_TRUE(a.UnlockPageByte(3, 10));
  EXPECT_TRUE(a.LockTables());
  EXPECT_FALSE(b.LockTables());
}

TEST_F(DiskPageManagerTest, ExclusiveAndReadOnlyOpens) {
  {
    TKMRDiskPageManager pm;
    pm.CreateDatabaseFile(Path(), Pwd(""), 8, 4096);
  }
  TKMRDiskPageManager a;
  Open(a, Path(), Pwd(""), false, /*exclusive=*/true);
  EXPECT_FALSE(a.MultiUser);
  TKMRDiskPageManager b;
  // The probe fails against the exclusive open, and so does the read-only open that follows.
  EXPECT_EQ(NativeErrorOf([&] { Open(b, Path(), Pwd("")); }), 30364);
  a.CloseDatabaseFile();
  b.CloseDatabaseFile();
  ASSERT_TRUE(os::MakeReadOnly(Path()));
  TKMRDiskPageManager c;
  OpenResult r = Open(c, Path(), Pwd(""));
  EXPECT_TRUE(r.readOnly);
  EXPECT_EQ(c.File->AccessMode, 0);
  bool multiUser = true;
  EXPECT_TRUE(TKMRDiskPageManager::IsFileReadOnly(Path(), multiUser));
  EXPECT_FALSE(multiUser);
  os::MakeWritable(Path());
}

// On a file opened for reading only, taking or giving back a page is refused with the read-only
// error before anything reaches the file (the maps are not written and left to the system to
// refuse).
TEST_F(DiskPageManagerTest, PagesAreNeitherTakenNorGivenBackOnAReadOnlyOpen) {
  {
    TKMRDiskPageManager pm;
    pm.CreateDatabaseFile(Path(), Pwd(""), 8, 4096);
    for (int i = 0; i < 3; ++i) pm.PutPage(pm.AddPage(0, ptTableRecord));  // pages 2 to 4
    pm.Commit(0);
    pm.FreePage(0, 3);
    pm.Commit(0);  // page 3 free inside the file, pages 5 on free at its end
  }
  const std::vector<uint8_t> before = storagetest::ReadFileBytes(Path());
  struct Case {
    const char* name;
    std::function<void(TKMRDiskPageManager&)> run;
  };
  const Case cases[] = {
      {"a new page", [](TKMRDiskPageManager& pm) { pm.AddPage(0, ptTableRecord); }},
      {"an allocation in the maps", [](TKMRDiskPageManager& pm) { pm.FreeSpaceManager->AllocatePage(); }},
      {"a free in the maps", [](TKMRDiskPageManager& pm) { pm.FreeSpaceManager->FreePage(4); }},
      {"a page given back", [](TKMRDiskPageManager& pm) { pm.InternalFreePage(4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKMRDiskPageManager pm;
    OpenResult r = Open(pm, Path(), Pwd(""), /*readOnly=*/true);
    ASSERT_TRUE(r.readOnly);
    int writes = 0;
    SetDatabaseFileObserver([&](TKMRFileEvent, int64_t, int64_t) { ++writes; });
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { c.run(pm); }, &message), kReadOnlyCommitCode);
    SetDatabaseFileObserver(nullptr);
    EXPECT_EQ(message, "Cannot write changes. Database file is opened read-only - Native error: 20904");
    EXPECT_EQ(writes, 0);
    pm.Rollback(0);
  }
  EXPECT_EQ(storagetest::ReadFileBytes(Path()), before);
}

}  // namespace
