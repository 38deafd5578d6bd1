/*
 * Supplies the storage tests with a page manager that keeps its pages in memory, along with
 * helpers for files, errors and lock waits. MemoryPageManager overrides the base class's page
 * operations, logs reads, writes and frees, and raises errors where a test asks for them. Pages
 * reach Store only through InternalWritePage, so Store shows what was written, not what is merely
 * cached.
 */
#include "tests/engine/storage/support/StorageTestSupport.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/file/KMRDiskPageManager.h"

namespace storagetest {

// Answers 0 when f raises nothing, and message then keeps its old value. Exceptions of other types
// pass through to the test.
int32_t NativeErrorOf(const std::function<void()>& f, std::string* message) {
  try {
    f();
  } catch (const EKMRException& e) {
    if (message) *message = e.what();
    return e.NativeError();
  }
  return 0;
}

MemoryPageManager::MemoryPageManager(int32_t cacheCapacity, uint16_t pageSize, bool withHeader) {
  CacheCapacity = cacheCapacity;
  PageSize = pageSize;
  PageHeaderSize = withHeader ? 40 : 0;
  // A 1024-byte page has 984 bytes of data with the header and all 1024 without it.
  PageDataSize = static_cast<uint16_t>(pageSize - PageHeaderSize);
}

TKMRPage* MemoryPageManager::GetPage(int32_t sessionID, int32_t pageNo, bool checkCurrent, TKMRPageType pageType) {
  // GetPage and InternalAddPage share this count. With FailAtAccess at 3 the third access fails;
  // later ones succeed, since the count has moved past it.
  if (++Accesses == FailAtAccess) RaiseKMR(99997, "injected page access failure");
  return TKMRPageManager::GetPage(sessionID, pageNo, checkCurrent, pageType);
}

std::set<int32_t> MemoryPageManager::LivePages() const {
  std::set<int32_t> live;
  for (const auto& [pageNo, bytes] : Store) live.insert(pageNo);
  for (const TKMRPageSession& s : Sessions) live.insert(s.NewPages.begin(), s.NewPages.end());
  // Freed pages are taken out only after all sessions' new pages are in, so a page both added and
  // freed does not count as live.
  for (const TKMRPageSession& s : Sessions) {
    for (int32_t pageNo : s.FreedPages) live.erase(pageNo);
  }
  return live;
}

void MemoryPageManager::InternalAddPage(TKMRPage* page) {
  if (++Accesses == FailAtAccess) RaiseKMR(99997, "injected page access failure");
  // Freed numbers are used up before new ones: with pages 1 to 5 and page 3 freed, the next page
  // is 3, not 6.
  if (!FreeNumbers.empty()) {
    page->PageNo = *FreeNumbers.begin();
    FreeNumbers.erase(FreeNumbers.begin());
  } else {
    page->PageNo = NextNumber++;
  }
  page->AllocBuffer();
  // Without a header the whole page is data: nothing of the header's fresh values stays.
  if (PageHeaderSize == 0) std::memset(page->Buffer, 0, PageSize);
}

void MemoryPageManager::InternalFreePage(int32_t pageNo) {
  Frees.push_back(pageNo);
  Store.erase(pageNo);
  FreeNumbers.insert(pageNo);
}

bool MemoryPageManager::InternalReadPage(TKMRPage* page) {
  // Logged before the lookup, so a read that fails still appears in Reads.
  Reads.push_back(page->PageNo);
  if (!page->Buffer) page->AllocBuffer();
  auto it = Store.find(page->PageNo);
  if (it == Store.end() || FailingReads.count(page->PageNo)) return false;
  std::memcpy(page->Buffer, it->second.data(), PageSize);
  return true;
}

void MemoryPageManager::InternalWritePage(TKMRPage* page) {
  // Raised before the log and the store are touched, so a failed write leaves the page's earlier
  // bytes in Store and no entry in Writes.
  if (FailingWrites.count(page->PageNo)) RaiseKMR(99998, "injected write failure");
  Writes.push_back(page->PageNo);
  Store[page->PageNo].assign(page->Buffer, page->Buffer + PageSize);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TKMRPassword PasswordOf(const std::string& text, uint8_t cipher) {
  TKMRPassword p;
  p.Password = text;
  p.CryptoAlgorithm = cipher;
  return p;
}

// Each byte is mixed in by XOR and a multiplication modulo 2^64, so the order of the bytes counts
// as well as their values. An empty file gives the starting value.
uint64_t HashFile(const std::string& path) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : ReadFileBytes(path)) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Shortens the storage waits for the lifetime of this object. The old settings are copied in the
// initializer list, before the body changes them, and the destructor puts them back.
ShortWaits::ShortWaits(int32_t tries, int32_t sleepMs) : saved_(StorageWaits()), sleeps_(std::make_shared<int32_t>(0)) {
  StorageWaits().LockTries = tries;
  StorageWaits().LockSleepMs = sleepMs;
  StorageWaits().ReopenAttempts = 3;
  StorageWaits().ReopenSleepMs = 0;
  // The hook holds its own share of the counter, so the counter lives as long as the hook does.
  auto sleeps = sleeps_;
  SetStorageSleepHook([sleeps](int32_t) { ++*sleeps; });
}

ShortWaits::~ShortWaits() {
  StorageWaits() = saved_;
  SetStorageSleepHook(nullptr);
}

// Builds a database file whose pages can be told apart by their bytes and answers the file's
// content. A lastPage below 2 adds no pages.
std::vector<uint8_t> CommittedNumberedPages(const std::string& path, const TKMRPassword& password, int32_t lastPage) {
  TKMRDiskPageManager pm;
  pm.CreateDatabaseFile(path, password, 8, 4096);
  for (int32_t p = 2; p <= lastPage; ++p) {
    TKMRPage* page = pm.AddPage(0, ptTableRecord);
    // Every data byte is p cut to a byte: the first page added is all 2, the next all 3, and p =
    // 258 would give 2 again.
    std::memset(page->GetData(), p, pm.PageDataSize);
    pm.PutPage(page);
  }
  // Commit and close come before the read, so that the bytes answered are those of the finished
  // file.
  pm.Commit(0);
  pm.CloseDatabaseFile();
  return ReadFileBytes(path);
}

}  // namespace storagetest
