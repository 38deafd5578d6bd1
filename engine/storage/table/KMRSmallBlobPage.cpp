/*
 * Finds, adds and removes entries in the packed list of small BLOBs on one page. The page has no
 * directory, so an entry is reached by adding up the sizes of those before it. GetEntryOffset is
 * the checked walk: finding, adding and deleting run it over the whole list before they use a
 * stored size. Both edits write straight into the page data and end with SetBlobCount, which marks
 * the page dirty.
 */
#include "engine/storage/table/KMRSmallBlobPage.h"

#include <cstring>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/file/KMRPage.h"

namespace {

constexpr int16_t kSkippedID = 255;

[[noreturn]] void RaiseDamaged() { RaiseKMR(kBlobDamagedCode, "BLOB value is damaged: %s", {"small BLOB page"}); }

}  // namespace

TKMRBlobHeader TKMRBlobHeader::Read(const uint8_t* at) {
  TKMRBlobHeader h;
  // Fields go by fixed byte offsets (0, 2, 6, 14), not by copying the struct, whose padding could
  // make it larger than the 22 stored bytes.
  h.BlobID = kmr_le::Get<int16_t>(at);
  h.BlockCount = kmr_le::Get<int32_t>(at + 2);
  h.StoredSize = kmr_le::Get<int64_t>(at + 6);
  h.UncompressedSize = kmr_le::Get<int64_t>(at + 14);
  return h;
}

void TKMRBlobHeader::Write(uint8_t* at) const {
  kmr_le::Put<int16_t>(at, BlobID);
  kmr_le::Put<int32_t>(at + 2, BlockCount);
  kmr_le::Put<int64_t>(at + 6, StoredSize);
  kmr_le::Put<int64_t>(at + 14, UncompressedSize);
}

uint8_t* TKMRSmallBlobPage::Data() const { return Page->GetData(); }
int32_t TKMRSmallBlobPage::DataSize() const { return Page->GetDataSize(); }

int32_t TKMRSmallBlobPage::GetBlobCount() const { return kmr_le::Get<uint16_t>(Data()); }

void TKMRSmallBlobPage::SetBlobCount(int32_t n) {
  kmr_le::Put<uint16_t>(Data(), static_cast<uint16_t>(n));
  Page->IsDirty = true;
}

// With stored sizes 10 and 30, entry 0 is at 2, entry 1 at 2 + 22 + 10 = 34, and the end at 34 +
// 22 + 30 = 86.
int32_t TKMRSmallBlobPage::GetEntryOffset(int32_t n) const {
  const int32_t count = GetBlobCount();
  if (n < 0 || n > count) RaiseDamaged();
  int64_t offset = 2;
  for (int32_t i = 0; i < n; ++i) {
    if (offset + TKMRBlobHeader::kSize > DataSize()) RaiseDamaged();
    const int64_t stored = TKMRBlobHeader::Read(Data() + offset).StoredSize;
    // Tested before the addition, so a huge damaged size cannot overflow the sum.
    if (stored < 0 || stored > DataSize()) RaiseDamaged();
    offset += TKMRBlobHeader::kSize + stored;
    if (offset > DataSize()) RaiseDamaged();
  }
  return static_cast<int32_t>(offset);
}

bool TKMRSmallBlobPage::IsWellFormed() const {
  try {
    GetEntryOffset(GetBlobCount());
    return true;
  } catch (const EKMRException&) {
    return false;
  }
}

int32_t TKMRSmallBlobPage::FindEntry(int16_t blobID) const {
  const int32_t count = GetBlobCount();
  GetEntryOffset(count);  // the whole page is checked before any entry is used
  int32_t offset = 2;
  for (int32_t i = 0; i < count; ++i) {
    const TKMRBlobHeader h = TKMRBlobHeader::Read(Data() + offset);
    if (h.BlobID == blobID) return offset;
    // The check above bounds each size by the page data, so the cast loses nothing.
    offset += TKMRBlobHeader::kSize + static_cast<int32_t>(h.StoredSize);
  }
  return -1;
}

int16_t TKMRSmallBlobPage::NewBlobID() const {
  // Starting at the count usually finds a free id at once. If ids 0, 1 and 2 lose 1, the count is
  // 2, id 2 is in use and 3 is given.
  uint16_t candidate = static_cast<uint16_t>(GetBlobCount());
  for (;;) {
    if (candidate == static_cast<uint16_t>(kSkippedID)) candidate = kSkippedID + 1;
    if (candidate == 0xFFFF) RaiseKMR(20172, "Invalid blob field ID");
    if (FindEntry(static_cast<int16_t>(candidate)) < 0) return static_cast<int16_t>(candidate);
    // Wraps past 0xFFFF to 0 to reach freed low ids, so 0xFFFF is met only when the count itself
    // is 65535.
    candidate = candidate == 0xFFFE ? 0 : static_cast<uint16_t>(candidate + 1);
  }
}

int16_t TKMRSmallBlobPage::AddBlob(int32_t blockCount, int64_t uncompressedSize, const std::vector<uint8_t>& data) {
  const int32_t count = GetBlobCount();
  const int32_t end = GetEntryOffset(count);
  TKMRBlobHeader h;
  h.BlobID = NewBlobID();
  h.BlockCount = blockCount;
  h.StoredSize = static_cast<int64_t>(data.size());
  h.UncompressedSize = uncompressedSize;
  // Tested before the first byte is written, so a refused entry leaves the page unchanged.
  if (static_cast<int64_t>(end) + TKMRBlobHeader::kSize + h.StoredSize > DataSize()) RaiseDamaged();
  h.Write(Data() + end);
  if (!data.empty()) std::memcpy(Data() + end + TKMRBlobHeader::kSize, data.data(), data.size());
  SetBlobCount(count + 1);
  return h.BlobID;
}

int32_t TKMRSmallBlobPage::DeleteBlob(int16_t blobID) {
  const int32_t offset = FindEntry(blobID);
  if (offset < 0) RaiseKMR(20171, "Cannot find blob field");
  // Read before the move, which overwrites this header.
  const int32_t size = TKMRBlobHeader::kSize + static_cast<int32_t>(TKMRBlobHeader::Read(Data() + offset).StoredSize);
  // Everything behind the entry, to the end of the page data, moves down.
  std::memmove(Data() + offset, Data() + offset + size, static_cast<size_t>(DataSize() - offset - size));
  SetBlobCount(GetBlobCount() - 1);
  return size;
}
