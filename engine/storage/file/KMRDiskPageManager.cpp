#include "engine/storage/file/KMRDiskPageManager.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "engine/foundation/KMRCRC32.h"
#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/storage/file/KMRPageCrypto.h"
#include "engine/storage/file/KMRRandom.h"
#include "engine/storage/file/KMRRetry.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "platform/os/File.h"
#include "platform/rtl/Checked.h"

using namespace kmr_page;

namespace {

constexpr const char* kNotOpened = "Error - database file is not opened.";
// The smallest page: the 40-byte header and the data of the smallest map layout.
constexpr int32_t kMinPageSize = 64;
// The cache of a database file holds pages up to a sixteenth of the free physical memory (the
// share it always had: 1000 pages of 4 KB from 64 MB free on), within this many bytes: a table of
// a few hundred thousand rows keeps its record and index pages read, where a miss costs a read of
// the file and the page's decryption.
constexpr int64_t kCacheBytesLimit = int64_t{64} << 20;

int32_t CachePagesFor(uint16_t pageSize) {
  const int64_t bytes = std::min(kCacheBytesLimit, EngineMemoryManager().GetFreeMemory() / 16);
  return static_cast<int32_t>(std::max<int64_t>(bytes / pageSize, 0));
}

// Runs a function when the scope ends, also on exceptions.
template <typename F>
class TScopeExit {
 public:
  explicit TScopeExit(F f) : f_(std::move(f)) {}
  ~TScopeExit() noexcept(false) {
    if (active_) f_();
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  F f_;
  bool active_ = true;
};

}  // namespace

TKMRDiskPageManager::TKMRDiskPageManager()
    : File(std::make_unique<TKMRDatabaseFile>()),
      Header(TKMRDatabaseHeader::NewFile()),
      PasswordHeader(TKMRPasswordHeader::NewFile()),
      LockArea(TKMRLockHeader::NewFile()),
      PagesCacheManager(std::make_unique<TKMRDiskTablePagesCacheManager>()) {
  PageHeaderSize = kHeaderSize;
}

TKMRDiskPageManager::~TKMRDiskPageManager() {
  if (File->IsOpen) {
    try {
      CloseDatabaseFile();
    } catch (...) {
      // The descriptor is released by the file object in any case.
    }
  }
}

void TKMRDiskPageManager::CheckFileOpen(int32_t code) const {
  if (!File->IsOpen) RaiseKMR(code, kNotOpened);
}

TKMRDatabaseFreeSpaceManager& TKMRDiskPageManager::Maps() {
  if (!FreeSpaceManager) RaiseKMR(10459, kNotOpened);
  return *FreeSpaceManager;
}

void TKMRDiskPageManager::ApplyPageSize(uint16_t pageSize) {
  // A page must hold its header and some data; anything else is no database of this engine.
  if (pageSize < kMinPageSize) RaiseKMR(20237, "Invalid database format");
  PageSize = pageSize;
  PageHeaderSize = kHeaderSize;
  PageDataSize = static_cast<uint16_t>(pageSize - kHeaderSize);
  CacheCapacity = CachePagesFor(pageSize);
}

// ---- create, open, close ----

void TKMRDiskPageManager::CreateDatabaseFile(const std::string& fileName, const TKMRPassword& password,
                                             uint16_t pagesPerExtent, uint16_t pageSize) {
  if (File->IsOpen) RaiseKMR(10461, "Error - database file %s is in use.", {fileName});
  ApplyPageSize(pageSize);
  if (!TKMRDatabaseFreeSpaceManager::IsValidExtentSize(PageDataSize, pagesPerExtent)) {
    RaiseKMR(20237, "Invalid database format");
  }
  Password = password;
  File->CreateFile(fileName);
  // Created exclusively: no other open changes its length.
  soleWriter_ = true;
  countsAhead_ = false;
  grownFrom_ = INT32_MAX;
  journalEntryDurable_ = false;
  File->TrustKnownSize(true);
  Header = TKMRDatabaseHeader::NewFile();
  PasswordHeader = TKMRPasswordHeader::NewFile();
  LockArea = TKMRLockHeader::NewFile();
  BasePosition = 0;
  Header2Position = BasePosition + kDatabaseHeaderSize;
  Header3Position = Header2Position + kPasswordHeaderSize;
  NextObjectIDPosition = Header3Position + kLockHeaderSize;
  FirstPagePosition = NextObjectIDPosition + 4;
  Header.Encrypted = Password.Password.empty() ? 0 : 0xFF;
  Header.PageSize = pageSize;
  Header.PagesPerExtent = pagesPerExtent;
  if (!Password.Password.empty()) {
    PasswordHeader.CryptoAlgorithm = Password.CryptoAlgorithm;
    for (uint8_t& b : PasswordHeader.CheckBlock) b = static_cast<uint8_t>(EngineRandom().Next(255));
    PasswordHeader.CheckCRC = CalcCRC32(0, PasswordHeader.CheckBlock.data(), kCheckBlockSize);
    EncryptPageData(PasswordHeader.CryptoAlgorithm, PasswordHeader.CheckBlock.data(), kCheckBlockSize,
                    Password.Password);
  }
  WriteHeader(true);
  WriteHeader2();
  WriteHeader3();
  {
    uint8_t h[kDatabaseHeaderSize], h2[kPasswordHeaderSize];
    Header.Store(h);
    PasswordHeader.Store(h2);
    identity_ = TKMRJournal::IdentityOf(h, h2);
  }
  // A journal left by an older file of this name belongs to nothing now.
  RemoveDatabaseFile(TKMRJournal::PathFor(fileName));
  if (RetryLock([this] { return LockNextObjectID(); })) {
    TScopeExit unlock([this] { UnlockNextObjectID(); });
    if (File->AccessMode == 1) {
      uint8_t zero[4] = {};
      File->WriteBuffer(zero, 30406, NextObjectIDPosition, 4);
    }
  }
  FreeSpaceManager = std::make_unique<TKMRDatabaseFreeSpaceManager>(this);
}

void TKMRDiskPageManager::OpenDatabaseFile(const std::string& fileName, const TKMRPassword& password,
                                           bool& readOnly, bool& needsRepair, bool exclusive, bool& multiUser) {
  if (File->IsOpen) RaiseKMR(10462, "Error - database file %s is in use.", {fileName});
  Password = password;
  RecoveredAtOpen = false;
  LayoutDamage.clear();
  // A FIFO or device is refused before anything could block on it.
  if (int error = NotRegularFileError(fileName)) {
    RaiseKMR(30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s", {fileName, error, os::ErrorText(error)});
  }
  if (!readOnly && os::FileExists(fileName)) readOnly = IsFileReadOnly(fileName, multiUser);
  MultiUser = multiUser;
  Exclusive = exclusive;
  uint8_t accessMode = 1, shareMode = 1;
  if (readOnly) {
    accessMode = 0;
    shareMode = 1;
  } else if (exclusive) {
    shareMode = 0;
    MultiUser = false;
  }
  File->OpenFile(fileName, accessMode, shareMode);
  BasePosition = 0;
  Header2Position = kDatabaseHeaderSize;
  Header3Position = Header2Position + kPasswordHeaderSize;
  NextObjectIDPosition = Header3Position + kLockHeaderSize;
  FirstPagePosition = NextObjectIDPosition + 4;
  // The base is not known yet: this is the header lock byte of a preamble at offset 0.
  if (!RetryLock([this] { return LockHeader(); })) RaiseKMR(20230, "Database is locked");
  {
    TScopeExit unlock([this] { UnlockHeader(); });
    int64_t base = 0;
    BasePosition = File->FindSignature(base) ? base : 0;
    ReadHeader();
    if (std::memcmp(Header.Signature.data(), kDatabaseSignature, kDatabaseSignatureSize) != 0) {
      RaiseKMR(10470, "Invalid file format. Found signature: '%s', expected: '%s'",
               {std::string(Header.Signature.data(), Header.Signature.size()), kDatabaseSignature});
    }
    // The sizes that place the other headers and the pages: without them nothing can be read.
    if (Header.HeaderSize != kDatabaseHeaderSize) RaiseKMR(20237, "Invalid database format");
    ApplyPageSize(Header.PageSize);
    Header2Position = BasePosition + Header.HeaderSize;
    Header3Position = Header2Position + kPasswordHeaderSize;
    uint8_t stored[kPasswordHeaderSize] = {};
    File->ReadBufferOrRaise(stored, 30439, Header2Position, kPasswordHeaderSize);
    PasswordHeader.Load(stored);
    if (Header2Position + PasswordHeader.HeaderSize != Header3Position) RaiseKMR(20237, "Invalid database format");
    ReadHeader3();
    if (LockArea.HeaderSize != kLockHeaderSize) RaiseKMR(20237, "Invalid database format");
    NextObjectIDPosition = Header3Position + LockArea.HeaderSize;
    FirstPagePosition = NextObjectIDPosition + 4;
    {
      uint8_t h[kDatabaseHeaderSize];
      Header.Store(h);
      identity_ = TKMRJournal::IdentityOf(h, stored);
    }
    // A password check block with the flag cleared is a damaged flag, not a plain file: the
    // password is checked and the pages are read decrypted.
    bool checkBlockPresent = PasswordHeader.CheckCRC != 0 || PasswordHeader.CryptoAlgorithm != 0;
    for (uint8_t b : PasswordHeader.CheckBlock) checkBlockPresent = checkBlockPresent || b != 0;
    if (Header.Encrypted == 0 && checkBlockPresent) {
      LayoutDamage = "the Encrypted flag is cleared while a password check block is present";
      Header.Encrypted = 0xFF;
    }
    if (Header.Encrypted != 0) {
      Password.CryptoAlgorithm = PasswordHeader.CryptoAlgorithm;
      DecryptPageData(Password.CryptoAlgorithm, PasswordHeader.CheckBlock.data(), kCheckBlockSize, Password.Password);
      if (CalcCRC32(0, PasswordHeader.CheckBlock.data(), kCheckBlockSize) != PasswordHeader.CheckCRC) {
        RaiseKMR(30445, "Cannot open database - incorrect password");
      }
    }
    // State 1 is not flushed on its own (see Commit): after a power cut, State 2 beside a journal
    // of the file's current counter is a commit whose pages may have reached the disk in part. It
    // is played back like State 1; a journal of a completed commit (the counter moved on) or an
    // emptied one matches nothing and goes.
    bool journalUnplayed = false;
    if (LayoutDamage.empty() && (Header.State == kStateCommitting || Header.State == kStateConsistent)) {
      if (File->AccessMode == 1) {
        RecoveredAtOpen = RecoverInterruptedCommit(Header.State == kStateCommitting);
        if (RecoveredAtOpen) ReadHeader();
      } else if (Header.State == kStateConsistent) {
        // A reader cannot play it back: the file is reported as needing repair, as with State 1.
        TKMRJournalStamp stamp = JournalStamp();
        std::vector<TKMRJournalRecord> records;
        journalUnplayed = TKMRJournal::Load(TKMRJournal::PathFor(fileName), stamp, records);
      }
    }
    if (LayoutDamage.empty()) LayoutDamage = CheckLayout();
    needsRepair = Header.State != kStateConsistent || Header.Version < 2.99 || !LayoutDamage.empty() ||
                  journalUnplayed;
  }
  if (!LayoutDamage.empty() && File->AccessMode != 0) {
    // A damaged file is never written to: it stays open for reading only.
    File->CloseFile();
    File->OpenFile(fileName, 0, 1);
    readOnly = true;
  }
  // A single-user writer is the file's only writer (another single-user open gets it read-only,
  // a multi-user one is refused): the length changes only through this object, which then knows
  // it without asking the file system. Readers and multi-user writers ask each time, since another
  // process may grow or cut the file at any moment.
  soleWriter_ = File->AccessMode == 1 && !MultiUser;
  countsAhead_ = false;
  grownFrom_ = INT32_MAX;
  File->TrustKnownSize(soleWriter_);
  journalEntryDurable_ = false;
  FreeSpaceManager = std::make_unique<TKMRDatabaseFreeSpaceManager>(this);
}

std::string TKMRDiskPageManager::CheckLayout() {
  const TKMRDatabaseHeader& h = Header;
  if (!std::isfinite(h.Version) || h.Version > kDatabaseVersion + 1e-9) return "the version is out of range";
  if (h.State != kStateConsistent && h.State != kStateCommitting) return "the State byte is out of range";
  if (!TKMRDatabaseFreeSpaceManager::IsValidExtentSize(PageDataSize, h.PagesPerExtent)) {
    return "the pages per extent do not fit the map layout";
  }
  if (h.TotalPageCount < 0) return "the page count is negative";
  if (h.LastUsedPage < -1 || h.LastUsedPage >= h.TotalPageCount || (h.LastUsedPage == -1) != (h.TotalPageCount == 0)) {
    return "the last used page lies outside the page count";
  }
  if (!CountsFitFile()) return "the file is shorter than its page count";
  return "";
}

bool TKMRDiskPageManager::CountsFitFile() {
  int64_t needed = FirstPagePosition + static_cast<int64_t>(Header.TotalPageCount) * PageSize;
  return Header.TotalPageCount >= 0 && File->GetSize() >= needed;
}

void TKMRDiskPageManager::CloseDatabaseFile() {
  if (File->IsOpen && FreeSpaceManager) {
    try {
      FreeSpaceManager->WriteDeferredMapPages();
    } catch (const std::exception&) {
      // The maps in the file then call free only pages no commit used: nothing is lost.
    }
  }
  keptJournal_.reset();
  journalImages_.reset();
  runBuffer_.reset();
  if (File->IsOpen && journalEmptied_) RemoveKeptJournal();
  if (File->IsOpen) {
    try {
      File->CloseFile();
    } catch (...) {
      File->IsOpen = false;
    }
  }
  HeaderLockCount = 0;
  soleWriter_ = false;
  countsAhead_ = false;
  grownFrom_ = INT32_MAX;
  journalEntryDurable_ = false;
  journalEmptied_ = false;
  FreeSpaceManager.reset();
  pageCipher_.Clear();
}

void TKMRDiskPageManager::RemoveKeptJournal() {
  // The journal this object kept between its commits goes, unless a commit cut short left it for
  // a recovery: under the header lock (no commit of another process runs) and with State 2 in the
  // file. Nothing is flushed: a journal that comes back after a crash matches no commit. Best
  // effort: a journal left here is removed by the next open.
  try {
    if (File->AccessMode != 1 || !LockHeader()) return;
    TScopeExit unlock([this] { UnlockHeader(); });
    uint8_t bytes[kDatabaseHeaderSize] = {};
    int64_t n = 0;
    if (!File->ReadBuffer(bytes, BasePosition, kDatabaseHeaderSize, &n) || n != kDatabaseHeaderSize) return;
    TKMRDatabaseHeader onDisk;
    onDisk.Load(bytes);
    if (onDisk.State == kStateConsistent) RemoveDatabaseFile(TKMRJournal::PathFor(File->FileName));
  } catch (const std::exception&) {
    // The close goes on; the journal stays for the next open to judge.
  }
}

// ---- preamble ----

void TKMRDiskPageManager::ReadHeader() {
  CheckFileOpen(10459);
  uint8_t bytes[kDatabaseHeaderSize] = {};
  File->ReadBufferOrRaise(bytes, 10464, BasePosition, kDatabaseHeaderSize);
  std::memcpy(fileHeader_, bytes, kDatabaseHeaderSize);
  const int32_t total = Header.TotalPageCount, lastUsed = Header.LastUsedPage;
  Header = TKMRDatabaseHeader();
  Header.Load(bytes);
  if (countsAhead_) {
    Header.TotalPageCount = total;
    Header.LastUsedPage = lastUsed;
  }
}

bool TKMRDiskPageManager::DeferGrowthHeader() {
  // A growth inside a commit is flushed at once, as is any growth another process could see. A
  // file without a journal is not yet under its name: it is never flushed here, but flushed once
  // before it takes its name.
  if (!soleWriter_ || committing_ || File->AccessMode != 1) return !Journaled;
  countsAhead_ = true;
  return true;
}

void TKMRDiskPageManager::ReadHeaderLocked() {
  ReadHeader();
  if (Header.State == kStateCommitting && !committing_ && File->AccessMode == 1 && RecoverInterruptedCommit(true)) {
    ReadHeader();
  }
  const TKMRDatabaseHeader& h = Header;
  if (h.TotalPageCount < 0 || h.LastUsedPage < -1 || h.LastUsedPage >= h.TotalPageCount ||
      (h.LastUsedPage == -1) != (h.TotalPageCount == 0) || !CountsFitFile()) {
    RaiseKMR(20237, "Invalid database format");
  }
}

void TKMRDiskPageManager::WriteHeader(bool) {
  CheckFileOpen(10460);
  // The only writer's growths lengthen the file once, here or at the next flush: no header that
  // counts their pages reaches a file shorter than that count.
  File->ApplyDeferredSize();
  if (countsAhead_ && !committing_) {
    // The growth's length and map pages reach the disk before the header that counts them.
    if (Journaled) File->FlushFileBuffers();
    countsAhead_ = false;
  }
  uint8_t bytes[kDatabaseHeaderSize];
  Header.Store(bytes);
  File->WriteBuffer(bytes, 10462, BasePosition, kDatabaseHeaderSize);
}

void TKMRDiskPageManager::ReadHeader2() {
  CheckFileOpen(30436);
  uint8_t bytes[kPasswordHeaderSize] = {};
  File->ReadBufferOrRaise(bytes, 30439, Header2Position, kPasswordHeaderSize);
  PasswordHeader.Load(bytes);
}

void TKMRDiskPageManager::WriteHeader2() {
  CheckFileOpen(30437);
  uint8_t bytes[kPasswordHeaderSize];
  PasswordHeader.Store(bytes);
  File->WriteBuffer(bytes, 30438, Header2Position, kPasswordHeaderSize);
}

void TKMRDiskPageManager::ReadHeader3() {
  CheckFileOpen(30441);
  uint8_t bytes[2] = {};
  File->ReadBufferOrRaise(bytes, 30442, Header3Position, 2);
  LockArea.HeaderSize = kmr_le::Get<int16_t>(bytes);
}

void TKMRDiskPageManager::WriteHeader3() {
  CheckFileOpen(30443);
  uint8_t bytes[kLockHeaderSize];
  LockArea.Store(bytes);
  File->WriteBuffer(bytes, 30444, Header3Position, kLockHeaderSize);
}

// ---- page addressing ----

int64_t TKMRDiskPageManager::GetPageOffset(int32_t pageNo) const {
  if (pageNo < 0) RaiseKMR(10471, "Invalid PageNo = %d", {pageNo});
  return FirstPagePosition + static_cast<int64_t>(pageNo) * PageSize;
}

void TKMRDiskPageManager::ReadPagePart(void* buffer, int32_t pageNo, uint16_t count, uint16_t offset) {
  if (static_cast<int32_t>(offset) + count > PageSize) {
    RaiseKMR(10476, "Error - invalid page offset = %d, page size = %d", {offset + count, PageSize});
  }
  // A direct read of a map page sees the maps as they are, changes kept in memory included.
  if (FreeSpaceManager && FreeSpaceManager->IsMapPage(pageNo)) FreeSpaceManager->WriteDeferredMapPages();
  File->ReadBufferOrRaise(buffer, 10474, GetPageOffset(pageNo) + offset, count);
}

void TKMRDiskPageManager::WritePagePart(const void* buffer, int32_t pageNo, uint16_t count, uint16_t offset) {
  if (static_cast<int32_t>(offset) + count > PageSize) {
    RaiseKMR(10477, "Error - invalid page offset = %d, page size = %d", {offset + count, PageSize});
  }
  ProtectPage(pageNo);
  if (FreeSpaceManager && FreeSpaceManager->IsMapPage(pageNo)) {
    FreeSpaceManager->WriteDeferredMapPages();
    FreeSpaceManager->ForgetMapPages();
    grownFrom_ = INT32_MAX;  // the maps may now call a written page free
  }
  File->WriteBuffer(buffer, 10475, GetPageOffset(pageNo) + offset, count);
}

int32_t TKMRDiskPageManager::ReadPageModCounter(int32_t pageNo) {
  try {
    uint8_t bytes[4];
    int64_t n = 0;
    if (!File->ReadBuffer(bytes, GetPageOffset(pageNo) + kModCounter, 4, &n) || n != 4) return kFreedCounter;
    return kmr_le::Get<int32_t>(bytes);
  } catch (const std::exception&) {
    return kFreedCounter;
  }
}

void TKMRDiskPageManager::WritePageModCounter(int32_t pageNo, int32_t value) {
  uint8_t bytes[4];
  kmr_le::Put<int32_t>(bytes, value);
  ProtectCounter(pageNo);
  File->WriteBuffer(bytes, 20198, GetPageOffset(pageNo) + kModCounter, 4);
}

// ---- locks ----

bool TKMRDiskPageManager::LockTables() { return File->LockByte(1, Header3Position + 3); }
bool TKMRDiskPageManager::UnlockTables() { return File->UnlockByte(1, Header3Position + 3); }

bool TKMRDiskPageManager::LockHeader() {
  if (HeaderLockCount == 0) {
    // The byte is remembered: an open learns the preamble's place while it holds the lock.
    if (!File->LockByte(1, Header3Position + 4)) return false;
    headerLockOffset_ = Header3Position + 4;
  }
  ++HeaderLockCount;
  return true;
}

bool TKMRDiskPageManager::UnlockHeader() {
  if (HeaderLockCount <= 0) return false;
  if (--HeaderLockCount == 0) return File->UnlockByte(1, headerLockOffset_);
  return true;
}

bool TKMRDiskPageManager::LockNextObjectID() { return File->LockByte(1, NextObjectIDPosition); }
bool TKMRDiskPageManager::UnlockNextObjectID() { return File->UnlockByte(1, NextObjectIDPosition); }

bool TKMRDiskPageManager::LockPageByte(int32_t pageNo, uint16_t offset) {
  return File->LockByte(1, GetPageOffset(pageNo) + offset);
}
bool TKMRDiskPageManager::UnlockPageByte(int32_t pageNo, uint16_t offset) {
  return File->UnlockByte(1, GetPageOffset(pageNo) + offset);
}
bool TKMRDiskPageManager::IsPageByteLocked(int32_t pageNo, uint16_t offset) {
  return File->IsByteLocked(GetPageOffset(pageNo) + offset);
}
bool TKMRDiskPageManager::IsPageRegionLocked(int32_t pageNo, uint16_t offset, uint16_t count) {
  return File->IsRegionLocked(count, GetPageOffset(pageNo) + offset);
}

// ---- object ids, size ----

int32_t TKMRDiskPageManager::TakeObjectIDs(int32_t count) {
  CheckFileOpen(30399);
  if (!RetryLock([this] { return LockNextObjectID(); })) {
    RaiseKMR(30401, "Cannot get NextObjectID. File area is Locked.");
  }
  TScopeExit unlock([this] { UnlockNextObjectID(); });
  uint8_t bytes[4] = {};
  File->ReadBufferOrRaise(bytes, 30400, NextObjectIDPosition, 4);
  const int32_t stored = kmr_le::Get<int32_t>(bytes);
  int32_t id = rtl::CheckedAdd<int32_t>(stored, 1);
  if (File->AccessMode == 1) {
    kmr_le::Put<int32_t>(bytes, rtl::CheckedAdd<int32_t>(stored, count));
    File->WriteBuffer(bytes, 30404, NextObjectIDPosition, 4);
  } else {
    id = rtl::CheckedAdd<int32_t>(id, EngineRandom().Next(10000));
  }
  return id;
}

void TKMRDiskPageManager::ExtendFile(int32_t count) {
  if (count <= 0) return;
  int32_t total = rtl::CheckedAdd(Header.TotalPageCount, count);
  // Pages past the count are free, whatever a growth or commit cut short left in them (a torn
  // write of a new page can look like a live page): they are cut away first, so that every page
  // of the growth reads as never used.
  const int64_t counted = FirstPagePosition + static_cast<int64_t>(Header.TotalPageCount) * PageSize;
  // The cut leaves the counted pages as they are: their kept map pages (and changes to them still
  // in memory) stay.
  if (FreeSpaceManager) FreeSpaceManager->ForgetMapPagesFrom(Header.TotalPageCount);
  if (File->GetSize() > counted) File->SetSize(counted);
  File->SetSize(FirstPagePosition + static_cast<int64_t>(total) * PageSize);
  if (soleWriter_) grownFrom_ = std::min(grownFrom_, Header.TotalPageCount);
  Header.TotalPageCount = total;
}

void TKMRDiskPageManager::ShrinkFile(int32_t count) {
  if (count <= 0 || count > Header.TotalPageCount) return;
  if (FreeSpaceManager) FreeSpaceManager->WriteDeferredMapPages();
  Header.TotalPageCount -= count;
  // The header goes first: a crash between the two steps leaves a file longer than its count,
  // never a count beyond the end of the file. The length is that of the count, whatever the
  // file's length is now.
  WriteHeader(true);
  if (FreeSpaceManager) FreeSpaceManager->ForgetMapPages();
  grownFrom_ = INT32_MAX;
  int64_t length = FirstPagePosition + static_cast<int64_t>(Header.TotalPageCount) * PageSize;
  if (committing_) {
    pendingLength_ = length;  // cut once the commit is complete, so its journal needs no cut page
  } else {
    if (Journaled) File->FlushFileBuffers();
    File->SetSize(length);
  }
}

void TKMRDiskPageManager::TruncateFreeTail() {
  // Another process may have taken pages since this object last read the header: the count and
  // the last used page are those of the file, read under the header lock.
  if (!RetryLock([this] { return LockHeader(); })) RaiseKMR(20232, "Database is locked");
  TScopeExit unlock([this] { UnlockHeader(); });
  ReadHeaderLocked();
  int32_t kept = Maps().KeptPageCount(rtl::CheckedAdd(Header.LastUsedPage, 1));
  int32_t n = rtl::CheckedSub(Header.TotalPageCount, kept);
  if (n > 0) ShrinkFile(n);
}

bool TKMRDiskPageManager::HoldsLivePage(int32_t pageNo) {
  // A page of this writer's own growth was zero when the growth made it, and every write since
  // came through this object: a free one is unused or carries the freed mark.
  if (pageNo >= grownFrom_) return false;
  uint8_t h[kHeaderSize];
  int64_t n = 0;
  if (!File->ReadBuffer(h, GetPageOffset(pageNo), kHeaderSize, &n) || n < kHeaderSize) return false;
  return std::memcmp(h + kSignature, "KMRP", 4) == 0 && kmr_le::Get<uint16_t>(h + kPageType) <= ptTableIndex &&
         kmr_le::Get<int32_t>(h + kModCounter) != kFreedCounter;
}

void TKMRDiskPageManager::CheckWritable() const {
  if (File->AccessMode == 0) RaiseKMR(kReadOnlyCommitCode, "Cannot write changes. Database file is opened read-only");
}

bool TKMRDiskPageManager::IsFileReadOnly(const std::string& fileName, bool& multiUser) {
  if (os::IsReadOnlyFile(fileName)) {
    multiUser = false;
    return true;
  }
  os::File probe;
  if (!probe.Open(fileName, os::FileAccess::ReadWrite, multiUser ? os::FileShare::ReadWrite : os::FileShare::Write,
                  os::FileCreation::OpenExisting)) {
    return true;
  }
  char byte = 0;
  if (probe.ReadAt(&byte, 1, 0) != 1) return false;
  return !probe.WriteAt(&byte, 1, 0);
}

// ---- page manager contract ----

int32_t TKMRDiskPageManager::GetTotalPageCount() {
  if (!LockHeader()) RaiseKMR(20236, "Database is locked");
  TScopeExit unlock([this] { UnlockHeader(); });
  ReadHeader();
  return Header.TotalPageCount;
}

bool TKMRDiskPageManager::IsPageCurrent(int32_t sessionID, TKMRPage* page) {
  if (!MultiUser) return true;
  // A stamp names its table: equal counters of two tables prove nothing about a page one of them
  // freed and the other reused.
  int32_t key = 0, counter = 0;
  return PagesCacheManager->GetCurrentChangeCounter(sessionID, key, counter) &&
         page->HasSessionStamp(sessionID, key, counter);
}

void TKMRDiskPageManager::MarkPageCurrent(int32_t sessionID, TKMRPage* page) {
  if (!MultiUser) return;
  int32_t key = 0, counter = 0;
  if (PagesCacheManager->GetCurrentChangeCounter(sessionID, key, counter)) page->SetSessionStamp(sessionID, key, counter);
}

bool TKMRDiskPageManager::RefreshPage(TKMRPage* page) {
  if (!MultiUser) return true;
  int32_t counter = ReadPageModCounter(page->PageNo);
  if (counter == kFreedCounter || counter == page->GetModCounter()) {
    page->SetModCounter(counter);
    return true;
  }
  return InternalReadPage(page);
}

void TKMRDiskPageManager::InternalAddPage(TKMRPage* page) {
  page->PageNo = Maps().AllocatePage();
  page->AllocBuffer();
}

void TKMRDiskPageManager::InternalFreePage(int32_t pageNo) {
  CheckWritable();
  MarkPageFreed(pageNo, Header.TotalPageCount);
  Maps().FreePage(pageNo);
}

void TKMRDiskPageManager::InternalFreePages(const std::vector<int32_t>& pageNos, size_t& freed) {
  if (freed >= pageNos.size()) return;
  CheckWritable();
  TKMRDatabaseFreeSpaceManager& maps = Maps();
  // Inside the run the maps' count is the header's as each single free would have left it.
  maps.FreePages(pageNos, freed, [this, &maps](int32_t pageNo) { MarkPageFreed(pageNo, maps.TotalPageCount); });
}

void TKMRDiskPageManager::MarkPageFreed(int32_t pageNo, int32_t totalPageCount) {
  // A number beyond the end of the file (a damaged page chain) is refused before the freed mark
  // is written: that write would extend the file up to it.
  if (pageNo < 0 || GetPageOffset(pageNo) + PageSize > File->GetSize()) {
    RaiseKMR(30430, "Page: %d cannot be addressed. TotalPageCount=%d", {pageNo, totalPageCount});
  }
  WritePageModCounter(pageNo, kFreedCounter);
}

bool TKMRDiskPageManager::InternalReadPage(TKMRPage* page) {
  // A new buffer is not cleared first: a successful read fills it whole.
  const bool fresh = !page->Buffer;
  if (fresh) page->AllocBufferForRead();
  int64_t n = 0;
  bool ok = File->ReadBuffer(page->Buffer, GetPageOffset(page->PageNo), PageSize, &n) && n == PageSize;
  if (!ok) {
    if (fresh) {
      std::memset(page->Buffer, 0, PageSize);
      page->InitHeader();
    }
    page->SetModCounter(kFreedCounter);
  } else if (!DecodeReadPage(page)) {
    RaiseKMR(30446, "Decrypt page error. Check CRC failed. PageNo: %d", {page->PageNo});
  }
  page->IsReloaded = true;
  return ok;
}

bool TKMRDiskPageManager::DecodeReadPage(TKMRPage* page) {
  if (Header.Encrypted == 0 || !page->Encrypt || Maps().IsMapPage(page->PageNo)) return true;
  pageCipher_.Decrypt(page->GetCipherID(), page->GetData(), PageDataSize, Password.Password);
  return SkipPageChecks || CalcCRC32(0, page->GetData(), PageDataSize) == page->GetDataCRC();
}

void TKMRDiskPageManager::InternalReadPages(TKMRPage* const* pages, int32_t count, bool* read) {
  constexpr int32_t kRun = kPageRun;
  int32_t done = 0;
  while (done < count) {
    TKMRPage* first = pages[done];
    int32_t n = 1;
    while (done + n < count && n < kRun && pages[done + n]->PageNo == first->PageNo + n) ++n;
    const int64_t bytes = static_cast<int64_t>(n) * PageSize;
    if (!readRunBuffer_ || readRunBuffer_->Size() < bytes)
      readRunBuffer_ = std::make_unique<TKMRMemoryBlock>(static_cast<int64_t>(kRun) * PageSize);
    int64_t got = 0;
    if (!File->ReadBuffer(readRunBuffer_->Bytes(), GetPageOffset(first->PageNo), bytes, &got)) got = 0;
    for (int32_t j = 0; j < n; ++j) {
      TKMRPage* page = pages[done + j];
      read[done + j] = got >= static_cast<int64_t>(j + 1) * PageSize;
      if (!read[done + j]) continue;
      page->AllocBufferForRead();
      std::memcpy(page->Buffer, readRunBuffer_->Bytes() + static_cast<int64_t>(j) * PageSize, PageSize);
      read[done + j] = DecodeReadPage(page);
      page->IsReloaded = true;
    }
    done += n;
  }
}

const uint8_t* TKMRDiskPageManager::PageImage(TKMRPage* page, uint8_t* out, PendingEncryption* pending) {
  int32_t counter = page->GetModCounter();
  page->SetModCounter(counter >= kMaxWrittenCounter ? 0 : counter + 1);
  if (Header.Encrypted != 0 && page->Encrypt && !Maps().IsMapPage(page->PageNo)) {
    page->SetCipherID(Password.CryptoAlgorithm);
    page->SetDataCRC(CalcCRC32(0, page->GetData(), PageDataSize));
    // The cached page stays plain: the encrypted image is built in a copy.
    if (!out) {
      if (!writeBuffer_ || writeBuffer_->Size() != PageSize) writeBuffer_ = std::make_unique<TKMRMemoryBlock>(PageSize);
      out = writeBuffer_->Bytes();
    }
    std::memcpy(out, page->Buffer, PageHeaderSize);
    if (pending) {
      pending->Sources[pending->Count] = page->GetData();
      pending->Dests[pending->Count++] = out + PageHeaderSize;
    } else {
      pageCipher_.Encrypt(Password.CryptoAlgorithm, page->GetData(), out + PageHeaderSize, PageDataSize,
                          Password.Password);
    }
    return out;
  }
  if (!out) return page->Buffer;
  std::memcpy(out, page->Buffer, PageSize);
  return out;
}

void TKMRDiskPageManager::InternalWritePage(TKMRPage* page) {
  const uint8_t* out = PageImage(page, nullptr);
  ProtectPage(page->PageNo);
  File->WriteBuffer(out, 10469, GetPageOffset(page->PageNo), PageSize);
}

void TKMRDiskPageManager::InternalWritePages(TKMRSortedPageList& pages, int32_t& written) {
  constexpr int32_t kRun = kPageRun;
  const int32_t count = pages.Count();
  while (written < count) {
    TKMRPage* first = pages.Item(written);
    int32_t n = 1;
    while (written + n < count && n < kRun && pages.Item(written + n)->PageNo == first->PageNo + n) ++n;
    if (n == 1) {
      InternalWritePage(first);
      first->IsDirty = false;
      ++written;
      continue;
    }
    // A plain file's pages go from their own buffers; an encrypted file's images are built side
    // by side in runBuffer_ (the cached pages stay plain).
    const bool plain = Header.Encrypted == 0;
    if (!plain && (!runBuffer_ || runBuffer_->Size() < static_cast<int64_t>(kRun) * PageSize)) {
      runBuffer_ = std::make_unique<TKMRMemoryBlock>(static_cast<int64_t>(kRun) * PageSize);
    }
    os::ConstBytes images[kRun];
    PendingEncryption pending;
    for (int32_t j = 0; j < n; ++j) {
      TKMRPage* page = pages.Item(written + j);
      images[j].Data =
          PageImage(page, plain ? nullptr : runBuffer_->Bytes() + static_cast<int64_t>(j) * PageSize, &pending);
      images[j].Count = PageSize;
      ProtectPage(page->PageNo);
    }
    // The run's pages are encrypted together: the cipher codes several of them side by side.
    pageCipher_.EncryptPages(Password.CryptoAlgorithm, pending.Sources, pending.Dests, pending.Count, PageDataSize,
                             Password.Password);
    File->WriteBuffers(images, n, 10469, GetPageOffset(first->PageNo));
    for (int32_t j = 0; j < n; ++j) pages.Item(written + j)->IsDirty = false;
    written += n;
  }
}

void TKMRDiskPageManager::FreePage(int32_t sessionID, int32_t pageNo) {
  Maps().CheckNotMapPage(pageNo);
  TKMRPageManager::FreePage(sessionID, pageNo);
}

TKMRPage* TKMRDiskPageManager::GetPage(int32_t sessionID, int32_t pageNo, bool checkCurrent, TKMRPageType pageType) {
  Maps().CheckNotMapPage(pageNo);
  return TKMRPageManager::GetPage(sessionID, pageNo, checkCurrent, pageType);
}

void TKMRDiskPageManager::Commit(int32_t sessionID) {
  if (!HasChanges(sessionID)) return;
  // Nothing, not even a journal, is written for a file opened read-only.
  CheckWritable();
  if (!RetryLock([this] { return LockHeader(); })) RaiseKMR(20213, "Database is locked");
  TScopeExit unlock([this] { UnlockHeader(); });
  // A commit cut short earlier is played back first; one that cannot be stops this one here.
  ReadHeaderLocked();
  // State 1 found in the file means a commit of some process did not finish: the mark stays.
  bool keepRepairMark = RepairMarked || Header.State != kStateConsistent;
  // The journal keeps the header as the file holds it (with the counts of the last commit, when
  // those in memory are ahead).
  uint8_t before[kDatabaseHeaderSize];
  std::memcpy(before, fileHeader_, kDatabaseHeaderSize);
  const int32_t totalBefore = Header.TotalPageCount, lastUsedBefore = Header.LastUsedPage;
  committing_ = true;
  TScopeExit done([this] {
    committing_ = false;
    pendingLength_ = -1;
  });
  // One flush of the journal and two of the file per commit, each needed:
  //  - the journal (BeginJournal): its before-images are durable before anything they protect is
  //    overwritten (with its folder, while this object has not made the journal's entry durable);
  //  - State 1 gets no flush of its own: a process killed after writing it leaves it visible to
  //    every other, and after a power cut the open plays back a journal of the current counter
  //    whatever State says; it reaches the disk with the pages;
  //  - the pages (with State 1 and a growth's length and maps): durable before the raised
  //    counter, which makes the journal stale; a counter on disk before its pages would leave
  //    them torn with no journal to play;
  //  - the raised counter with State 2: the commit is durable once it returns.
  // The journal is then emptied without a flush: it no longer matches the file.
  bool stateOneWritten = false;
  try {
    if (Journaled) BeginJournal(sessionID, before);
    // The growths since the last commit lengthen the file now, while a failure still leaves the
    // file untouched (the header write below would make it first).
    File->ApplyDeferredSize();
    Header.State = kStateCommitting;
    stateOneWritten = true;
    WriteHeader(true);
    // The map changes kept in memory since the last commit, their images in the journal.
    Maps().WriteDeferredMapPages();
    TKMRPageManager::Commit(sessionID);
    if (Journaled) File->FlushFileBuffers();
    Header.CommitCounter = Header.CommitCounter == INT32_MAX ? 0 : Header.CommitCounter + 1;
    Header.State = keepRepairMark ? kStateCommitting : kStateConsistent;
    WriteHeader(false);
    if (Journaled) File->FlushFileBuffers();
  } catch (...) {
    // Counts ahead of the file's stay ahead: a played-back commit leaves the maps and the length
    // as they were before it, which those counts describe.
    if (countsAhead_) {
      Header.TotalPageCount = totalBefore;
      Header.LastUsedPage = lastUsedBefore;
    }
    AbortCommit(stateOneWritten);
    throw;
  }
  countsAhead_ = false;
  // The commit is complete and durable; what follows only tidies up.
  if (pendingLength_ >= 0) {
    Maps().ForgetMapPages();
    grownFrom_ = INT32_MAX;
    File->SetSize(pendingLength_);
  }
  if (journal_) {
    std::unique_ptr<TKMRJournal> journal = std::move(journal_);
    const bool keep = KeepsJournalOpen();
    journal->Finish(keep);
    journalEmptied_ = true;
    if (keep) keptJournal_ = std::move(journal);
  }
}

// ---- the journal ----

TKMRJournalStamp TKMRDiskPageManager::JournalStamp() {
  TKMRJournalStamp stamp;
  stamp.PageSize = PageSize;
  stamp.CommitCounter = Header.CommitCounter;
  stamp.BasePosition = BasePosition;
  stamp.Identity = identity_;
  return stamp;
}

void TKMRDiskPageManager::BeginJournal(int32_t sessionID, const uint8_t* headerBytes) {
  journalEmptied_ = false;
  {
    // The count of the header as the file holds it (the one in memory may count a growth ahead).
    TKMRDatabaseHeader stored;
    stored.Load(headerBytes);
    journalPageLimit_ = std::min(stored.TotalPageCount, Header.TotalPageCount);
  }
  // What the commit will overwrite: the session's changed pages (new ones too: a freed page used
  // again holds its freed mark until the playback gives it back), the map pages of the pages it
  // frees and the map pages changed in memory, each whole; of a page it frees, only the counter
  // that takes the freed mark.
  std::set<int32_t> pages, counters;
  if (TKMRPageSession* session = FindSession(sessionID)) {
    for (int32_t i = 0; i < session->Pages->Count(); ++i) pages.insert(session->Pages->Item(i)->PageNo);
    for (int32_t p : session->FreedPages) {
      if (p < 0 || p >= journalPageLimit_) continue;
      counters.insert(p);
      pages.insert(Maps().PFSPageNo(p / Maps().PFSSpan));
      pages.insert(Maps().EAMPageNo(p / Maps().EAMSpan));
    }
  }
  for (int32_t p : pages) counters.erase(p);
  TKMRJournalStamp stamp = JournalStamp();
  stamp.FileLength = File->GetSize();
  journal_ = keptJournal_ ? std::move(keptJournal_) : std::make_unique<TKMRJournal>(File->FileName);
  journal_->Begin(stamp, headerBytes, kDatabaseHeaderSize, !journalEntryDurable_);
  // A map page whose changes wait in memory goes in as its kept copy holds it: the maps this
  // commit starts from (written after the journal's flush, in the commit).
  for (const TKMRPage* map : Maps().DeferredMapPages()) {
    if (map->PageNo < journalPageLimit_) journal_->AddPage(map->PageNo, GetPageOffset(map->PageNo), map->Buffer, PageSize);
  }
  std::vector<int32_t> wanted;
  for (int32_t p : pages) {
    if (p >= 0 && p < journalPageLimit_ && !journal_->Holds(p)) wanted.push_back(p);
  }
  wanted.insert(wanted.end(), counters.begin(), counters.end());
  std::sort(wanted.begin(), wanted.end());
  // Runs of consecutive pages are read with one call each.
  constexpr size_t kRun = 256;
  const int64_t imagesSize = static_cast<int64_t>(std::min(wanted.size(), kRun)) * PageSize;
  if (imagesSize > 0 && (!journalImages_ || journalImages_->Size() < imagesSize)) {
    journalImages_ = std::make_unique<TKMRMemoryBlock>(imagesSize);
  }
  for (size_t i = 0; i < wanted.size();) {
    TKMRMemoryBlock& images = *journalImages_;
    size_t n = 1;
    while (i + n < wanted.size() && n < kRun && wanted[i + n] == wanted[i] + static_cast<int32_t>(n)) ++n;
    int64_t offset = GetPageOffset(wanted[i]);
    File->ReadBufferOrRaise(images.Get(), 10474, offset, static_cast<int64_t>(n) * PageSize);
    for (size_t j = 0; j < n; ++j) {
      const int32_t p = wanted[i + j];
      const int64_t at = offset + static_cast<int64_t>(j) * PageSize;
      const uint8_t* image = images.Bytes() + j * PageSize;
      if (counters.count(p) != 0) {
        journal_->AddCounter(p, at + kModCounter, image + kModCounter);
      } else {
        journal_->AddPage(p, at, image, PageSize);
      }
    }
    i += n;
  }
  journal_->Flush();
  journalEntryDurable_ = true;
}

void TKMRDiskPageManager::ProtectPage(int32_t pageNo) {
  if (!committing_ || !journal_ || pageNo < 0 || pageNo >= journalPageLimit_) return;
  if (journal_->Holds(pageNo)) return;
  // Not foreseen when the journal was begun: its image reaches the journal's disk first. A page
  // whose freed mark is written already goes in with the counter it had before.
  TKMRMemoryBlock image(PageSize);
  File->ReadBufferOrRaise(image.Get(), 10474, GetPageOffset(pageNo), PageSize);
  journal_->HeldCounter(pageNo, image.Bytes() + kModCounter);
  journal_->AddPage(pageNo, GetPageOffset(pageNo), image.Bytes(), PageSize);
  journal_->Flush();
}

void TKMRDiskPageManager::ProtectCounter(int32_t pageNo) {
  if (!committing_ || !journal_ || pageNo < 0 || pageNo >= journalPageLimit_) return;
  uint8_t counter[4];
  if (journal_->Holds(pageNo) || journal_->HeldCounter(pageNo, counter)) return;
  const int64_t at = GetPageOffset(pageNo) + kModCounter;
  File->ReadBufferOrRaise(counter, 10474, at, 4);
  journal_->AddCounter(pageNo, at, counter);
  journal_->Flush();
}

void TKMRDiskPageManager::AbortCommit(bool stateOneWritten) {
  // Whatever the failed commit left in the file is read again. One that failed before State 1
  // left the file as it was: the map changes kept in memory (not written yet) stay.
  if (stateOneWritten) {
    if (FreeSpaceManager) FreeSpaceManager->ForgetMapPages();
    grownFrom_ = INT32_MAX;
  }
  std::unique_ptr<TKMRJournal> journal = std::move(journal_);
  if (!journal) {
    if (stateOneWritten) RepairMarked = true;
    return;
  }
  try {
    journal->Abandon();
    if (!stateOneWritten) {
      RemoveDatabaseFile(journal->Path());  // the file was not touched
      return;
    }
    ReadHeader();
    if (Header.State != kStateCommitting || !RecoverInterruptedCommit(true)) RepairMarked = true;
  } catch (...) {
    // The journal stays beside the file: the next holder of the header lock plays it back, and
    // until then no commit of this process writes.
    RepairMarked = true;
  }
}

bool TKMRDiskPageManager::RecoverInterruptedCommit(bool stateOne) {
  // The journal is read (and played back or removed) by its name: no copy stays open.
  keptJournal_.reset();
  std::string path = TKMRJournal::PathFor(File->FileName);
  TKMRJournalStamp stamp = JournalStamp();
  std::vector<TKMRJournalRecord> records;
  bool match = TKMRJournal::Load(path, stamp, records);
  if (!match && stateOne) {
    // The counter raised while State stayed 1: the header write that ends a commit was torn.
    stamp.CommitCounter = Header.CommitCounter == 0 ? INT32_MAX : Header.CommitCounter - 1;
    match = TKMRJournal::Load(path, stamp, records);
  }
  if (!match) {
    // Torn before its own flush, emptied, or of another commit: the file was not touched
    // through it.
    RemoveDatabaseFile(path);
    return false;
  }
  PlayBack(records, stamp.FileLength);
  RepairMarked = false;
  return true;
}

void TKMRDiskPageManager::PlayBack(const std::vector<TKMRJournalRecord>& records, int64_t fileLength) {
  if (FreeSpaceManager) FreeSpaceManager->ForgetMapPages();
  grownFrom_ = INT32_MAX;
  for (size_t i = 1; i < records.size(); ++i) {
    const TKMRJournalRecord& r = records[i];
    File->WriteBuffer(r.Bytes.data(), 10469, r.Offset, static_cast<int64_t>(r.Bytes.size()));
  }
  if (File->GetSize() != fileLength) File->SetSize(fileLength);
  File->FlushFileBuffers();
  // The old header (State 2) last: until it is written the journal is played again.
  const TKMRJournalRecord& h = records.front();
  File->WriteBuffer(h.Bytes.data(), 10462, h.Offset, static_cast<int64_t>(h.Bytes.size()));
  File->FlushFileBuffers();
  std::string path = TKMRJournal::PathFor(File->FileName);
  if (!RemoveDatabaseFile(path)) {
    RaiseKMR(kJournalRemoveCode, "Cannot delete the journal '%s'. ErrorMessage: %s", {path, os::ErrorText(errno)});
  }
  FlushFolderOf(path);
  // Copies of the restored pages this process holds are newer than the file now.
  for (size_t i = 1; i < records.size(); ++i) {
    int64_t page = (records[i].Offset - FirstPagePosition) / PageSize;
    if (page >= 0 && page <= INT32_MAX) DropListPage(CachedPages.get(), static_cast<int32_t>(page));
  }
}
