#include "engine/storage/file/KMRDiskPageManager.h"

#include <cstring>

#include "engine/foundation/KMRCRC32.h"
#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/file/KMRPageCrypto.h"
#include "engine/storage/file/KMRRandom.h"
#include "engine/storage/file/KMRRetry.h"
#include "platform/os/File.h"
#include "platform/rtl/Checked.h"

using namespace kmr_page;

namespace {

constexpr const char* kNotOpened = "Error - database file is not opened.";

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
  if (pageSize <= kHeaderSize) RaiseKMR(20237, "Invalid database format");
  PageSize = pageSize;
  PageHeaderSize = kHeaderSize;
  PageDataSize = static_cast<uint16_t>(pageSize - kHeaderSize);
}

// ---- create, open, close ----

void TKMRDiskPageManager::CreateDatabaseFile(const std::string& fileName, const TKMRPassword& password,
                                             uint16_t pagesPerExtent, uint16_t pageSize) {
  if (File->IsOpen) RaiseKMR(10461, "Error - database file %s is in use.", {fileName});
  if (pagesPerExtent == 0) RaiseKMR(20237, "Invalid database format");
  ApplyPageSize(pageSize);
  Password = password;
  File->CreateFile(fileName);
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
    needsRepair = Header.State != kStateConsistent || Header.Version < 2.99;
  }
  if (std::memcmp(Header.Signature.data(), kDatabaseSignature, kDatabaseSignatureSize) != 0) {
    RaiseKMR(10470, "Invalid file format. Found signature: '%s', expected: '%s'",
             {std::string(Header.Signature.data(), Header.Signature.size()), kDatabaseSignature});
  }
  ApplyPageSize(Header.PageSize);
  if (Header.PagesPerExtent == 0) RaiseKMR(20237, "Invalid database format");
  Header2Position = BasePosition + Header.HeaderSize;
  Header3Position = Header2Position + kPasswordHeaderSize;
  ReadHeader2();
  if (Header.Encrypted != 0) {
    Password.CryptoAlgorithm = PasswordHeader.CryptoAlgorithm;
    DecryptPageData(Password.CryptoAlgorithm, PasswordHeader.CheckBlock.data(), kCheckBlockSize, Password.Password);
    if (CalcCRC32(0, PasswordHeader.CheckBlock.data(), kCheckBlockSize) != PasswordHeader.CheckCRC) {
      RaiseKMR(30445, "Cannot open database - incorrect password");
    }
  }
  if (Header2Position + PasswordHeader.HeaderSize != Header3Position) RaiseKMR(20237, "Invalid database format");
  ReadHeader3();
  NextObjectIDPosition = Header3Position + LockArea.HeaderSize;
  FirstPagePosition = NextObjectIDPosition + 4;
  FreeSpaceManager = std::make_unique<TKMRDatabaseFreeSpaceManager>(this);
}

void TKMRDiskPageManager::CloseDatabaseFile() {
  if (File->IsOpen) {
    try {
      File->CloseFile();
    } catch (...) {
      File->IsOpen = false;
    }
  }
  HeaderLockCount = 0;
  FreeSpaceManager.reset();
  pageCipher_.Clear();
}

// ---- preamble ----

void TKMRDiskPageManager::ReadHeader() {
  CheckFileOpen(10459);
  uint8_t bytes[kDatabaseHeaderSize] = {};
  File->ReadBufferOrRaise(bytes, 10464, BasePosition, kDatabaseHeaderSize);
  Header = TKMRDatabaseHeader();
  Header.Load(bytes);
}

void TKMRDiskPageManager::WriteHeader(bool) {
  CheckFileOpen(10460);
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
  File->ReadBufferOrRaise(buffer, 10474, GetPageOffset(pageNo) + offset, count);
}

void TKMRDiskPageManager::WritePagePart(const void* buffer, int32_t pageNo, uint16_t count, uint16_t offset) {
  if (static_cast<int32_t>(offset) + count > PageSize) {
    RaiseKMR(10477, "Error - invalid page offset = %d, page size = %d", {offset + count, PageSize});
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
  File->WriteBuffer(bytes, 20198, GetPageOffset(pageNo) + kModCounter, 4);
}

// ---- locks ----

bool TKMRDiskPageManager::LockTables() { return File->LockByte(1, Header3Position + 3); }
bool TKMRDiskPageManager::UnlockTables() { return File->UnlockByte(1, Header3Position + 3); }

bool TKMRDiskPageManager::LockHeader() {
  if (HeaderLockCount == 0 && !File->LockByte(1, Header3Position + 4)) return false;
  ++HeaderLockCount;
  return true;
}

bool TKMRDiskPageManager::UnlockHeader() {
  if (HeaderLockCount <= 0) return false;
  if (--HeaderLockCount == 0) return File->UnlockByte(1, Header3Position + 4);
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

int32_t TKMRDiskPageManager::NextObjectID() {
  CheckFileOpen(30399);
  if (!RetryLock([this] { return LockNextObjectID(); })) {
    RaiseKMR(30401, "Cannot get NextObjectID. File area is Locked.");
  }
  TScopeExit unlock([this] { UnlockNextObjectID(); });
  uint8_t bytes[4] = {};
  File->ReadBufferOrRaise(bytes, 30400, NextObjectIDPosition, 4);
  int32_t id = rtl::CheckedAdd<int32_t>(kmr_le::Get<int32_t>(bytes), 1);
  if (File->AccessMode == 1) {
    kmr_le::Put<int32_t>(bytes, id);
    File->WriteBuffer(bytes, 30404, NextObjectIDPosition, 4);
  } else {
    id = rtl::CheckedAdd<int32_t>(id, EngineRandom().Next(10000));
  }
  return id;
}

void TKMRDiskPageManager::ExtendFile(int32_t count) {
  if (count <= 0) return;
  int64_t size = File->GetSize();
  File->SetSize(size + static_cast<int64_t>(count) * PageSize);
  Header.TotalPageCount = rtl::CheckedAdd(Header.TotalPageCount, count);
}

void TKMRDiskPageManager::ShrinkFile(int32_t count) {
  if (count <= 0 || Header.TotalPageCount - count < 0) return;
  Header.TotalPageCount -= count;
  // The header goes first: a crash between the two steps leaves a file longer than its count,
  // never a count beyond the end of the file.
  WriteHeader(true);
  int64_t size = File->GetSize();
  File->SetSize(size - static_cast<int64_t>(count) * PageSize);
}

void TKMRDiskPageManager::TruncateFreeTail() {
  // Another process may have taken pages since this object last read the header: the count and
  // the last used page are those of the file, read under the header lock.
  if (!RetryLock([this] { return LockHeader(); })) RaiseKMR(20232, "Database is locked");
  TScopeExit unlock([this] { UnlockHeader(); });
  ReadHeader();
  int32_t n = Header.TotalPageCount - Maps().KeptPageCount(Header.LastUsedPage + 1);
  if (n > 0) ShrinkFile(n);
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
  // A number beyond the end of the file (a damaged page chain) is refused before the freed mark
  // is written: that write would extend the file up to it.
  if (pageNo < 0 || GetPageOffset(pageNo) + PageSize > File->GetSize()) {
    RaiseKMR(30430, "Page: %d cannot be addressed. TotalPageCount=%d", {pageNo, Header.TotalPageCount});
  }
  WritePageModCounter(pageNo, kFreedCounter);
  Maps().FreePage(pageNo);
}

bool TKMRDiskPageManager::InternalReadPage(TKMRPage* page) {
  if (!page->Buffer) page->AllocBuffer();
  int64_t n = 0;
  bool ok = File->ReadBuffer(page->Buffer, GetPageOffset(page->PageNo), PageSize, &n) && n == PageSize;
  if (!ok) {
    page->SetModCounter(kFreedCounter);
  } else if (Header.Encrypted != 0 && page->Encrypt && !Maps().IsMapPage(page->PageNo)) {
    pageCipher_.Decrypt(page->GetCipherID(), page->GetData(), PageDataSize, Password.Password);
    if (!SkipPageChecks && CalcCRC32(0, page->GetData(), PageDataSize) != page->GetDataCRC()) {
      RaiseKMR(30446, "Decrypt page error. Check CRC failed. PageNo: %d", {page->PageNo});
    }
  }
  page->IsReloaded = true;
  return ok;
}

void TKMRDiskPageManager::InternalWritePage(TKMRPage* page) {
  int32_t counter = page->GetModCounter();
  page->SetModCounter(counter >= kMaxWrittenCounter ? 0 : counter + 1);
  const uint8_t* out = page->Buffer;
  if (Header.Encrypted != 0 && page->Encrypt && !Maps().IsMapPage(page->PageNo)) {
    page->SetCipherID(Password.CryptoAlgorithm);
    page->SetDataCRC(CalcCRC32(0, page->GetData(), PageDataSize));
    // The cached page stays plain: the encrypted image is built in a copy.
    if (!writeBuffer_ || writeBuffer_->Size() != PageSize) writeBuffer_ = std::make_unique<TKMRMemoryBlock>(PageSize);
    std::memcpy(writeBuffer_->Get(), page->Buffer, PageHeaderSize);
    pageCipher_.Encrypt(Password.CryptoAlgorithm, page->GetData(), writeBuffer_->Bytes() + PageHeaderSize,
                        PageDataSize, Password.Password);
    out = writeBuffer_->Bytes();
  }
  File->WriteBuffer(out, 10469, GetPageOffset(page->PageNo), PageSize);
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
  if (!RetryLock([this] { return LockHeader(); })) RaiseKMR(20213, "Database is locked");
  TScopeExit unlock([this] { UnlockHeader(); });
  ReadHeader();
  // State 1 found in the file means a commit of some process did not finish: the mark stays.
  bool keepRepairMark = RepairMarked || Header.State != kStateConsistent;
  try {
    Header.State = kStateCommitting;
    WriteHeader(true);
    File->FlushFileBuffers();
    TKMRPageManager::Commit(sessionID);
    File->FlushFileBuffers();
  } catch (...) {
    RepairMarked = true;
    throw;
  }
  Header.CommitCounter = Header.CommitCounter == INT32_MAX ? 0 : Header.CommitCounter + 1;
  Header.State = keepRepairMark ? kStateCommitting : kStateConsistent;
  WriteHeader(false);
}
