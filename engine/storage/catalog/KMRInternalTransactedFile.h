// TKMRInternalDBTransactedAccessFile: a byte stream kept in a chain of pages of one type (linked
// by the pages' NextPageNo, -1 after the last) and read and written as a whole through the page
// cache, inside the calling session's transaction; nothing reaches the file before that session
// commits. The start page begins with a 10-byte stream header:
//   0 uint8 10   1 int32 StoredSize   5 int32 OriginalSize   9 uint8 algorithm (0 plain)
// and the stored bytes follow from data offset 10 and go on at data offset 0 of each next page; a
// stream of n stored bytes takes ceil((n + 10) / D) pages (D: page data size). A compressed
// stream stores the codec's output; the compression mode is not kept.
//
// Damage is refused before anything is allocated: a header whose algorithm is above 3, whose
// sizes are negative or need more pages than the file holds (a compressed one: more than the
// codec could expand to), or a chain that loops or leaves the file raises 20300. A chain cut
// shorter than its size raises 30388.
//
// Shrinking frees the pages cut off the chain in the session: returned at its commit, kept at its
// rollback.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/catalog/KMRPinnedPage.h"
#include "engine/storage/file/KMRPageManager.h"
#include "engine/storage/file/KMRPageTypes.h"

inline constexpr int32_t kStreamHeaderSize = 10;

// Raises 20300 "Error getting %d-th table file page. Probably database is corrupted and needs
// repair." for the chain step index.
[[noreturn]] void RaiseChainDamage(int32_t index);

// The pages a store holds, the bound of every chain walk: for a database file the pages its
// length holds (asked of the file, no lock needed: another process's commit never makes a read
// fail); for other stores their own count, INT32_MAX when they cannot tell.
int32_t StorePageLimit(TKMRPageManager& pageManager);

class TKMRInternalDBTransactedAccessFile {
 public:
  TKMRInternalDBTransactedAccessFile(TKMRPageManager* pageManager, TKMRPageType pageType)
      : PageManager(pageManager), PageType(pageType) {}

  TKMRPageManager* PageManager;
  int32_t StartPageNo = -1;
  TKMRPageType PageType;

  // 30383 when open; a new start page with an empty stream header.
  void CreateFile(int32_t sessionID);
  // -1 keeps the file closed.
  void OpenFile(int32_t startPageNo);
  // Frees every page of the chain for the session (-1: the current start page) and closes.
  void DeleteFile(int32_t sessionID, int32_t startPageNo);
  // The stream header of the start page, checked as described above.
  void GetSize(int32_t sessionID, bool checkCurrent, int32_t& storedSize, bool& reloaded, uint8_t& algorithm,
               int32_t& originalSize);
  int32_t GetOriginalSize(int32_t sessionID);
  void SetSize(int32_t sessionID, int32_t storedSize, uint8_t algorithm, int32_t originalSize);
  // Reads the first count bytes of the (decompressed) stream; 30387 when count > OriginalSize.
  void ReadFile(int32_t sessionID, void* buffer, bool checkCurrent, int32_t count);
  // The whole stream as stored, with ReadFile's checks of the chain: its algorithm, its original
  // size and its bytes (a compressed stream's as the codec left them, for Expand).
  void ReadStored(int32_t sessionID, bool checkCurrent, std::vector<uint8_t>& bytes, uint8_t& algorithm,
                  int32_t& originalSize);
  // The first count bytes of what storedSize stored bytes of algorithm decompress to; 20189 when
  // they do not give as many.
  static void Expand(uint8_t algorithm, const uint8_t* stored, int32_t storedSize, int32_t originalSize, void* buffer,
                     int32_t count);
  void WriteFile(int32_t sessionID, const void* buffer, int32_t size, uint8_t algorithm, uint8_t mode);
  // Rewrites the start page's header and an empty stream header without reading the page's
  // checks (used before rewriting a damaged file).
  void ResetFirstPage(int32_t sessionID);
  // The page number index steps along the chain from the start page.
  int32_t GetChainPageNo(int32_t sessionID, int32_t index);

  // A whole-stream read that fetches the start page once: what GetOriginalSize followed by
  // ReadFile or ReadStored reads. Made, it holds the start page pinned (checked against the file,
  // as GetOriginalSize checks it) and its header checked as GetSize checks it; the caller can
  // judge the sizes before any other page is read. A read then takes the stream's later pages,
  // checked against the file when checkRest, with ReadFile's checks of the chain.
  class TWholeRead {
   public:
    TWholeRead(TKMRInternalDBTransactedAccessFile& file, int32_t sessionID);
    TWholeRead(const TWholeRead&) = delete;
    TWholeRead& operator=(const TWholeRead&) = delete;

    int32_t StoredSize() const { return storedSize_; }
    int32_t OriginalSize() const { return originalSize_; }
    uint8_t Algorithm() const { return algorithm_; }
    // The stream as stored (a compressed one's bytes as the codec left them, for Expand).
    void ReadStored(bool checkRest, std::vector<uint8_t>& bytes);
    // The stream's original bytes (a compressed one expanded).
    void ReadOriginal(bool checkRest, std::vector<uint8_t>& bytes);

   private:
    TKMRInternalDBTransactedAccessFile& file_;
    int32_t sessionID_;
    TKMRPinnedPage start_;
    int32_t storedSize_ = 0;
    int32_t originalSize_ = 0;
    uint8_t algorithm_ = 0;
  };

 private:
  void CheckOpen(const char* operation) const;
  // Pages a stream of storedSize bytes takes.
  int32_t PagesFor(int32_t storedSize) const;
  // The stream header of a start page, refused (20300) when the file cannot back it.
  void ReadHeader(const TKMRPage& page, int32_t& storedSize, uint8_t& algorithm, int32_t& originalSize) const;
  // toRead stored bytes of the chain from the start page into target (30388 when it is shorter);
  // start, when given, is the start page already pinned and read in its place.
  void ReadChain(int32_t sessionID, bool checkCurrent, uint8_t* target, int32_t toRead, TKMRPage* start = nullptr);
  // Next page after pageNo, checked to be inside the store (step: the index for the message).
  int32_t NextChecked(int32_t sessionID, int32_t pageNo, int32_t step, int32_t limit);
};
