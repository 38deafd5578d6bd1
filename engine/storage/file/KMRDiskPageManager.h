// TKMRDiskPageManager: the page manager of a database file (the disk back end of
// TKMRPageManager). It creates and opens the file with its 380-byte preamble, checks the
// database password, maps page numbers to file offsets (page N at FirstPagePosition + N x page
// size), reads and writes whole pages with the page encryption and CRC, reads and writes parts of
// pages directly, allocates and frees pages through the free-space maps, holds the byte locks
// that coordinate processes, and brackets every commit with the State byte of the header.
//
// Lock bytes, relative to the preamble's base: 359 tables lock, 360 header lock (re-entrant in
// the process: nested holders share one file lock), 376 next object id; bytes inside pages for
// the sessions and table-lock files.
//
// Durable commits: State 1 is written and flushed before any page of the commit, the pages are
// flushed before State 2 is written, so a crash never leaves State 2 on disk with a commit's
// pages missing. A commit that fails part-way, or finds State 1 already in the file (a commit of
// some process died), leaves State 1 in place: every later commit keeps the file marked for
// repair.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/KMRMemoryBlock.h"
#include "engine/foundation/KMRSecurity.h"
#include "engine/storage/file/KMRDatabaseFile.h"
#include "engine/storage/file/KMRFileHeader.h"
#include "engine/storage/file/KMRFreeSpaceManager.h"
#include "engine/storage/file/KMRPageCrypto.h"
#include "engine/storage/file/KMRPageManager.h"
#include "engine/storage/file/KMRPagesCacheManager.h"

class TKMRDiskPageManager : public TKMRPageManager {
 public:
  TKMRDiskPageManager();
  ~TKMRDiskPageManager() override;

  std::unique_ptr<TKMRDatabaseFreeSpaceManager> FreeSpaceManager;
  std::unique_ptr<TKMRDatabaseFile> File;
  TKMRDatabaseHeader Header;
  TKMRPasswordHeader PasswordHeader;
  TKMRPassword Password;
  TKMRLockHeader LockArea;
  int32_t HeaderLockCount = 0;
  bool Exclusive = false;
  std::unique_ptr<TKMRDiskTablePagesCacheManager> PagesCacheManager;
  int64_t BasePosition = 0;
  int64_t Header2Position = 76;
  int64_t Header3Position = 356;
  int64_t NextObjectIDPosition = 376;
  int64_t FirstPagePosition = 380;
  // A commit of this object failed part-way: later commits keep State 1.
  bool RepairMarked = false;

  void CreateDatabaseFile(const std::string& fileName, const TKMRPassword& password, uint16_t pagesPerExtent,
                          uint16_t pageSize);
  void OpenDatabaseFile(const std::string& fileName, const TKMRPassword& password, bool& readOnly,
                        bool& needsRepair, bool exclusive, bool& multiUser);
  void CloseDatabaseFile();

  void ReadHeader();
  void WriteHeader(bool checkExternalChange);
  void ReadHeader2();
  void WriteHeader2();
  void ReadHeader3();
  void WriteHeader3();
  TKMRDatabaseHeader* GetDatabaseHeader() { return &Header; }
  TKMRPassword* GetPassword() { return &Password; }
  bool IsEncrypted() const { return Header.Encrypted != 0; }

  int64_t GetPageOffset(int32_t pageNo) const;
  void ReadPagePart(void* buffer, int32_t pageNo, uint16_t count, uint16_t offset);
  void WritePagePart(const void* buffer, int32_t pageNo, uint16_t count, uint16_t offset);
  int32_t ReadPageModCounter(int32_t pageNo);
  void WritePageModCounter(int32_t pageNo, int32_t value);

  bool LockTables();
  bool UnlockTables();
  bool LockHeader();
  bool UnlockHeader();
  bool LockNextObjectID();
  bool UnlockNextObjectID();
  bool LockPageByte(int32_t pageNo, uint16_t offset);
  bool UnlockPageByte(int32_t pageNo, uint16_t offset);
  bool IsPageByteLocked(int32_t pageNo, uint16_t offset);
  bool IsPageRegionLocked(int32_t pageNo, uint16_t offset, uint16_t count);

  int32_t NextObjectID();
  void ExtendFile(int32_t count);
  // Writes the smaller page count to the header before the file is cut.
  void ShrinkFile(int32_t count);
  // Cuts the pages after the last used page (and the map pages it does not need), as the file
  // holds them now: the header is read again under the header lock (refused: 20232).
  void TruncateFreeTail();
  static bool IsFileReadOnly(const std::string& fileName, bool& multiUser);

  int32_t GetTotalPageCount() override;
  bool IsPageCurrent(int32_t sessionID, TKMRPage* page) override;
  void MarkPageCurrent(int32_t sessionID, TKMRPage* page) override;
  void InternalAddPage(TKMRPage* page) override;
  // Marks the page freed in the file (modification counter 0x7FFFFFFF) and in the maps; a page
  // number outside the file raises 30430 before anything is written.
  void InternalFreePage(int32_t pageNo) override;
  // A read that fails or comes back short answers false (the page's counter then holds
  // 0x7FFFFFFF); a CRC that does not match after decryption raises 30446.
  bool InternalReadPage(TKMRPage* page) override;
  void InternalWritePage(TKMRPage* page) override;
  void FreePage(int32_t sessionID, int32_t pageNo) override;
  TKMRPage* GetPage(int32_t sessionID, int32_t pageNo, bool checkCurrent, TKMRPageType pageType) override;
  void Commit(int32_t sessionID) override;
  bool RefreshPage(TKMRPage* page) override;

 private:
  void CheckFileOpen(int32_t code) const;
  TKMRDatabaseFreeSpaceManager& Maps();
  void ApplyPageSize(uint16_t pageSize);
  std::unique_ptr<TKMRMemoryBlock> writeBuffer_;  // encrypted copy of a page on its way to the file
  TKMRPageCipher pageCipher_;  // keyed once for the password, wiped when the file closes
};
