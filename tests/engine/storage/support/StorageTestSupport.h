// Helpers of the storage tests: a temporary folder, the native code of an engine error, a page
// manager over pages held in memory that counts what the page cache asks of it, the hash of a
// file's bytes, and short lock waits.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/KMRSecurity.h"
#include "engine/storage/file/KMRPageManager.h"
#include "engine/storage/file/KMRRetry.h"
#include "tests/platform/rtl/support/ScratchDir.h"

namespace storagetest {

// A fresh temporary folder, removed with its contents when the object goes.
class TempDir : public testsupport::ScratchDir {
 public:
  TempDir() : ScratchDir("quorvel-storage-") {}
};

// Runs f and answers the native code of the EKMRException it raised, 0 when none was raised; with
// message given, the exception's full text (what()) goes there.
int32_t NativeErrorOf(const std::function<void()>& f, std::string* message = nullptr);

// Page store in memory with a 40-byte page header, like the disk back end, or without header,
// like the temporary and memory back ends; page numbers handed out from 0 upwards (freed ones
// first). A small cacheCapacity makes clean pages leave the cache and be read again constantly.
// FailAtAccess injects a failure (99997) at that page access (GetPage or AddPage, counted from 1
// in Accesses).
class MemoryPageManager : public TKMRPageManager {
 public:
  explicit MemoryPageManager(int32_t cacheCapacity = 1000, uint16_t pageSize = 256, bool withHeader = true);

  TKMRPage* GetPage(int32_t sessionID, int32_t pageNo, bool checkCurrent, TKMRPageType pageType) override;
  // The pages allocated in the store or by a session and not freed by it.
  std::set<int32_t> LivePages() const;
  int64_t Accesses = 0;
  int64_t FailAtAccess = -1;

  void InternalAddPage(TKMRPage* page) override;
  void InternalFreePage(int32_t pageNo) override;
  bool InternalReadPage(TKMRPage* page) override;
  void InternalWritePage(TKMRPage* page) override;
  // The page numbers handed out so far (the store's size).
  int32_t GetTotalPageCount() override { return NextNumber; }

  std::map<int32_t, std::vector<uint8_t>> Store;
  std::set<int32_t> FreeNumbers;
  int32_t NextNumber = 0;
  std::vector<int32_t> Reads, Writes, Frees;
  std::set<int32_t> FailingReads;   // these page numbers fail to read
  std::set<int32_t> FailingWrites;  // writing these page numbers raises 99998
};

// A database password record: the text (empty for a plain file) and the cipher.
TKMRPassword PasswordOf(const std::string& text, uint8_t cipher = 0);

// FNV-1a hash of a file's bytes (0 when it cannot be read).
uint64_t HashFile(const std::string& path);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Creates a database file whose data pages 2 to lastPage (pages 0 and 1 the maps) are written,
// each filled with its own number, and committed; gives the closed file's bytes.
std::vector<uint8_t> CommittedNumberedPages(const std::string& path, const TKMRPassword& password, int32_t lastPage);

// Makes lock waits short for the lifetime of the object (and counts the sleeps).
class ShortWaits {
 public:
  explicit ShortWaits(int32_t tries = 3, int32_t sleepMs = 1);
  ~ShortWaits();
  int32_t Sleeps() const { return *sleeps_; }

 private:
  TKMRStorageWaits saved_;
  std::shared_ptr<int32_t> sleeps_;
};

}  // namespace storagetest
