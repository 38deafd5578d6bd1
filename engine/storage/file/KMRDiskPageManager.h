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
// Commits go through a rollback journal beside the file (TKMRJournal, "<file>-journal"), in this
// order: the before-images of everything the commit will overwrite are written to the journal
// and flushed (its folder too, the first time this object uses the journal); State 1 is written;
// the freed pages are freed and the changed pages written, then flushed (with State 1); the
// commit counter is raised with State 2, flushed; a shrink of the file that the frees asked for
// is made; the journal is emptied and kept for the next commit (removed at close): the file's
// only writer (IsSoleWriter) keeps it open too, its header zeroed, and writes the next commit's
// journal over it, so that a commit opens, claims and cuts no file. A commit cut
// short (the process killed, the power lost, a write failing) is played back from its journal:
// at the next open (State 1, or State 2 with a journal of the file's counter), or the next time a
// process takes the header lock and finds State 1, or at once in the process whose commit
// failed. The file then shows the last completed commit, and
// the open reports no need of repair. State 1 without a matching journal (a file from elsewhere)
// keeps the repair path. Every page inside the page count the file's header held when the commit
// began gets a before-image, a freed page the commit uses again and the map pages included; only
// pages past that count go without one (the playback cuts the file back to them and they are free
// whatever they hold). A page the commit frees gets the image of its counter alone, the only
// bytes of it the freed mark changes. The frees of a commit change the maps in one pass: each map
// page is written once, after the journal's flush, before the changed pages.
//
// The map changes the file's only writer kept in memory since its last commit are written by the
// next commit after the journal's flush, each map page's image in the journal as the kept copy
// has it (the maps the commit starts from: a playback leaves the allocations of the commit marked,
// lost space at worst). Outside a commit the maps are written without the journal only by a
// writer that shares the file (each allocation or free at once, as other processes need it), by
// the growth's new map pages past the counted end, and at close: a crash there may leave a page
// marked used that nothing refers to (lost space), never a page handed out twice.
//
// A page the maps offer whose header in the file still shows a live page (signature, no freed
// mark) is not handed out: it is marked used in the maps, noted in PagesFoundLive, and the next
// free page is taken. A growth cut short leaves the file longer than its page count: the pages
// past the count are free, whatever their map bits say, and the next growth takes them again.
//
// A growth writes the new length and map pages; the header that counts the new pages must not
// reach the disk before them. A multi-user writer flushes them and writes the header at once
// (other processes allocate from that count). The file's only writer (single-user, read-write;
// also a file without journal that is not yet under its name, which is never flushed before it
// takes it) keeps the new page count and last used page in memory instead (CountsAhead) and
// writes nothing to the header until its next commit: the commit's journal holds the header as
// the file has it and the length before the commit, so a commit cut short brings back the old
// count over a longer file (whose extra pages are free, as above); a header written outside a
// commit meanwhile (a shrink) flushes the growth first. The only writer's file takes the new
// length only when the header that counts it is written or the file is flushed (see
// TKMRDatabaseFile::TrustKnownSize): a transaction that grows the file many times lengthens it
// once, and until then the pages of the growth read as zeros, as they would after the cut.
//
// The open checks the layout fields before anything is written: page size, pages per extent,
// page count against the file's length, last used page within the count, the sizes of the
// password and lock headers, the Encrypted flag against the password check block, the version.
// A field out of range where the pages can still be read opens the file read-only with
// NeedsRepair (LayoutDamage says why); where nothing can be read the open raises 20237. Every
// allocation, free, commit and trim checks the counts it reads again (20237) and computes page
// numbers and sizes with checked arithmetic. Only regular files are opened.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/KMRMemoryBlock.h"
#include "engine/foundation/KMRSecurity.h"
#include "engine/storage/file/KMRDatabaseFile.h"
#include "engine/storage/file/KMRFileHeader.h"
#include "engine/storage/file/KMRFreeSpaceManager.h"
#include "engine/storage/file/KMRJournal.h"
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
  // A commit of this object failed part-way and could not be played back: later commits keep
  // State 1.
  bool RepairMarked = false;
  // Commits go through the journal. Cleared only for a file that is not yet under its final name
  // (the target of a compaction or repair, renamed into place by its maker after one flush): its
  // commits write in place and flush nothing, nor do its growths and shrinks.
  bool Journaled = true;
  // The last open found a commit cut short and played its journal back.
  bool RecoveredAtOpen = false;
  // Why the last open found a layout field out of range ("" when none was).
  std::string LayoutDamage;
  // Pages the maps called free while their own header showed a live page, in the order met: each
  // was marked used instead of being handed out (space lost until a compaction, nothing
  // overwritten). Kept for the life of this object.
  std::vector<int32_t> PagesFoundLive;

  void CreateDatabaseFile(const std::string& fileName, const TKMRPassword& password, uint16_t pagesPerExtent,
                          uint16_t pageSize);
  void OpenDatabaseFile(const std::string& fileName, const TKMRPassword& password, bool& readOnly,
                        bool& needsRepair, bool exclusive, bool& multiUser);
  void CloseDatabaseFile();

  // Reads the header from the file. While the counts are ahead of the file's (CountsAhead), the
  // page count and last used page in memory are kept.
  void ReadHeader();
  // ReadHeader for a holder of the header lock: a commit cut short (State 1 while no commit of
  // this object runs) is played back from its journal first; counts that do not fit the file
  // raise 20237 "Invalid database format".
  void ReadHeaderLocked();
  // Writes the header from memory. Outside a commit, counts that were ahead of the file's are
  // made safe first: the growth that made them is flushed before the header that names it.
  void WriteHeader(bool checkExternalChange);
  // The header's page count and last used page in memory are ahead of the file's: a growth of the
  // file's only writer waits for the next commit to write them.
  bool CountsAhead() const { return countsAhead_; }
  // Single-user and read-write: no other open changes the file.
  bool IsSoleWriter() const { return soleWriter_; }
  bool OnlyWriter() const override { return soleWriter_; }
  // For the free-space maps after a growth: answers true when the header write and its flush may
  // wait for the next commit (the counts are then ahead), false when the caller must flush now.
  bool DeferGrowthHeader();
  // The header in memory is the file's own: this object is the file's only writer and no commit
  // of it was left unfinished (State 2 as last written), so no other process writes the header or
  // the maps, and the free-space maps need neither the header lock nor a fresh read of the header
  // to allocate.
  bool OwnsHeader() const {
    return soleWriter_ && !RepairMarked && Header.State == kStateConsistent && File->AccessMode == 1;
  }
  // The free-space maps may keep their changes in memory until the next commit, close, or change
  // of the file's length: OwnsHeader and no commit running (a file without a journal, not yet
  // under its name, keeps them so too: it is written as the only writer's journaled file is).
  bool DefersMapWrites() const { return OwnsHeader() && !committing_; }
  void ReadHeader2();
  void WriteHeader2();
  void ReadHeader3();
  void WriteHeader3();
  TKMRDatabaseHeader* GetDatabaseHeader() { return &Header; }
  TKMRPassword* GetPassword() { return &Password; }
  bool IsEncrypted() const { return Header.Encrypted != 0; }

  int64_t GetPageOffset(int32_t pageNo) const;
  // Direct reads and writes of part of a page. One of a map page first writes the map changes
  // kept in memory; a write of one drops the kept map pages.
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

  int32_t NextObjectID() { return TakeObjectIDs(1); }
  // The first of count (> 0) new consecutive object ids, read and stored under one lock of the
  // file's counter: what count calls of NextObjectID would give. (A read-only file stores
  // nothing; its ids start a random distance past the stored counter.)
  int32_t TakeObjectIDs(int32_t count);
  // Sets the file's length to that of the page count plus count pages; pages past the count that
  // the file held before are dropped (their bytes read as zero).
  void ExtendFile(int32_t count);
  // Writes the smaller page count to the header, then cuts the file to the length of that count
  // (inside a commit, once the commit is complete).
  void ShrinkFile(int32_t count);
  // Whether the page's header in the file shows a live page (signature, a type, no freed mark),
  // for a page the maps call free; false for a page of this object's own growths, which were zero
  // when made and written only through it since.
  bool HoldsLivePage(int32_t pageNo);
  // A live page the maps called free is now marked used: noted in PagesFoundLive.
  void NoteLivePageMarkedUsed(int32_t pageNo) { PagesFoundLive.push_back(pageNo); }
  // Raises the read-only error (the one of a commit) before anything is written, on a file opened
  // for reading only.
  void CheckWritable() const;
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
  // As InternalFreePage page by page, in one pass of the maps (TKMRDatabaseFreeSpaceManager::
  // FreePages): each map page changed is written once.
  void InternalFreePages(const std::vector<int32_t>& pageNos, size_t& freed) override;
  // A read that fails or comes back short answers false (the page's counter then holds
  // 0x7FFFFFFF); a CRC that does not match after decryption raises 30446.
  bool InternalReadPage(TKMRPage* page) override;
  // Pages of adjacent numbers are read with one call a run; each is then checked as
  // InternalReadPage checks it (a CRC that does not match answers false, nothing is raised).
  void InternalReadPages(TKMRPage* const* pages, int32_t count, bool* read) override;
  void InternalWritePage(TKMRPage* page) override;
  // Pages of adjacent numbers are written with one call a run (gathered from the pages' own
  // buffers, or, encrypted, from their images side by side in one buffer), each page's
  // before-image safe in the journal first.
  void InternalWritePages(TKMRSortedPageList& pages, int32_t& written) override;
  void FreePage(int32_t sessionID, int32_t pageNo) override;
  TKMRPage* GetPage(int32_t sessionID, int32_t pageNo, bool checkCurrent, TKMRPageType pageType) override;
  void Commit(int32_t sessionID) override;
  bool RefreshPage(TKMRPage* page) override;

 private:
  void CheckFileOpen(int32_t code) const;
  // The layout fields of the header just read that are out of range ("" when none is).
  std::string CheckLayout();
  bool CountsFitFile();
  TKMRJournalStamp JournalStamp();
  void BeginJournal(int32_t sessionID, const uint8_t* headerBytes);
  // Before a page is overwritten during a commit: its before-image goes to the journal first.
  void ProtectPage(int32_t pageNo);
  // Before a page's counter alone is overwritten (its freed mark): the counter's before-image
  // goes to the journal first, unless the journal holds the page already.
  void ProtectCounter(int32_t pageNo);
  // Under the header lock with State 1 found (stateOne), or at open with State 2: plays a matching
  // journal back (true) or removes a journal that does not match (false). With State 1 a journal
  // of the counter below the file's matches too (the header write ending the commit was torn).
  bool RecoverInterruptedCommit(bool stateOne);
  // At close: removes the journal kept between commits, unless a commit cut short needs it.
  void RemoveKeptJournal();
  void PlayBack(const std::vector<TKMRJournalRecord>& records, int64_t fileLength);
  void AbortCommit(bool stateOneWritten);
  // Writes the freed mark into the page's counter; a number outside the file raises 30430 (with
  // that page count) before anything is written.
  void MarkPageFreed(int32_t pageNo, int32_t totalPageCount);
  TKMRDatabaseFreeSpaceManager& Maps();
  void ApplyPageSize(uint16_t pageSize);
  // A page whose bytes were just read from the file, decrypted in place when the file is
  // encrypted; false when its CRC does not match then.
  bool DecodeReadPage(TKMRPage* page);
  // Most adjacent pages written (and read) by one call.
  static constexpr int32_t kPageRun = 64;
  // Data parts of page images still to be encrypted: Sources[i] (a page's plain data) into
  // Dests[i] (its image).
  struct PendingEncryption {
    const uint8_t* Sources[kPageRun];
    uint8_t* Dests[kPageRun];
    size_t Count = 0;
  };
  // The image of a page as it goes to the file (counter raised, data encrypted when the file is)
  // into out (PageSize bytes); answers out, or the page's own buffer when it goes as it is (out
  // may then be null). With pending, an encrypted page's data is only listed there, for the
  // caller to encrypt with the rest of its run before the image is written.
  const uint8_t* PageImage(TKMRPage* page, uint8_t* out, PendingEncryption* pending = nullptr);
  std::unique_ptr<TKMRMemoryBlock> writeBuffer_;  // encrypted copy of a page on its way to the file
  std::unique_ptr<TKMRMemoryBlock> runBuffer_;    // encrypted images of a run of adjacent pages on their way
  std::unique_ptr<TKMRMemoryBlock> readRunBuffer_;  // a run of adjacent pages as read, before each takes its own
  std::unique_ptr<TKMRMemoryBlock> journalImages_;  // before-images read for the journal, kept for reuse
  std::unique_ptr<TKMRJournal> journal_;            // of the commit that runs
  // The only writer's journal between its commits: open, emptied (header zeroed), written over by
  // the next commit. Dropped (closed) by a failed commit, a recovery, and the close.
  std::unique_ptr<TKMRJournal> keptJournal_;
  // Whether a completed commit keeps its journal open (see keptJournal_).
  bool KeepsJournalOpen() const { return soleWriter_ && Journaled && !RepairMarked; }
  bool committing_ = false;
  // The page count the file's header held when the commit began: later pages need no image.
  int32_t journalPageLimit_ = 0;
  int64_t pendingLength_ = -1;       // a cut of the file put off to the end of the commit
  int64_t headerLockOffset_ = 0;     // the byte the header lock holds
  uint32_t identity_ = 0;            // of the database, for its journal
  TKMRPageCipher pageCipher_;  // keyed once for the password, wiped when the file closes
  bool soleWriter_ = false;    // single-user, read-write: no other open changes the file
  bool countsAhead_ = false;   // see CountsAhead
  // The only writer's growths since the open: every page from this number on was cut to zero by
  // one of them and written since only through this object (INT32_MAX: none). Dropped by whatever
  // else changes the file (a cut, a journal played back, a map written directly).
  int32_t grownFrom_ = INT32_MAX;
  bool journalEntryDurable_ = false;  // this object flushed the journal's folder entry
  bool journalEmptied_ = false;       // this object's last commit completed and emptied its journal
  uint8_t fileHeader_[kDatabaseHeaderSize] = {};  // the header as last read from the file
};
