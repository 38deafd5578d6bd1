/*
 * Keeps a list of (kind, start page) entries in one transacted stream at a fixed page, working as
 * session -2. Entries is the copy in memory: LoadDirectory fills it, FindEntry searches it and
 * SaveDirectory rewrites the whole stream from it. CreateDirectory or LoadDirectory must come
 * before SaveDirectory, which needs the file open.
 */
#include "engine/storage/catalog/KMRSystemDirectory.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"

void TKMRSystemDirectory::CreateDirectory() {
  File.CreateFile(-2);
  // LoadDirectory opens this fixed page number, so a directory created anywhere else could not be
  // found again.
  if (File.StartPageNo != kSystemDirectoryPageNo) {
    RaiseKMR(30392, "Error Creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d.",
             {File.StartPageNo, kSystemDirectoryPageNo});
  }
}

void TKMRSystemDirectory::LoadDirectory() {
  File.OpenFile(kSystemDirectoryPageNo);
  int32_t size = File.GetOriginalSize(-2);
  // A partial last entry would make the loop below read past the buffer.
  if (size % kDirectoryEntrySize != 0) RaiseChainDamage(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size > 0) File.ReadFile(-2, bytes.data(), true, size);
  Entries.clear();
  for (int32_t i = 0; i < size; i += kDirectoryEntrySize) {
    Entries.push_back({bytes[static_cast<size_t>(i)], kmr_le::Get<int32_t>(&bytes[static_cast<size_t>(i) + 1])});
  }
}

void TKMRSystemDirectory::SaveDirectory() {
  std::vector<uint8_t> bytes(Entries.size() * kDirectoryEntrySize);
  for (size_t i = 0; i < Entries.size(); ++i) {
    bytes[i * kDirectoryEntrySize] = Entries[i].Kind;
    kmr_le::Put<int32_t>(&bytes[i * kDirectoryEntrySize + 1], Entries[i].StartPageNo);
  }
  File.WriteFile(-2, bytes.data(), static_cast<int32_t>(bytes.size()), 0, 0);
}

// The first match wins if a kind occurs twice; -1 means none.
int32_t TKMRSystemDirectory::FindEntry(uint8_t kind) const {
  for (const TKMRSystemDirectoryEntry& e : Entries) {
    if (e.Kind == kind) return e.StartPageNo;
  }
  return -1;
}
