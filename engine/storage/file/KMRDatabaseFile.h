// TKMRDatabaseFile: the storage engine's only door to the file that holds a database. It creates
// and opens the file with an access mode (0 read-only, 1 read-write) and a share mode (0
// exclusive, 1 shared for reading and writing, 2 shared for reading), reads and writes byte runs
// at 64-bit offsets, reports and changes the file size, flushes, takes and tests byte locks, and
// finds the database preamble when it does not start at offset 0.
//
// Every operation survives a file handle that the system invalidated (a vanished network share)
// by reopening the file and trying once more (ReopenIfLost). Errors raise EKMRException with the
// codes below; ReadBuffer, Seek and the lock operations answer true or false instead.
//
// Byte locks are those of os::File: exclusive, per open, not re-entrant, released with the open.
// A failed lock or unlock counts as granted once the file system showed that it cannot lock
// (LocksUnsupported, sticky for this object).
//
// Not thread-safe: one database object uses it under its own lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/os/File.h"

class TKMRDatabaseFile {
 public:
  TKMRDatabaseFile();
  ~TKMRDatabaseFile();
  TKMRDatabaseFile(const TKMRDatabaseFile&) = delete;
  TKMRDatabaseFile& operator=(const TKMRDatabaseFile&) = delete;

  std::string FileName;
  uint8_t AccessMode = 1;
  uint8_t ShareMode = 0;
  uint32_t FlagsAndAttributes = 0x08000080;  // kept for the record; Linux has no such flags
  bool IsOpen = false;
  int32_t OpenCount = 0;
  bool LocksUnsupported = false;
  // The object holds a database's rollback journal: its events are reported as journal events.
  bool IsJournal = false;

  // Replaces any file of that name by a new empty one, opened exclusively read-write (shared:
  // other opens may read and write it too). Only a regular file is replaced or opened: a folder,
  // FIFO or device is refused at once (30361, 30364).
  void CreateFile(const std::string& fileName, bool shared = false);
  void OpenFile(const std::string& fileName, uint8_t accessMode, uint8_t shareMode);
  void CloseFile();

  bool Seek(int64_t position);
  void SetPosition(int64_t position);
  int64_t GetPosition();
  void SetSize(int64_t size);
  // The file's length. Asked of the file system each time, unless the owner declared this open
  // the only one that changes the length (TrustKnownSize): then the length this object last learnt
  // is answered, kept by its own size changes and writes past the end.
  int64_t GetSize();
  // For the owner that alone writes the file (no other open, in this process or another, changes
  // its length): GetSize then makes no system call. Cleared by Close; a reopen of a lost handle
  // forgets the known length.
  //
  // A trusted owner's SetSize that lengthens the file is only remembered (the deferred length):
  // GetSize answers it, and reads between the file's real end and it see zeros, as they would
  // after the call. The length is set by the next flush, cut, close, ApplyDeferredSize, or a
  // write that reaches it: the owner calls ApplyDeferredSize before it writes anything that names
  // the new length (a header counting the new pages), so that no process ever finds such a thing
  // in a file shorter than it says. A file that grows several times between two flushes is thus
  // lengthened once.
  void TrustKnownSize(bool trusted);
  void ApplyDeferredSize();
  // Reads count bytes at position. A read that reaches the end of the file succeeds; bytesRead
  // (when given) tells how many bytes arrived, the rest of the buffer keeps its contents.
  bool ReadBuffer(void* buffer, int64_t position, int64_t count, int64_t* bytesRead = nullptr);
  void ReadBufferOrRaise(void* buffer, int32_t nativeCode, int64_t position, int64_t count);
  void WriteBuffer(const void* buffer, int32_t nativeCode, int64_t position, int64_t count);
  // Writes the pieces back to back from position, as WriteBuffer would write them joined in one
  // buffer (one write as far as the file's observers see).
  void WriteBuffers(const os::ConstBytes* pieces, int32_t pieceCount, int32_t nativeCode, int64_t position);
  void FlushFileBuffers();
  // Whether this object wrote or resized the file since its last flush (or its open).
  bool HasUnflushedChanges() const { return unflushed_; }
  // Whether the name it was opened by still names this open file (not removed or replaced).
  bool IsStillNamed() const { return IsOpen && file_.IsStillNamed(); }

  bool LockByte(int32_t count, int64_t offset);
  bool UnlockByte(int32_t count, int64_t offset);
  // Pure tests (nothing is locked to find out): whether any byte of the range is held through
  // this open or by another open of the file, in this process or another.
  bool IsByteLocked(int64_t offset);
  bool IsRegionLocked(int32_t count, int64_t offset);

  // Offset of the preamble ("KENM0RA_DATABASE" followed by the int16 76) at its lowest place.
  bool FindSignature(int64_t& base);
  bool ReopenIfLost();

  void AddOpenRef();
  void ReleaseOpenRef();

  // Test hook: the handle vanishes as with a dropped network share.
  void SimulateLostHandle() { file_.SimulateLostDescriptor(); }

 private:
  void CheckOpen(const char* operation) const;
  void CheckClosed(const char* operation) const;
  bool OpenHandle();
  bool TryTwice(const std::function<bool()>& attempt);
  bool LockAttempt(int64_t offset, int32_t count, bool unlock);
  std::string ErrorMessage() const;
  int64_t PositionForMessage() const { return position_; }
  int64_t SizeForMessage();

  void Notify(int event, int64_t position, int64_t count);
  void RecordBeforeChange(int64_t position, int64_t count, const void* newBytes, int64_t newSize);

  os::File file_;
  int64_t position_ = 0;
  bool unflushed_ = false;
  bool trustSize_ = false;
  int64_t knownSize_ = -1;     // the length last learnt, -1 when unknown
  int64_t deferredSize_ = -1;  // the length a SetSize asked for and not yet made, -1 when none
  void SetSizeNow(int64_t size);
  friend struct TKMRFileFaultAccess;
};

// Win32-style error codes mapped from the system for failed lock calls: a failure with one of
// these means the file system cannot lock (a lock then counts as granted).
bool IsLockUnsupportedError(int error);

// A path that names something other than a regular file (a folder, FIFO, device): the errno to
// report; 0 for a regular file or a missing one. Checked before an open, which would block on a
// FIFO.
int NotRegularFileError(const std::string& fileName);

// Set by the components inside a form designer: the file is opened only around each access.
bool& IsDesignTime();

// Removes a database's companion file (its journal); true when it is gone or was not there.
bool RemoveDatabaseFile(const std::string& fileName);
// Flushes the folder that holds the file, so that a removal or creation in it is durable.
void FlushFolderOf(const std::string& fileName);

// Test hook: observes every successful write, flush and size change of every database file of
// the process, after it happened (a crash test may end the process from here), and the same for
// journals, with the removal of a journal and the flush of its folder.
enum class TKMRFileEvent { Write, Flush, SetSize, JournalWrite, JournalFlush, JournalSetSize, Unlink, FolderFlush };
using TKMRFileObserver = std::function<void(TKMRFileEvent event, int64_t position, int64_t count)>;
void SetDatabaseFileObserver(TKMRFileObserver observer);

// Test hooks of crash tests (the fault layer), process-wide:
//  - SetPowerLossRecording(true): from now on every database file and journal remembers what its
//    writes and size changes since its last flush replaced (and a removed journal its bytes, until
//    its folder is flushed).
//  - SimulatePowerLoss(tornPrefix): every open file loses the changes since its last flush, as a
//    power cut would; with tornPrefix >= 0 the newest write of the file that changed last keeps
//    that many bytes of its new contents (a torn write). Removed journals come back.
//  - FreezeDatabaseFiles(true): from now on every write, flush, size change and removal raises
//    instead of reaching the file system, as if the process had ended; an in-process crash test
//    freezes after SimulatePowerLoss (or at once, for a plain kill) and then drops its objects.
void SetPowerLossRecording(bool on);
void SimulatePowerLoss(int64_t tornPrefix);
void FreezeDatabaseFiles(bool frozen);
bool DatabaseFilesFrozen();
