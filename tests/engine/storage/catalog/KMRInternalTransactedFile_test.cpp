// Transacted internal files against a model (the committed bytes of each session's view), their
// page counts and freed pages, and the damage they refuse before allocating.
#include "engine/storage/catalog/KMRInternalTransactedFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/foundation/KMRLittleEndian.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::MemoryPageManager;
using storagetest::NativeErrorOf;

// Bytes of file content one page carries: the test's pages are 256 bytes long and their content
// starts at byte 40, so 216.
constexpr int32_t kD = 256 - 40;

// The stream opens with a 10-byte header that shares the first page with the data, and the
// division rounds up. 206 stored bytes make 216 and fit one page, 207 need two, and an empty file
// still takes one.
int32_t PagesFor(int32_t stored) { return (stored + 10 + kD - 1) / kD; }

// Sizes the buffer by what this session sees, so one session's uncommitted write does not change
// the length another one reads. An empty file is answered without calling ReadFile.
std::vector<uint8_t> ReadAll(TKMRInternalDBTransactedAccessFile& f, int32_t session) {
  std::vector<uint8_t> out(static_cast<size_t>(f.GetOriginalSize(session)));
  if (!out.empty()) f.ReadFile(session, out.data(), true, static_cast<int32_t>(out.size()));
  return out;
}

// Reads the raw store, past the file object and its sessions. The stored size is the four bytes
// after the stream header's first byte; it is the length after compression, which is what decides
// the page count.
int32_t StoredSize(MemoryPageManager& pm, int32_t start) {
  return kmr_le::Get<int32_t>(pm.Store.at(start).data() + 40 + 1);
}

// Follows the next-page number at byte 10 of each page until -1. The limit of 100 ends the walk on
// a cycle, and a link to a page the store lacks throws from at().
int32_t ChainLength(MemoryPageManager& pm, int32_t start) {
  int32_t n = 0;
  for (int32_t p = start; p != -1 && n < 100; ++n) p = kmr_le::Get<int32_t>(pm.Store.at(p).data() + 10);
  return n;
}

// Session 0 writes and then commits or rolls back, while session 1 only reads. The vector
// `committed` is the model: it changes only on commit, so after a rollback both sessions' next
// reads are held to the older content.
TEST(InternalTransactedFile, MatchesModelAcrossSizesAlgorithmsCommitAndRollback) {
  MemoryPageManager pm;
  TKMRInternalDBTransactedAccessFile file(&pm, ptTableMetaData);
  file.CreateFile(0);
  pm.Commit(0);
  std::vector<uint8_t> committed;
  std::mt19937 rng(12);
  // Sizes on both sides of the page limits: 206 fills one page with its header and 207 spills into
  // a second, 422 fills two, 432 needs three and 638 fills three. The small sizes after 638 make
  // the chain shrink again. Ten sizes against four algorithms pair each size with two of them, for
  // example size 1 with algorithms 1 and 3.
  const int32_t sizes[] = {0, 1, kD - 10, kD - 9, 2 * kD - 10, 2 * kD, 3 * kD - 10, 5, 400, 100};
  for (int round = 0; round < 40; ++round) {
    const int32_t size = sizes[round % 10];
    const uint8_t algorithm = static_cast<uint8_t>(round % 4);
    std::vector<uint8_t> data(static_cast<size_t>(size));
    for (auto& b : data) b = static_cast<uint8_t>(rng() % 7);  // compressible
    if (algorithm != 0 && size == 0) continue;                 // nothing to compress
    file.WriteFile(0, data.data(), size, algorithm, 6);
    EXPECT_EQ(ReadAll(file, 0), data) << round;
    // The same bytes by way of the stored stream and its expansion.
    std::vector<uint8_t> asStored;
    uint8_t storedAlgorithm = 0;
    // Starts at a value no size can have, so a read that leaves it unset fails the check even in
    // the empty round.
    int32_t original = -1;
    file.ReadStored(0, true, asStored, storedAlgorithm, original);
    EXPECT_EQ(original, size) << round;
    std::vector<uint8_t> expanded = asStored;
    // Algorithm 0 means the stored bytes are the content itself. The choice follows the algorithm
    // read back from the file, not the one passed to WriteFile.
    if (storedAlgorithm != 0) {
      expanded.assign(static_cast<size_t>(size), 0);
      const auto storedSize = static_cast<int32_t>(asStored.size());
      TKMRInternalDBTransactedAccessFile::Expand(storedAlgorithm, asStored.data(), storedSize, size, expanded.data(),
                                                 size);
    }
    EXPECT_EQ(expanded, data) << round;
    // And by one read that fetches the start page once.
    {
      TKMRInternalDBTransactedAccessFile::TWholeRead whole(file, 0);
      EXPECT_EQ(whole.OriginalSize(), size) << round;
      EXPECT_EQ(whole.Algorithm(), storedAlgorithm) << round;
      std::vector<uint8_t> wholeStored, wholeOriginal;
      whole.ReadStored(true, wholeStored);
      whole.ReadOriginal(false, wholeOriginal);
      EXPECT_EQ(wholeStored, asStored) << round;
      EXPECT_EQ(wholeOriginal, data) << round;
    }
    // Another session sees the committed content only.
    EXPECT_EQ(ReadAll(file, 1), committed) << round;
    // Every third round is undone. Round 2 writes 206 bytes and rolls back, so session 1 must
    // still read the single byte committed in round 1.
    if (round % 3 == 2) {
      pm.Rollback(0);
    } else {
      pm.Commit(0);
      committed = data;
    }
    EXPECT_EQ(ReadAll(file, 1), committed) << round;
    // The chain has exactly the pages its stored size needs, and the store holds nothing else.
    int32_t stored = StoredSize(pm, file.StartPageNo);
    EXPECT_EQ(ChainLength(pm, file.StartPageNo), PagesFor(stored)) << round;
    // The file is the only thing in this store, so a page left over from a shrink or a rolled-back
    // growth shows up here as a surplus.
    EXPECT_EQ(static_cast<int32_t>(pm.Store.size()), PagesFor(stored)) << round;
  }
}

// 638 bytes and the header fill three pages, while 5 bytes need one, so the shrink cuts two. It is
// done twice, first rolled back and then committed, to show that the cut pages survive until the
// commit.
TEST(InternalTransactedFile, ShrinkFreesCutPagesAtCommitAndKeepsThemOnRollback) {
  MemoryPageManager pm;
  TKMRInternalDBTransactedAccessFile file(&pm, ptTableMetaData);
  file.CreateFile(0);
  std::vector<uint8_t> big(3 * kD - 10, 1), small(5, 2);
  file.WriteFile(0, big.data(), static_cast<int32_t>(big.size()), 0, 0);
  pm.Commit(0);
  ASSERT_EQ(pm.Store.size(), 3u);
  file.WriteFile(0, small.data(), 5, 0, 0);
  pm.Rollback(0);
  EXPECT_EQ(pm.Store.size(), 3u);
  EXPECT_EQ(ReadAll(file, 0), big);
  file.WriteFile(0, small.data(), 5, 0, 0);
  pm.Commit(0);
  EXPECT_EQ(pm.Store.size(), 1u);
  // Just the two cut pages are listed, so the shrink that was rolled back left no entry here.
  EXPECT_EQ(pm.Frees.size(), 2u);
  EXPECT_EQ(ReadAll(file, 0), small);
}

TEST(InternalTransactedFile, ErrorsOfClosedFilesAndShortChains) {
  MemoryPageManager pm;
  TKMRInternalDBTransactedAccessFile file(&pm, ptTableMetaData);
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { file.GetOriginalSize(0); }, &message), 30389);
  EXPECT_NE(message.find("Cannot perform this operation (GetSize) on closed internal file"), std::string::npos);
  // The constructor alone must fail: the size is fetched there, so the error carries the same
  // GetSize text as the direct call.
  EXPECT_EQ(NativeErrorOf([&] { TKMRInternalDBTransactedAccessFile::TWholeRead whole(file, 0); }, &message), 30389);
  EXPECT_NE(message.find("Cannot perform this operation (GetSize) on closed internal file"), std::string::npos);
  EXPECT_EQ(NativeErrorOf([&] { file.ResetFirstPage(0); }), 20301);
  file.CreateFile(0);
  EXPECT_EQ(NativeErrorOf([&] { file.CreateFile(0); }), 30383);
  std::vector<uint8_t> data(2 * kD, 3);
  file.WriteFile(0, data.data(), static_cast<int32_t>(data.size()), 0, 0);
  pm.Commit(0);
  // One byte more than the 432 stored, the smallest request that is too long.
  std::vector<uint8_t> out(data.size() + 1);
  EXPECT_EQ(NativeErrorOf([&] { file.ReadFile(0, out.data(), true, static_cast<int32_t>(out.size())); }, &message),
            30387);
  EXPECT_NE(message.find("Cannot Read internal file. FileSize=432. ReadSize=433"), std::string::npos);
}

// Damage written into the stored pages, each refused with a clear code (never a hang or a huge
// allocation).
TEST(InternalTransactedFile, DamageTable) {
  struct Case {
    const char* name;
    std::function<void(MemoryPageManager&, int32_t start, const std::vector<int32_t>& chain)> damage;
    int32_t code;
  };
  auto setNext = [](MemoryPageManager& pm, int32_t page, int32_t next) {
    kmr_le::Put<int32_t>(pm.Store.at(page).data() + 10, next);
  };
  // Header fields the cases overwrite, counted from here: stored size at 1, original size at 5,
  // algorithm at 9.
  auto header = [](MemoryPageManager& pm, int32_t start) { return pm.Store.at(start).data() + 40; };
  // Each case damages an intact plain file of 638 bytes on three full pages, where chain[1] is the
  // middle page. Uncompressed content must have equal stored and original sizes, so 700 beside 638
  // is refused. A chain cut after the second page holds 432 bytes of the 648 needed; its links are
  // valid as far as they go, and it has a code of its own.
  const Case cases[] = {
      {"algorithm above 3", [&](auto& pm, int32_t s, auto&) { header(pm, s)[9] = 4; }, 20300},
      {"huge stored size", [&](auto& pm, int32_t s, auto&) { kmr_le::Put<int32_t>(header(pm, s) + 1, 1 << 30); },
       20300},
      {"negative size", [&](auto& pm, int32_t s, auto&) { kmr_le::Put<int32_t>(header(pm, s) + 5, -5); }, 20300},
      {"plain sizes differ", [&](auto& pm, int32_t s, auto&) { kmr_le::Put<int32_t>(header(pm, s) + 5, 700); },
       20300},
      {"cycle", [&](auto& pm, int32_t, auto& c) { setNext(pm, c[1], c[0]); }, 20300},
      {"next page outside", [&](auto& pm, int32_t, auto& c) { setNext(pm, c[1], 9999); }, 20300},
      {"chain cut short", [&](auto& pm, int32_t, auto& c) { setNext(pm, c[1], -1); }, 30388},
  };
  for (const Case& c : cases) {
    MemoryPageManager pm;
    TKMRInternalDBTransactedAccessFile file(&pm, ptTableMetaData);
    file.CreateFile(0);
    std::vector<uint8_t> data(3 * kD - 10, 9);
    file.WriteFile(0, data.data(), static_cast<int32_t>(data.size()), 0, 0);
    pm.Commit(0);
    // The page numbers are collected while the links are still intact, since some of the cases
    // break them.
    std::vector<int32_t> chain;
    for (int32_t p = file.StartPageNo; p != -1;) {
      chain.push_back(p);
      p = kmr_le::Get<int32_t>(pm.Store.at(p).data() + 10);
    }
    c.damage(pm, file.StartPageNo, chain);
    // A fresh cache over the damaged store.
    MemoryPageManager reader;
    reader.Store = pm.Store;
    reader.NextNumber = pm.NextNumber;
    TKMRInternalDBTransactedAccessFile damaged(&reader, ptTableMetaData);
    damaged.OpenFile(file.StartPageNo);
    std::vector<uint8_t> out(data.size());
    // Filled by the ReadFile call only. The two reads after it compare codes alone, so the text
    // checks at the end of the loop concern this first message.
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { damaged.ReadFile(0, out.data(), true, static_cast<int32_t>(out.size())); }, &message),
              c.code)
        << c.name << ": " << message;
    // Read as stored (a table's metadata at every open), the same damage gives the same code.
    std::vector<uint8_t> stored;
    uint8_t algorithm = 0;
    int32_t original = 0;
    EXPECT_EQ(NativeErrorOf([&] { damaged.ReadStored(0, true, stored, algorithm, original); }), c.code) << c.name;
    // Read whole, with the start page fetched once, it gives the same code too.
    EXPECT_EQ(NativeErrorOf([&] {
                TKMRInternalDBTransactedAccessFile::TWholeRead whole(damaged, 0);
                whole.ReadOriginal(true, stored);
              }),
              c.code)
        << c.name;
    if (c.code == 30388) {
      // The message's first placeholder is not a valid one: the text stays as written.
      EXPECT_EQ(message,
                "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d Arguments are invalid! - "
                "Native error: 30388");
    }
    if (c.code == 20300) {
      EXPECT_NE(message.find("table file page. Probably database is corrupted and needs repair."), std::string::npos)
          << c.name;
    }
  }
}

// Only the original size in the header is changed; the compressed bytes and their stored size stay
// valid. The refusal therefore has to come from comparing the two sizes: what 1000 zero bytes
// compress to cannot expand to 2147483647.
TEST(InternalTransactedFile, CompressedSizeBeyondTheCodecsExpansionIsDamage) {
  MemoryPageManager pm;
  TKMRInternalDBTransactedAccessFile file(&pm, ptTableMetaData);
  file.CreateFile(0);
  std::vector<uint8_t> data(1000, 0);
  file.WriteFile(0, data.data(), 1000, 1, 6);
  pm.Commit(0);
  uint8_t* h = pm.Store.at(file.StartPageNo).data() + 40;
  kmr_le::Put<int32_t>(h + 5, INT32_MAX);
  MemoryPageManager reader;
  reader.Store = pm.Store;
  reader.NextNumber = pm.NextNumber;
  TKMRInternalDBTransactedAccessFile damaged(&reader, ptTableMetaData);
  damaged.OpenFile(file.StartPageNo);
  // A request for 10 bytes is itself within the declared size, so the error cannot come from the
  // check on the read length.
  std::vector<uint8_t> out(10);
  EXPECT_EQ(NativeErrorOf([&] { damaged.ReadFile(0, out.data(), true, 10); }), 20300);
}

}  // namespace
