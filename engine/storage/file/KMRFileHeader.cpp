/*
 * Moves each header record to and from its bytes field by field at fixed offsets, so neither
 * struct padding nor host byte order reaches the file. Each Store clears its whole block first,
 * and each Load reads back the offsets its Store wrote. Nothing is validated here: a damaged field
 * loads as it stands, and range checks are left to the caller.
 */
#include "engine/storage/file/KMRFileHeader.h"

#include <cstring>

#include "engine/foundation/KMRLittleEndian.h"

TKMRDatabaseHeader TKMRDatabaseHeader::NewFile() {
  TKMRDatabaseHeader h;
  std::memcpy(h.Signature.data(), kDatabaseSignature, kDatabaseSignatureSize);
  h.HeaderSize = kDatabaseHeaderSize;
  h.Version = kDatabaseVersion;
  h.TotalPageCount = 0;
  // With -1 the first growth starts looking at page 0 (-1 + 1) and steps over the map pages; 0
  // would claim a used page.
  h.LastUsedPage = -1;
  h.CommitCounter = 0;
  h.State = kStateConsistent;
  return h;
}

void TKMRDatabaseHeader::Store(uint8_t* b) const {
  std::memset(b, 0, kDatabaseHeaderSize);
  std::memcpy(b, Signature.data(), 16);
  kmr_le::Put<int16_t>(b + 16, HeaderSize);
  // Fields are packed without alignment: these eight bytes fill 18 to 25, so the page size follows
  // at 26.
  kmr_le::Put<double>(b + 18, Version);
  kmr_le::Put<uint16_t>(b + 26, PageSize);
  kmr_le::Put<uint16_t>(b + 28, PagesPerExtent);
  kmr_le::Put<int32_t>(b + 30, TotalPageCount);
  kmr_le::Put<int32_t>(b + 34, LastUsedPage);
  kmr_le::Put<int32_t>(b + 38, CommitCounter);
  b[42] = State;
  b[43] = Encrypted;
  std::memcpy(b + 44, Reserved.data(), Reserved.size());
}

void TKMRDatabaseHeader::Load(const uint8_t* b) {
  std::memcpy(Signature.data(), b, 16);
  HeaderSize = kmr_le::Get<int16_t>(b + 16);
  Version = kmr_le::Get<double>(b + 18);
  PageSize = kmr_le::Get<uint16_t>(b + 26);
  PagesPerExtent = kmr_le::Get<uint16_t>(b + 28);
  TotalPageCount = kmr_le::Get<int32_t>(b + 30);
  LastUsedPage = kmr_le::Get<int32_t>(b + 34);
  CommitCounter = kmr_le::Get<int32_t>(b + 38);
  State = b[42];
  Encrypted = b[43];
  // Kept so that a header loaded and stored again preserves these bytes.
  std::memcpy(Reserved.data(), b + 44, Reserved.size());
}

TKMRPasswordHeader TKMRPasswordHeader::NewFile() {
  TKMRPasswordHeader h;
  h.HeaderSize = kPasswordHeaderSize;
  return h;
}

void TKMRPasswordHeader::Store(uint8_t* b) const {
  std::memset(b, 0, kPasswordHeaderSize);
  kmr_le::Put<int16_t>(b, HeaderSize);
  b[2] = CryptoAlgorithm;
  b[3] = Reserved3;
  std::memcpy(b + 4, CheckBlock.data(), CheckBlock.size());
  // The check block ends at 4 + 256 = 260.
  kmr_le::Put<uint32_t>(b + 260, CheckCRC);
  std::memcpy(b + 264, Reserved.data(), Reserved.size());
}

void TKMRPasswordHeader::Load(const uint8_t* b) {
  HeaderSize = kmr_le::Get<int16_t>(b);
  CryptoAlgorithm = b[2];
  Reserved3 = b[3];
  std::memcpy(CheckBlock.data(), b + 4, CheckBlock.size());
  CheckCRC = kmr_le::Get<uint32_t>(b + 260);
  std::memcpy(Reserved.data(), b + 264, Reserved.size());
}

TKMRLockHeader TKMRLockHeader::NewFile() {
  TKMRLockHeader h;
  h.HeaderSize = kLockHeaderSize;
  return h;
}

void TKMRLockHeader::Store(uint8_t* b) const {
  std::memset(b, 0, kLockHeaderSize);
  kmr_le::Put<int16_t>(b, HeaderSize);
}
