// TKMRActiveSessionsFile: the connection slots of a database file, a direct-access internal file
// of page type 5 with one content byte per slot. A slot is taken by holding the byte-range lock on
// its byte (nothing is ever written into it), so it is free again as soon as its holder's open
// of the file closes, also after a crash. Multi-user sessions take the first free byte and use its
// number as SessionID; a single-user connection claims every byte at once (one range per page),
// which keeps multi-user processes out and makes another single-user process read-only.
//
// The file's own lock byte serialises the scans between processes: each operation waits for it
// (StorageWaits(): 4500 tries 20 ms apart by default). Without it the operation does not go on
// blindly: a connect raises 20094 locking nothing, a claim answers false, and a disconnect or a
// release frees this connection's own bytes (which needs no scan) and reports nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/catalog/KMRInternalDirectFile.h"

class TKMRActiveSessionsFile {
 public:
  explicit TKMRActiveSessionsFile(TKMRDiskPageManager* pageManager) : PageManager(pageManager) {}
  ~TKMRActiveSessionsFile() = default;
  TKMRActiveSessionsFile(const TKMRActiveSessionsFile&) = delete;
  TKMRActiveSessionsFile& operator=(const TKMRActiveSessionsFile&) = delete;

  TKMRDiskPageManager* PageManager;
  std::unique_ptr<TKMRInternalDBDirectAccessFile> File;
  int32_t SlotCount = 0;

  // A new file of count slots as session -2; answers its start page (the object stays closed).
  int32_t CreateFile(int32_t count);
  void OpenFile(int32_t startPageNo);
  void CloseFile() { File.reset(); }
  // Multi-user: the first slot whose byte this call locks (20094 when none is free); 0 otherwise.
  int32_t ConnectSession();
  void DisconnectSession(int32_t slot);
  bool ClaimAllSlots();
  void ReleaseAllSlots();

 private:
  // Waits for the file lock byte; false when it stayed taken.
  bool WaitFileLock();
  void ReleaseFileLock(int32_t code);
};
