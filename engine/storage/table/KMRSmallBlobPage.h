// TKMRSmallBlobPage: a short-lived view over one small-BLOB page (page type 11) of a disk table.
// The page data holds a uint16 entry count, then the entries without gaps: a 22-byte BLOB header
// (int16 BlobID, int32 BlockCount, int64 StoredSize, int64 UncompressedSize) and StoredSize bytes
// of stored value each. Deleting an entry moves the following bytes down.
//
// Every walk over the entries is bounded by the page data: an entry that runs past it, or a
// negative size, raises kBlobDamagedCode; nothing is read or moved outside the page.
//
// Ids: a new entry takes the entry count as its first candidate and steps past ids in use; 255 is
// never handed out (a reference with id 255 could be taken for a large BLOB), 0xFFFF raises 20172
// "Invalid blob field ID".
#pragma once

#include <cstdint>
#include <vector>

class TKMRPage;

// The 22-byte header at the head of every stored BLOB value.
struct TKMRBlobHeader {
  static constexpr int32_t kSize = 22;
  int16_t BlobID = 0;
  int32_t BlockCount = 0;
  int64_t StoredSize = 0;
  int64_t UncompressedSize = 0;

  static TKMRBlobHeader Read(const uint8_t* at);
  void Write(uint8_t* at) const;
};

class TKMRSmallBlobPage {
 public:
  explicit TKMRSmallBlobPage(TKMRPage* page) : Page(page) {}

  TKMRPage* Page;  // not owned

  int32_t GetBlobCount() const;
  void SetBlobCount(int32_t n);
  // Offset in the page data of entry n, and of the end of the entries when n is the count.
  int32_t GetEntryOffset(int32_t n) const;
  // Offset of the entry with that id, -1 when the page has none.
  int32_t FindEntry(int16_t blobID) const;
  int16_t NewBlobID() const;
  // Appends the entry (the caller checked the room) and answers its id.
  int16_t AddBlob(int32_t blockCount, int64_t uncompressedSize, const std::vector<uint8_t>& data);
  // Removes the entry of that id and answers its size (22 + StoredSize); 20171 "Cannot find blob
  // field" when the page has none.
  int32_t DeleteBlob(int16_t blobID);
  // True when every entry lies inside the page data (nothing raised).
  bool IsWellFormed() const;

 private:
  uint8_t* Data() const;
  int32_t DataSize() const;
};
