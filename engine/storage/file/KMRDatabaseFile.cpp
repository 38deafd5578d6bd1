/*
 * Reads, writes, sizes, flushes and byte-locks one database or journal file at explicit positions.
 * Reads, writes, size changes and flushes run through TryTwice, which repeats a failed call once
 * after ReopenIfLost has checked or renewed the handle. With a trusted size, growth is only noted
 * at first and made by a later write, flush or close, while reads fill the gap with zeros. A
 * process-wide fault layer for crash tests records what changes replaced, undoes what was not
 * flushed, and can freeze the files.
 */
#include "engine/storage/file/KMRDatabaseFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryBlock.h"
#include "engine/storage/file/KMRFileHeader.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/file/KMRRetry.h"

namespace {

TKMRFileObserver& Observer() {
  static TKMRFileObserver observer;
  return observer;
}

void Notify(TKMRFileEvent event, int64_t position, int64_t count) {
  if (Observer()) Observer()(event, position, count);
}

// ---- the fault layer of crash tests ----

// What one write or size change since the last flush replaced.
struct TUnflushedChange {
  int64_t position = 0;
  std::vector<uint8_t> oldBytes;  // the bytes that were there (up to the old end of the file)
  int64_t oldSize = 0;
  std::vector<uint8_t> newBytes;  // a write's bytes (empty for a size change)
  bool isWrite = false;
};

// Each open file's changes stand in the order they were made, since undoing runs backwards through
// them. The keys are plain pointers, so a file must remove its own before it goes away.
struct TFaultState {
  bool recording = false;
  bool frozen = false;
  std::map<TKMRDatabaseFile*, std::vector<TUnflushedChange>> changes;  // open files
  TKMRDatabaseFile* lastChanged = nullptr;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> removed;  // since the folder flush
};

TFaultState& Faults() {
  static TFaultState state;
  return state;
}

void CheckNotFrozen() {
  if (Faults().frozen) RaiseKMR(-1, "Simulated crash: the process has ended");
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}


// A scan reads kScanWindow + 2 bytes, so the last offset where a whole match fits is kScanWindow -
// kDatabaseSignatureSize, exactly where the next window starts. No offset is left out between two
// windows.
constexpr int64_t kScanWindow = 10000;
// Consecutive windows overlap by the signature length; each window reads the two size bytes
// that follow too, so a preamble is found at its lowest offset wherever it lies.
constexpr int64_t kScanStep = kScanWindow - kDatabaseSignatureSize;
constexpr int64_t kMatchSize = kDatabaseSignatureSize + 2;

// Needs kMatchSize readable bytes at p. The header size after the signature must agree too, so
// signature bytes alone do not count as a match.
bool MatchAt(const uint8_t* p) {
  return std::memcmp(p, kDatabaseSignature, kDatabaseSignatureSize) == 0 &&
         kmr_le::Get<int16_t>(p + kDatabaseSignatureSize) == kDatabaseHeaderSize;
}

}  // namespace

// Answers an errno value, or 0 for a regular file. A path that stat cannot examine gives 0 as
// well, so a missing file can still be created, and opening one reports its own error.
int NotRegularFileError(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  if (S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

bool& IsDesignTime() {
  static bool designTime = false;
  return designTime;
}

void SetDatabaseFileObserver(TKMRFileObserver observer) { Observer() = std::move(observer); }

struct TKMRFileFaultAccess {
  // Works on the raw handle, so the undoing is neither recorded nor reported to the observer. The
  // newest change goes first: where two writes hit the same bytes, the second one's old bytes are
  // the first one's new bytes, and only the reverse order ends at the flushed content.
  static void Undo(TKMRDatabaseFile* file, std::vector<TUnflushedChange>& changes, int64_t tornPrefix) {
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
      if (!it->oldBytes.empty()) file->file_.WriteAt(it->oldBytes.data(), static_cast<int64_t>(it->oldBytes.size()), it->position);
      // The old length comes back after the old bytes: for a write that grew the file from 100 to
      // 120 bytes, what lay below 100 is restored and the rest is cut off.
      file->file_.SetSize(it->oldSize);
    }
    file->knownSize_ = -1;
    file->deferredSize_ = -1;  // a length not yet made is lost with the rest
    // Puts the first tornPrefix bytes of the very last write back in place, as a write cut short
    // by the power loss would leave them. A negative value tears nothing, and neither does a size
    // change as the last step.
    if (tornPrefix >= 0 && file == Faults().lastChanged && !changes.empty() && changes.back().isWrite) {
      const TUnflushedChange& last = changes.back();
      int64_t n = std::min<int64_t>(tornPrefix, static_cast<int64_t>(last.newBytes.size()));
      if (n > 0) file->file_.WriteAt(last.newBytes.data(), n, last.position);
    }
    changes.clear();
  }
};

// Switching on or off drops what was recorded, so a later simulated loss goes back no further than
// this call.
void SetPowerLossRecording(bool on) {
  TFaultState& f = Faults();
  f.recording = on;
  for (auto& entry : f.changes) entry.second.clear();
  f.removed.clear();
  f.lastChanged = nullptr;
}

void SimulatePowerLoss(int64_t tornPrefix) {
  TFaultState& f = Faults();
  for (auto& entry : f.changes) TKMRFileFaultAccess::Undo(entry.first, entry.second, tornPrefix);
  for (const auto& removed : f.removed) {
    std::ofstream out(removed.first, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(removed.second.data()), static_cast<std::streamsize>(removed.second.size()));
  }
  f.removed.clear();
  f.lastChanged = nullptr;
}

void FreezeDatabaseFiles(bool frozen) { Faults().frozen = frozen; }
bool DatabaseFilesFrozen() { return Faults().frozen; }

bool RemoveDatabaseFile(const std::string& fileName) {
  CheckNotFrozen();
  if (!os::FileExists(fileName)) return true;
  std::vector<uint8_t> bytes;
  // The content must be read before the unlink, which takes away the name to read it by.
  if (Faults().recording) bytes = ReadWholeFile(fileName);
  // ENOENT means the file vanished between the check and the unlink. It is gone as wanted, so this
  // counts as success.
  if (::unlink(fileName.c_str()) != 0 && errno != ENOENT) return false;
  if (Faults().recording) Faults().removed.emplace_back(fileName, std::move(bytes));
  Notify(TKMRFileEvent::Unlink, 0, 0);
  return true;
}

void FlushFolderOf(const std::string& fileName) {
  CheckNotFrozen();
  const std::filesystem::path parent = std::filesystem::path(fileName).parent_path();
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    // A file system that cannot flush a folder keeps its entries durable by itself.
    (void)::fsync(fd);
    ::close(fd);
  }
  Faults().removed.clear();
  Notify(TKMRFileEvent::FolderFlush, 0, 0);
}

// The errors listed mean that this handle cannot lock at all. A range held by someone else gives
// another error, such as EAGAIN, which must stay out of the list, or LockAttempt would take a
// refused lock for a granted one.
bool IsLockUnsupportedError(int error) {
  switch (error) {
    case EBADF:       // invalid handle
    case EIO:         // read or write fault
    case ENOLCK:      // the file system keeps no locks
    case ENOSYS:
    case EOPNOTSUPP:  // locks not supported here
    case ESTALE:      // network file handle gone
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNRESET:  // network failures
    case EREMOTEIO:
      return true;
    default:
      return false;
  }
}

TKMRDatabaseFile::TKMRDatabaseFile() = default;

// Removes its own entry first, since the fault state keeps a plain pointer to this object. No
// close error is raised here and a length still deferred is not made, unlike in CloseFile.
TKMRDatabaseFile::~TKMRDatabaseFile() {
  Faults().changes.erase(this);
  if (Faults().lastChanged == this) Faults().lastChanged = nullptr;
  if (IsOpen) {
    file_.Close();
    IsOpen = false;
  }
}

// The caller passes a database file event, and a journal shifts it by the value of JournalWrite.
// Both groups must therefore list their events in the same order.
void TKMRDatabaseFile::Notify(int event, int64_t position, int64_t count) {
  // Journal events follow the database file's in the enumeration.
  int offset = IsJournal ? static_cast<int>(TKMRFileEvent::JournalWrite) : 0;
  ::Notify(static_cast<TKMRFileEvent>(event + offset), position, count);
}

// Must run before the change, while the old bytes are still there. A write saves the bytes it will
// overwrite, a shrink saves the tail it cuts off, and growth needs the old size only.
void TKMRDatabaseFile::RecordBeforeChange(int64_t position, int64_t count, const void* newBytes, int64_t newSize) {
  TFaultState& f = Faults();
  if (!f.recording) return;
  TUnflushedChange change;
  change.oldSize = file_.Size();
  change.position = position;
  if (newBytes) {
    change.isWrite = true;
    change.newBytes.assign(static_cast<const uint8_t*>(newBytes), static_cast<const uint8_t*>(newBytes) + count);
    // With an old size of 100, a write of 40 bytes at 80 replaces 20 existing bytes; at 150 the
    // difference is -50, which becomes 0.
    int64_t existing = std::max<int64_t>(0, std::min(count, change.oldSize - position));
    change.oldBytes.resize(static_cast<size_t>(existing));
    if (existing > 0) file_.ReadAt(change.oldBytes.data(), existing, position);
  } else if (newSize < change.oldSize) {
    change.position = newSize;
    change.oldBytes.resize(static_cast<size_t>(change.oldSize - newSize));
    file_.ReadAt(change.oldBytes.data(), change.oldSize - newSize, newSize);
  }
  f.changes[this].push_back(std::move(change));
  f.lastChanged = this;
}

void TKMRDatabaseFile::CheckOpen(const char* operation) const {
  if (!IsOpen) RaiseKMR(30376, "Cannot perform this operation (%s) on a closed file", {operation});
}

void TKMRDatabaseFile::CheckClosed(const char* operation) const {
  if (IsOpen) RaiseKMR(30377, "Cannot perform this operation (%s) on a opened file", {operation});
}

std::string TKMRDatabaseFile::ErrorMessage() const {
  std::string text = os::ErrorText(file_.LastError());
  if (text.size() > 256) text.resize(256);
  while (!text.empty() && (static_cast<unsigned char>(text.back()) < '!' || text.back() == '.')) text.pop_back();
  return text;
}

int64_t TKMRDatabaseFile::SizeForMessage() { return file_.Size(); }

// Opens by the stored name and modes, which must therefore stay set: ReopenIfLost and AddOpenRef
// come through here again. It opens existing files only, so reopening a file made by CreateFile
// does not empty it.
bool TKMRDatabaseFile::OpenHandle() {
  if (AccessMode > 1) RaiseKMR(30366, "Unknown Access mode: '%d'", {AccessMode});
  if (ShareMode > 2) RaiseKMR(30367, "Unknown Share mode: '%d'", {ShareMode});
  os::FileAccess access = AccessMode == 0 ? os::FileAccess::Read : os::FileAccess::ReadWrite;
  os::FileShare share = ShareMode == 0 ? os::FileShare::None
                        : ShareMode == 1 ? os::FileShare::ReadWrite
                                         : os::FileShare::Read;
  return file_.Open(FileName, access, share, os::FileCreation::OpenExisting);
}

void TKMRDatabaseFile::CreateFile(const std::string& fileName, bool shared) {
  CheckClosed("CreateFile");
  if (fileName.empty()) RaiseKMR(30374, "Cannot create file with blank FileName");
  // An existing file loses its read-only attribute first; it is then replaced, which fails
  // while another open forbids it.
  if (int error = NotRegularFileError(fileName)) {
    RaiseKMR(30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s", {fileName, error, os::ErrorText(error)});
  }
  if (os::FileExists(fileName)) os::MakeWritable(fileName);
  FileName = fileName;
  AccessMode = 1;
  ShareMode = shared ? 1 : 0;
  if (!file_.Open(fileName, os::FileAccess::ReadWrite, shared ? os::FileShare::ReadWrite : os::FileShare::None,
                  os::FileCreation::CreateAlways)) {
    RaiseKMR(30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
             {fileName, file_.LastError(), ErrorMessage()});
  }
  position_ = 0;
  IsOpen = true;
  LocksUnsupported = false;
  trustSize_ = false;
  knownSize_ = -1;
  deferredSize_ = -1;
  unflushed_ = true;  // created or emptied
}

void TKMRDatabaseFile::OpenFile(const std::string& fileName, uint8_t accessMode, uint8_t shareMode) {
  CheckClosed("OpenFile");
  if (int error = NotRegularFileError(fileName)) {
    RaiseKMR(30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s", {fileName, error, os::ErrorText(error)});
  }
  FileName = fileName;
  AccessMode = accessMode;
  ShareMode = shareMode;
  if (!OpenHandle()) {
    RaiseKMR(30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s",
             {fileName, file_.LastError(), ErrorMessage()});
  }
  position_ = 0;
  IsOpen = true;
  LocksUnsupported = false;
  trustSize_ = false;
  knownSize_ = -1;
  deferredSize_ = -1;
  unflushed_ = false;
}

void TKMRDatabaseFile::CloseFile() {
  CheckOpen("CloseFile");
  // The file keeps the length its owner gave it (a test that froze the files drops it, as a
  // process that ended would).
  if (deferredSize_ >= 0 && !DatabaseFilesFrozen()) ApplyDeferredSize();
  deferredSize_ = -1;
  Faults().changes.erase(this);
  if (!file_.Close()) {
    RaiseKMR(30365, "Cannot close file:'%s' Error code: %d. ErrorMessage: %s",
             {FileName, file_.LastError(), ErrorMessage()});
  }
  IsOpen = false;
  trustSize_ = false;
  knownSize_ = -1;
}

// Answers true also for a handle that was never lost, so the caller's second try then runs on the
// same handle. Otherwise it sleeps between attempts but not before the first: three attempts give
// open, sleep, open, sleep, open. After a reopen the position is 0.
bool TKMRDatabaseFile::ReopenIfLost() {
  CheckOpen("ReopenIfLost");
  if (file_.IsUsable()) return true;
  file_.Close();
  knownSize_ = -1;
  int32_t attempts = StorageWaits().ReopenAttempts;
  for (int32_t i = 0; i < attempts; ++i) {
    if (i > 0) StorageSleep(StorageWaits().ReopenSleepMs);
    if (OpenHandle()) {
      position_ = 0;
      return true;
    }
  }
  return false;
}

// The attempt may run twice, so it must set its own position and results afresh each time.
bool TKMRDatabaseFile::TryTwice(const std::function<bool()>& attempt) {
  if (attempt()) return true;
  return ReopenIfLost() && attempt();
}

bool TKMRDatabaseFile::Seek(int64_t position) {
  CheckOpen("Seek");
  if (position < 0) return false;
  position_ = position;
  return true;
}

void TKMRDatabaseFile::SetPosition(int64_t position) {
  CheckOpen("SetPosition");
  if (!Seek(position)) {
    RaiseKMR(30372, "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d",
             {position, FileName, PositionForMessage(), SizeForMessage()});
  }
}

int64_t TKMRDatabaseFile::GetPosition() {
  CheckOpen("GetPosition");
  return position_;
}

void TKMRDatabaseFile::SetSize(int64_t size) {
  CheckOpen("SetSize");
  CheckNotFrozen();
  if (!Seek(size)) {
    RaiseKMR(30372, "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d",
             {size, FileName, PositionForMessage(), SizeForMessage()});
  }
  // Only growth is put off. When a file of 4096 bytes is set to 8192, GetSize answers 8192 at
  // once, while the file itself stays shorter until a write reaches that end or a flush or close
  // makes the length.
  if (trustSize_ && size > GetSize()) {
    deferredSize_ = size;
    knownSize_ = size;
    unflushed_ = true;
    return;
  }
  SetSizeNow(size);
}

void TKMRDatabaseFile::ApplyDeferredSize() {
  if (deferredSize_ < 0) return;
  CheckOpen("SetSize");
  CheckNotFrozen();
  const int64_t size = deferredSize_;
  SetSizeNow(size);
}

void TKMRDatabaseFile::SetSizeNow(int64_t size) {
  RecordBeforeChange(size, 0, nullptr, size);
  unflushed_ = true;
  if (!TryTwice([&] { return file_.SetSize(size); })) {
    // A deferred length stays deferred: reads up to it still see zeros.
    knownSize_ = -1;
    RaiseKMR(30370, "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s",
             {FileName, size, file_.LastError(), ErrorMessage()});
  }
  knownSize_ = size;
  // Also cancels a longer length deferred earlier when this call shrinks the file.
  deferredSize_ = -1;
  Notify(static_cast<int>(TKMRFileEvent::SetSize), size, 0);
}

// The remembered size is right only while nobody else changes the file's length. Ending the trust
// first makes a deferred length real, because from then on the size is asked from the file. Either
// way the next GetSize asks anew.
void TKMRDatabaseFile::TrustKnownSize(bool trusted) {
  if (!trusted) ApplyDeferredSize();
  trustSize_ = trusted;
  knownSize_ = -1;
}

int64_t TKMRDatabaseFile::GetSize() {
  CheckOpen("GetSize");
  if (trustSize_ && knownSize_ >= 0) return knownSize_;
  int64_t size = -1;
  if (!TryTwice([&] { return (size = file_.Size()) >= 0; })) {
    RaiseKMR(30371, "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
             {FileName, file_.LastError(), ErrorMessage()});
  }
  // A deferred length counts as the size even though the file is still shorter.
  size = std::max(size, deferredSize_);
  knownSize_ = size;
  return size;
}

// Succeeds also when the file ends early, with the shorter count in bytesRead; a failure gives -1
// there.
bool TKMRDatabaseFile::ReadBuffer(void* buffer, int64_t position, int64_t count, int64_t* bytesRead) {
  CheckOpen("ReadBuffer");
  int64_t n = -1;
  bool ok = TryTwice([&] {
    if (!Seek(position)) return false;
    n = file_.ReadAt(buffer, count, position);
    if (n < 0) return false;
    // Up to a deferred length the file reads as zeros past its real end.
    if (n < count && position + n < deferredSize_) {
      // With a real end at 4096 and a deferred length of 8192, a read of 4000 bytes at 5000 gets
      // nothing from the file and 3192 zeros.
      const int64_t zeros = std::min(count, deferredSize_ - position) - n;
      std::memset(static_cast<uint8_t*>(buffer) + n, 0, static_cast<size_t>(zeros));
      n += zeros;
    }
    position_ = position + n;
    return true;
  });
  if (bytesRead) *bytesRead = ok ? n : -1;
  return ok;
}

void TKMRDatabaseFile::ReadBufferOrRaise(void* buffer, int32_t nativeCode, int64_t position, int64_t count) {
  CheckOpen("ReadBufferOrRaise");
  // A byte lock never blocks a read here, so one attempt is a read and, failing, one more read.
  auto attempt = [&] { return ReadBuffer(buffer, position, count) || ReadBuffer(buffer, position, count); };
  if (attempt()) return;
  if (ReopenIfLost() && attempt()) return;
  // Error and text are taken before SizeForMessage, whose query of the file could replace the last
  // error.
  int error = file_.LastError();
  std::string text = ErrorMessage();
  RaiseKMR(nativeCode,
           "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. "
           "ErrorMessage: %s",
           {FileName, position, count, PositionForMessage(), SizeForMessage(), error, text});
}

void TKMRDatabaseFile::WriteBuffer(const void* buffer, int32_t nativeCode, int64_t position, int64_t count) {
  const os::ConstBytes piece{buffer, count};
  WriteBuffers(&piece, 1, nativeCode, position);
}

void TKMRDatabaseFile::WriteBuffers(const os::ConstBytes* pieces, int32_t pieceCount, int32_t nativeCode,
                                    int64_t position) {
  CheckOpen("WriteBuffer");
  CheckNotFrozen();
  if (!Seek(position)) {
    RaiseKMR(nativeCode, "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d",
             {position, FileName, PositionForMessage(), SizeForMessage()});
  }
  int64_t count = 0;
  for (int32_t i = 0; i < pieceCount; ++i) count += pieces[i].Count;
  if (Faults().recording) {
    // The fault layer keeps one run of bytes per change, so the pieces are joined in the order
    // they will lie in the file.
    std::vector<uint8_t> joined;
    joined.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < pieceCount; ++i) {
      const auto* bytes = static_cast<const uint8_t*>(pieces[i].Data);
      joined.insert(joined.end(), bytes, bytes + pieces[i].Count);
    }
    RecordBeforeChange(position, count, joined.data(), 0);
  }
  // Set before the attempt, as a failing write may still have changed part of the file.
  unflushed_ = true;
  bool ok = TryTwice([&] { return file_.WriteAt(pieces, pieceCount, position); });
  if (!ok) {
    knownSize_ = -1;  // a short write may have extended the file
    int error = file_.LastError();
    std::string text = ErrorMessage();
    RaiseKMR(nativeCode,
             "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. "
             "ErrorMessage: %s",
             {FileName, position, count, PositionForMessage(), SizeForMessage(), error, text});
  }
  position_ = position + count;
  if (knownSize_ >= 0 && position_ > knownSize_) knownSize_ = position_;
  // After growth from 4096 to 8192 was deferred, writing 4096 bytes at 4096 ends at 8192 and
  // spares the separate size change. A write that ends at 6000 leaves the length deferred.
  if (deferredSize_ >= 0 && position_ >= deferredSize_) deferredSize_ = -1;  // the write made the length
  Notify(static_cast<int>(TKMRFileEvent::Write), position, count);
}

void TKMRDatabaseFile::FlushFileBuffers() {
  CheckOpen("FlushFileBuffers");
  CheckNotFrozen();
  // The deferred length must become real first, or the flush would not cover it.
  ApplyDeferredSize();
  if (!TryTwice([&] { return file_.Flush(); })) {
    RaiseKMR(30379, "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
             {FileName, file_.LastError(), ErrorMessage()});
  }
  if (Faults().recording) Faults().changes[this].clear();
  unflushed_ = false;
  Notify(static_cast<int>(TKMRFileEvent::Flush), 0, 0);
}

// A range held by someone else answers false. Where locking is not possible at all,
// LocksUnsupported is set and the answer is true, so work goes on without locks. The flag then
// stays until the file is created or opened anew.
bool TKMRDatabaseFile::LockAttempt(int64_t offset, int32_t count, bool unlock) {
  int error = unlock ? file_.UnlockRange(offset, count) : file_.LockRange(offset, count);
  if (error == 0) return true;
  if (!LocksUnsupported) LocksUnsupported = IsLockUnsupportedError(error);
  return LocksUnsupported;
}

bool TKMRDatabaseFile::LockByte(int32_t count, int64_t offset) {
  CheckOpen("LockByte");
  if (LockAttempt(offset, count, false)) return true;
  // A refused lock on a usable handle passes this check too and gets one more attempt.
  if (!ReopenIfLost()) return false;
  LocksUnsupported = false;
  return LockAttempt(offset, count, false);
}

bool TKMRDatabaseFile::UnlockByte(int32_t count, int64_t offset) {
  CheckOpen("UnlockByte");
  if (IsDesignTime()) return true;
  if (LockAttempt(offset, count, true)) return true;
  if (!ReopenIfLost()) return false;
  LocksUnsupported = false;
  return LockAttempt(offset, count, true);
}

bool TKMRDatabaseFile::IsRegionLocked(int32_t count, int64_t offset) {
  CheckOpen("IsRegionLocked");
  // A pure test: taking and releasing the range to probe it would make another holder's real
  // lock attempt fail for that instant.
  if (LocksUnsupported || count <= 0) return false;
  int r = file_.TestRange(offset, count);
  if (r < 0 && ReopenIfLost()) r = file_.TestRange(offset, count);
  if (r >= 0) return r == 1;
  if (IsLockUnsupportedError(-r)) LocksUnsupported = true;
  // A test that cannot be made answers locked: nobody is let in on a guess.
  return !LocksUnsupported;
}

bool TKMRDatabaseFile::IsByteLocked(int64_t offset) { return IsRegionLocked(1, offset); }

// Sets base only when a match is found, and puts the position back on each way out, also when the
// size query raises.
bool TKMRDatabaseFile::FindSignature(int64_t& base) {
  CheckOpen("FindSignature");
  int64_t remembered = position_;
  TKMRMemoryBlock buffer(kScanWindow + 2, true);
  uint8_t* b = buffer.Bytes();
  bool found = false;
  try {
    int64_t n = 0;
    // Offset 0 is tried alone first, so a file that starts with the signature needs no scan.
    ReadBuffer(b, 0, kMatchSize + kDatabaseHeaderSize, &n);
    if (n >= kMatchSize && MatchAt(b)) {
      base = 0;
      found = true;
    } else {
      int64_t size = GetSize();
      for (int64_t start = 0; start < size && !found; start += kScanStep) {
        // A window that cannot be read or is shorter than a match is passed over, and the scan
        // goes on.
        if (!ReadBuffer(b, start, kScanWindow + 2, &n) || n < kMatchSize) continue;
        for (int64_t o = 0; o + kMatchSize <= n; ++o) {
          if (MatchAt(b + o)) {
            base = start + o;
            found = true;
            break;
          }
        }
      }
    }
  } catch (...) {
    SetPosition(remembered);
    throw;
  }
  SetPosition(remembered);
  return found;
}

// Opens for the first reference and counts only after the open succeeded, so a failure leaves the
// count at 0. A file that is already open is just counted, and the last ReleaseOpenRef then closes
// it too.
void TKMRDatabaseFile::AddOpenRef() {
  if (OpenCount == 0 && !IsOpen) {
    if (!OpenHandle()) {
      RaiseKMR(30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s",
               {FileName, file_.LastError(), ErrorMessage()});
    }
    position_ = 0;
    IsOpen = true;
  }
  ++OpenCount;
}

void TKMRDatabaseFile::ReleaseOpenRef() {
  if (OpenCount < 1) return;
  if (--OpenCount == 0 && IsOpen) CloseFile();
}
