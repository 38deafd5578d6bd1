// The page header of the database file and the page types. Every page of a database file begins
// with a 40-byte header, stored little-endian and never encrypted:
//   0 char[4] "KMRP"   4 int32 ModCounter   8 uint16 PageType   10 int32 NextPageNo
//   14 uint32 DataCRC  18,19 unused  20 uint8 CipherID  21 unused  22 int32 OwnerID
//   26 int32 unused (-1)  30 int16 unused  32..39 zero
// followed by the page data. Pages of the temporary and memory stores have no header.
#pragma once

#include <cstdint>
#include <string>

using TKMRPageType = uint16_t;

enum : TKMRPageType {
  ptUnknown = 0,
  ptEmpty = 1,
  ptEAM = 2,
  ptPFS = 3,
  ptFileSystemDirectory = 4,
  ptActiveSessionList = 5,
  ptTableList = 6,
  ptTableLocks = 7,
  ptTableMetaData = 8,
  ptTableMostUpdated = 9,
  ptTableRecord = 10,
  ptTableBlob = 11,
  ptTableIndex = 12,
  // Accepts a page of any type when a page is fetched.
  ptAnyPage = 255,
};

// Byte offsets of the page header fields.
namespace kmr_page {
inline constexpr int32_t kHeaderSize = 40;
inline constexpr int32_t kSignature = 0;
inline constexpr int32_t kModCounter = 4;
inline constexpr int32_t kPageType = 8;
inline constexpr int32_t kNextPageNo = 10;
inline constexpr int32_t kDataCRC = 14;
inline constexpr int32_t kCipherID = 20;
inline constexpr int32_t kOwnerID = 22;
inline constexpr int32_t kUnused26 = 26;
inline constexpr int32_t kUnused30 = 30;
// Modification counters: written values stay in 0..kMaxWrittenCounter; kFreedCounter marks a
// freed page on disk and, in memory, a page whose read failed; fresh pages start at a random
// value in 0..kMaxFreshCounter.
inline constexpr int32_t kMaxWrittenCounter = 0x7FFFFFFC;
inline constexpr int32_t kCounterWrap = 0x7FFFFFFD;
inline constexpr int32_t kFreedCounter = 0x7FFFFFFF;
inline constexpr int32_t kMaxFreshCounter = 0x3FFFFFFE;
}  // namespace kmr_page

// Display name of a page type; a value above 12 raises 30382 "Unknown Page Type: (%d)".
std::string GetPageTypeName(TKMRPageType pageType);

// Nothing when found equals expected; otherwise raises nativeCode with
// "Wrong page type. Found '%s', but expecting: '%s'" (the two display names).
void CheckPageType(TKMRPageType found, TKMRPageType expected, int32_t nativeCode);
