// TKMRInternalDBDirectAccessFile: a byte stream in a chain of pages of one type that is read and
// written in place, straight from and to the database file (no cache, no session, no
// encryption, no CRC), and whose bytes carry the byte locks that coordinate sessions and
// processes. The start page begins with the stream header {uint8 10; int32 FileSize; 5 zero
// bytes}; stream position p lies in chain page (p + 10) div D at data offset (p + 10) mod D.
// Byte 0 of the start page (the first byte of its page header, never read) is the whole-file
// lock byte.
//
// The lock tests (IsByteLocked, IsRegionLocked) take nothing: they ask the system and this
// open's own registry, so a probe never makes another holder's real lock fail.
//
// The page list is built once at open, bounded by the pages the stored size needs and the file
// holds; a chain that loops or leaves the file raises 20300 and leaves the object closed. Every
// page-manager call runs as the system session -2.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/file/KMRDiskPageManager.h"
#include "engine/values/variant/KMRIntegerArray.h"

// What an open found of a file whose size and chain never change while it exists (a table's
// locks file): enough to open it again without reading anything.
struct TKMRDirectFileLayout {
  int32_t StartPageNo = -1;
  int32_t FileSize = 0;
  int32_t SizeAtOpen = 0;
  std::vector<int32_t> Pages;
};

class TKMRInternalDBDirectAccessFile {
 public:
  TKMRInternalDBDirectAccessFile(TKMRDiskPageManager* pageManager, TKMRPageType pageType)
      : PageManager(pageManager), PageType(pageType) {}

  TKMRDiskPageManager* PageManager;
  int32_t StartPageNo = -1;
  TKMRPageType PageType;
  int32_t FileSize = 0;
  TKMRIntegerArray PageList;

  // 20157 when open; adds the chain for size content bytes as session -2 (reaching the file at
  // that session's commit).
  void CreateFile(int32_t size);
  void OpenFile(int32_t startPageNo);
  // Opens as an earlier OpenFile of the same file found (Layout), reading nothing: only for a file
  // whose size and page chain stay as created until it is deleted.
  void OpenWithLayout(const TKMRDirectFileLayout& layout);
  TKMRDirectFileLayout Layout() const;
  // Frees the chain as session -2 and closes.
  void DeleteFile(int32_t startPageNo);
  // FileSize as stored in the start page.
  int32_t GetSize();
  // What GetSize answered when OpenFile loaded the page list, without reading it again.
  int32_t SizeAtOpen() const;
  void DirectReadBuffer(void* buffer, int32_t count, int32_t position);
  void DirectWriteBuffer(const void* buffer, int32_t count, int32_t position);
  bool LockFile();
  bool UnlockFile();
  bool LockByte(int32_t position);
  bool UnlockByte(int32_t position);
  bool IsByteLocked(int32_t position);
  bool IsRegionLocked(int32_t position, int32_t count);
  // Locks (unlocks) positions position .. position + count - 1 as one range per page; all or
  // nothing: a refused part gives back what was taken.
  bool LockRegion(int32_t position, int32_t count);
  bool UnlockRegion(int32_t position, int32_t count);
  // Content bytes the page chain can hold (its pages x D - 10).
  int32_t ChainCapacity() const;

 private:
  void CheckOpen(const char* operation) const;
  void LoadPageList();
  int32_t sizeAtOpen_ = 0;
  // Page and page offset of a stream position (20159 beyond FileSize).
  void Locate(int32_t position, int32_t& pageNo, int32_t& pageIndex, uint16_t& offset) const;
  template <typename F>
  void ForEachPageRun(int32_t position, int32_t count, F&& f) const;
  // Runs f(page, page offset) on the byte of a stream position.
  template <typename F>
  bool AtByte(const char* operation, int32_t position, F&& f);
  // 20155 unless the type (of the page on disk) is the file's.
  void CheckPageType(TKMRPageType found) const;
  void CheckPageTypeOf(int32_t pageNo) const;
};
