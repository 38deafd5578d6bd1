// TKMRSystemDirectory: the catalog root, a transacted internal file of page type 4 that always
// starts at page 2. Its stream is a packed array of 5-byte entries {uint8 Kind; int32
// StartPageNo}, stored plain: kind 1 the table list, kind 2 the active sessions file (a new
// database writes kind 2 first). Every access runs as the system session -2.
//
// A stream that is not a whole number of entries is damage (20300): no entry is read past it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/catalog/KMRInternalTransactedFile.h"

inline constexpr uint8_t kDirectoryTableList = 1;
inline constexpr uint8_t kDirectoryActiveSessions = 2;
inline constexpr int32_t kSystemDirectoryPageNo = 2;
inline constexpr int32_t kDirectoryEntrySize = 5;

struct TKMRSystemDirectoryEntry {
  uint8_t Kind = 0;
  int32_t StartPageNo = -1;
};

class TKMRSystemDirectory {
 public:
  explicit TKMRSystemDirectory(TKMRPageManager* pageManager)
      : PageManager(pageManager), File(pageManager, ptFileSystemDirectory) {}

  TKMRPageManager* PageManager;
  TKMRInternalDBTransactedAccessFile File;
  std::vector<TKMRSystemDirectoryEntry> Entries;

  // 30392 when the new file's start page is not page 2.
  void CreateDirectory();
  void LoadDirectory();
  void SaveDirectory();
  void AddEntry(uint8_t kind, int32_t startPageNo) { Entries.push_back({kind, startPageNo}); }
  // Start page of the first entry of that kind, -1 when none.
  int32_t FindEntry(uint8_t kind) const;
};
