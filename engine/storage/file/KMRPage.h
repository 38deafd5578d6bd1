// TKMRPage: one page of a page store held in memory: its number, its buffer (header first, then
// the data), whether it changed, how often it is pinned, which list holds it (the shared cache or
// a session's page list, see TKMRPageManager) and per-session stamps for multi-user cache checks.
// TKMRPageController: the base of the views that read and write a page's data (B-tree pages).
// The page size and header size are those of the owning page manager (40-byte header on disk,
// none in the temporary and memory stores). Buffers come from the engine memory manager.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/file/KMRPageSizes.h"
#include "engine/storage/file/KMRPageTypes.h"

class TKMRPageManager;
class TKMRSortedPageList;

// What a session last validated a page under: the change counter of a table, together with the
// table itself, so that a page freed by one table and reused by another is never trusted because
// the two tables' counters happen to be equal. Kept in memory only.
struct TKMRSessionStamp {
  int32_t Stamp = 0;
  bool Valid = false;
  int32_t TableKey = 0;
};

class TKMRPage {
 public:
  explicit TKMRPage(TKMRPageManager* pageManager);
  ~TKMRPage() noexcept(false);
  TKMRPage(const TKMRPage&) = delete;
  TKMRPage& operator=(const TKMRPage&) = delete;

  TKMRPageManager* const PageManager;
  int32_t PageNo = -1;
  uint8_t* Buffer = nullptr;
  bool OwnsBuffer = true;
  bool IsDirty = false;
  int32_t UseCount = 0;
  TKMRSortedPageList* OwnerList = nullptr;
  int32_t SessionID = -1;
  bool IsReloaded = false;
  bool Encrypt = true;
  // Indexed by SessionID + 2 (the system session -2 uses entry 0).
  std::vector<TKMRSessionStamp> SessionStamps;

  // A zero-filled buffer of the page size, then InitHeader.
  void AllocBuffer();
  // A buffer of the page size whose bytes are left unset, for a read that fills it whole.
  void AllocBufferForRead();
  void FreeBuffer();
  // Writes the fresh header values (offsets 0 to 31).
  void InitHeader();

  uint8_t* GetBuffer() const { return Buffer; }
  // The sizes are the page manager's, read where it keeps them.
  int32_t GetHeaderSize() const { return sizes_->PageHeaderSize; }
  uint8_t* GetData() const { return Buffer + GetHeaderSize(); }
  int32_t GetDataSize() const { return sizes_->PageSize - sizes_->PageHeaderSize; }
  int32_t GetPageSize() const { return sizes_->PageSize; }
  // Grows the buffer to newSize bytes (20038 without buffer, 20039 below the page size).
  void ResizeBuffer(int32_t newSize);
  // Multi-user disk pages: reread the page when another process wrote it since; false when that
  // read failed.
  bool Refresh();

  bool GetSessionStamp(int32_t sessionID, int32_t& stamp) const;
  void SetSessionStamp(int32_t sessionID, int32_t stamp);
  // The stamp of a table's change counter: set, and tested for exactly that table and counter.
  void SetSessionStamp(int32_t sessionID, int32_t tableKey, int32_t stamp);
  // Inline: asked on every multi-user cache hit.
  bool HasSessionStamp(int32_t sessionID, int32_t tableKey, int32_t stamp) const {
    const size_t i = static_cast<size_t>(static_cast<int64_t>(sessionID) + 2);
    if (i >= SessionStamps.size()) return false;
    const TKMRSessionStamp& s = SessionStamps[i];
    return s.Valid && s.Stamp == stamp && s.TableKey == tableKey;
  }

  // Header fields (the page must have a buffer and a header).
  TKMRPageType GetPageType() const;
  void SetPageType(TKMRPageType type);
  int32_t GetModCounter() const;
  void SetModCounter(int32_t value);
  int32_t GetNextPageNo() const;
  void SetNextPageNo(int32_t pageNo);
  int32_t GetOwnerID() const;
  void SetOwnerID(int32_t ownerID);
  uint32_t GetDataCRC() const;
  void SetDataCRC(uint32_t crc);
  uint8_t GetCipherID() const;
  void SetCipherID(uint8_t cipherID);

 private:
  // PageManager seen as its geometry.
  const TKMRPageSizes* const sizes_;
};

class TKMRPageController {
 public:
  explicit TKMRPageController(TKMRPage* page = nullptr) : Page(page) {}

  TKMRPage* Page;

  void SetPageNo(int32_t pageNo) { Page->PageNo = pageNo; }
  int32_t GetPageNo() const { return Page->PageNo; }
  void SetDirty(bool dirty) { Page->IsDirty = dirty; }
  int32_t GetPageSize() const { return Page->GetPageSize(); }
  uint8_t* GetData() const { return Page->GetData(); }
  int32_t GetDataSize() const { return Page->GetDataSize(); }
  void ResizeBuffer(int32_t newSize) { Page->ResizeBuffer(newSize); }
};
