/*
 * Collects before-images in a memory buffer, writes them to the journal in runs and reads them
 * back for a recovery. Begin resets the per-commit state and queues the journal header with the
 * first record; AddPage and AddCounter queue more through AppendRecord, and WriteBuffered puts the
 * buffer at end_. Records count as durable only after Flush, since a run written earlier is not
 * flushed. Begin must come before these calls because they use file_ and nonce_; Finish or Abandon
 * ends the cycle. Load is static and needs no journal object, only a stamp to compare with.
 */
#include "engine/storage/file/KMRJournal.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/foundation/KMRCRC32.h"
#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/file/KMRFileHeader.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "platform/os/File.h"

namespace {

constexpr char kMagic[8] = {'K', 'M', 'R', 'J', 'R', 'N', 'L', '1'};
constexpr int32_t kJournalHeaderSize = 64;
constexpr int32_t kRecordHeaderSize = 20;
// Records are written in runs of about this size.
constexpr size_t kWriteRun = 1 << 20;
// A journal kept open between commits is cut to nothing when it grew longer than this.
constexpr int64_t kKeptLengthLimit = 4 << 20;

// The nonce goes in first, so a record left by an earlier journal fails the check even if its
// bytes are intact. Only the first 16 header bytes count, as bytes 16..19 hold the result; offset,
// length and kind must therefore be in recordHeader before the call.
uint32_t RecordCRC(uint32_t nonce, const uint8_t* recordHeader, const uint8_t* bytes, int32_t count) {
  uint8_t n[4];
  kmr_le::Put<uint32_t>(n, nonce);
  uint32_t crc = CalcCRC32(0, n, 4);
  crc = CalcCRC32(crc, recordHeader, 16);
  return CalcCRC32(crc, bytes, static_cast<uint32_t>(count));
}

// The sequence number keeps the seeds of two calls apart when the clock has not advanced between
// them, and the process id does so for two processes.
uint32_t NewNonce() {
  static uint32_t sequence = 0;
  uint64_t t = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  uint8_t seed[16];
  kmr_le::Put<uint64_t>(seed, t);
  kmr_le::Put<uint32_t>(seed + 8, static_cast<uint32_t>(::getpid()));
  kmr_le::Put<uint32_t>(seed + 12, ++sequence);
  return CalcCRC32(0, seed, sizeof seed);
}

}  // namespace

std::string TKMRJournal::PathFor(const std::string& databaseFileName) { return databaseFileName + "-journal"; }

uint32_t TKMRJournal::IdentityOf(const uint8_t* headerBytes, const uint8_t* passwordHeaderBytes) {
  // Signature, header size, version, page size and extent: the fields a commit never changes.
  uint32_t crc = CalcCRC32(0, headerBytes, 30);
  return CalcCRC32(crc, passwordHeaderBytes, kPasswordHeaderSize);
}

TKMRJournal::TKMRJournal(std::string databaseFileName)
    : databaseFileName_(std::move(databaseFileName)), path_(PathFor(databaseFileName_)) {}

// Closes the descriptor only: the journal file keeps its contents and its name. An exception must
// not leave a destructor, so a failed close is swallowed.
TKMRJournal::~TKMRJournal() {
  if (file_ && file_->IsOpen) {
    try {
      file_->CloseFile();
    } catch (...) {
      // The descriptor goes with the object in any case.
    }
  }
}

void TKMRJournal::Begin(const TKMRJournalStamp& stamp, const uint8_t* headerBytes, int32_t headerCount,
                        bool flushFolder) {
  // A journal kept open whose name now names another file or none (removed or replaced by an open
  // that does not keep to the single-writer rule) protects nothing: the name's file is used.
  if (file_ && !file_->IsStillNamed()) Abandon();
  if (file_) {
    // Kept open since the last commit (its header zeroed): written over from the start.
    folderFlushPending_ = flushFolder;
  } else {
    // A new file's folder entry is made durable before the commit writes anything it protects.
    folderFlushPending_ = flushFolder || !os::FileExists(path_);
    file_ = std::make_unique<TKMRDatabaseFile>();
    file_->IsJournal = true;
    file_->CreateFile(path_, true);
    // With length 0 no older bytes lie beyond the records, so WriteBuffered adds no ending zero
    // header.
    length_ = 0;
  }
  // Drawn before anything is queued: the journal header stores it and every record CRC below uses
  // it.
  nonce_ = NewNonce();
  pages_.clear();
  counters_.clear();
  buffer_.clear();
  uint8_t h[kJournalHeaderSize] = {};
  std::memcpy(h, kMagic, sizeof kMagic);
  kmr_le::Put<int32_t>(h + 8, stamp.PageSize);
  kmr_le::Put<int32_t>(h + 12, stamp.CommitCounter);
  kmr_le::Put<int64_t>(h + 16, stamp.BasePosition);
  kmr_le::Put<int64_t>(h + 24, stamp.FileLength);
  kmr_le::Put<uint32_t>(h + 32, stamp.Identity);
  kmr_le::Put<uint32_t>(h + 36, nonce_);
  kmr_le::Put<uint32_t>(h + 60, CalcCRC32(0, h, 60));
  buffer_.assign(h, h + kJournalHeaderSize);
  end_ = 0;
  // The header record, then the pages.
  uint8_t r[kRecordHeaderSize];
  kmr_le::Put<int64_t>(r, stamp.BasePosition);
  kmr_le::Put<int32_t>(r + 8, headerCount);
  kmr_le::Put<int32_t>(r + 12, kHeaderRecord);
  kmr_le::Put<uint32_t>(r + 16, RecordCRC(nonce_, r, headerBytes, headerCount));
  buffer_.insert(buffer_.end(), r, r + kRecordHeaderSize);
  // Load accepts a first record of exactly kDatabaseHeaderSize bytes, so another headerCount would
  // give a journal that matches nothing.
  buffer_.insert(buffer_.end(), headerBytes, headerBytes + headerCount);
}

// The first image of a page wins and repeats are ignored, because a later one could already show
// the commit's own changes. A page held by its counter alone is still added whole.
void TKMRJournal::AddPage(int32_t pageNo, int64_t offset, const uint8_t* bytes, int32_t count) {
  if (!pages_.insert(pageNo).second) return;
  AppendRecord(offset, kPageRecord, bytes, count);
}

void TKMRJournal::AppendRecord(int64_t offset, int32_t kind, const uint8_t* bytes, int32_t count) {
  uint8_t r[kRecordHeaderSize];
  kmr_le::Put<int64_t>(r, offset);
  kmr_le::Put<int32_t>(r + 8, count);
  kmr_le::Put<int32_t>(r + 12, kind);
  kmr_le::Put<uint32_t>(r + 16, RecordCRC(nonce_, r, bytes, count));
  buffer_.insert(buffer_.end(), r, r + kRecordHeaderSize);
  buffer_.insert(buffer_.end(), bytes, bytes + count);
  // With 8192-byte pages a record takes 8212 bytes, so the 128th page brings the buffer past
  // 1048576 bytes and starts a write.
  if (buffer_.size() >= kWriteRun) WriteBuffered();
}

void TKMRJournal::AddCounter(int32_t pageNo, int64_t counterOffset, const uint8_t* counterBytes) {
  if (pages_.count(pageNo) != 0 || counters_.count(pageNo) != 0) return;
  // The copy outlives the buffer, which WriteBuffered empties, so HeldCounter can still answer
  // after a flush.
  std::array<uint8_t, 4>& held = counters_[pageNo];
  std::memcpy(held.data(), counterBytes, held.size());
  AppendRecord(counterOffset, kPageRecord, counterBytes, static_cast<int32_t>(held.size()));
}

bool TKMRJournal::HeldCounter(int32_t pageNo, uint8_t* counterBytes) const {
  auto it = counters_.find(pageNo);
  if (it == counters_.end()) return false;
  std::memcpy(counterBytes, it->second.data(), it->second.size());
  return true;
}

void TKMRJournal::WriteBuffered() {
  if (buffer_.empty()) return;
  const int64_t records = static_cast<int64_t>(buffer_.size());
  // Bytes of an earlier journal lie beyond: an all-zero record header ends the records here.
  if (end_ + records < length_) buffer_.resize(buffer_.size() + kRecordHeaderSize, 0);
  file_->WriteBuffer(buffer_.data(), kJournalWriteCode, end_, static_cast<int64_t>(buffer_.size()));
  length_ = std::max(length_, end_ + static_cast<int64_t>(buffer_.size()));
  // Advances by the records alone, so the next run overwrites the ending zero header. For example,
  // 500 bytes at end_ 0 in a journal of length 4000 write 520 bytes and leave end_ at 500.
  end_ += records;
  buffer_.clear();
}

void TKMRJournal::Flush() {
  WriteBuffered();
  file_->FlushFileBuffers();
  if (folderFlushPending_) {
    FlushFolderOf(path_);
    // Cleared only once the folder flush has returned; if that raises, the next Flush tries again.
    folderFlushPending_ = false;
  }
}

void TKMRJournal::Finish(bool keepOpen) {
  if (!file_) return;
  if (!keepOpen) {
    // A length of 0 is below the 64 header bytes, so Load turns the journal away.
    file_->SetSize(0);
    Abandon();
    return;
  }
  if (length_ > kKeptLengthLimit) {
    file_->SetSize(0);
    length_ = 0;
  } else {
    // Zeros fail the magic check in Load. length_ keeps its value here, as the old records still
    // lie behind the header and the next journal must end its own before them.
    const uint8_t zero[kJournalHeaderSize] = {};
    file_->WriteBuffer(zero, kJournalWriteCode, 0, kJournalHeaderSize);
  }
  end_ = 0;
  pages_.clear();
  counters_.clear();
  buffer_.clear();
}

void TKMRJournal::Abandon() {
  if (file_) {
    // Taking the pointer out first leaves file_ null, and the journal inactive, even when the
    // close raises. Records still in the buffer are dropped unwritten.
    std::unique_ptr<TKMRDatabaseFile> f = std::move(file_);
    if (f->IsOpen) f->CloseFile();
  }
  pages_.clear();
  counters_.clear();
  buffer_.clear();
}

// A missing, short or non-matching journal gives false, while a failed read raises.
// stamp.FileLength is changed only when the result is true.
bool TKMRJournal::Load(const std::string& path, TKMRJournalStamp& stamp, std::vector<TKMRJournalRecord>& records) {
  records.clear();
  if (!os::FileExists(path)) return false;
  TKMRDatabaseFile f;
  f.IsJournal = true;
  f.OpenFile(path, 0, 1);
  int64_t size = f.GetSize();
  if (size < kJournalHeaderSize) return false;
  uint8_t h[kJournalHeaderSize];
  f.ReadBufferOrRaise(h, kJournalReadCode, 0, kJournalHeaderSize);
  if (std::memcmp(h, kMagic, sizeof kMagic) != 0 || kmr_le::Get<uint32_t>(h + 60) != CalcCRC32(0, h, 60)) return false;
  if (kmr_le::Get<int32_t>(h + 8) != stamp.PageSize || kmr_le::Get<int32_t>(h + 12) != stamp.CommitCounter ||
      kmr_le::Get<int64_t>(h + 16) != stamp.BasePosition || kmr_le::Get<uint32_t>(h + 32) != stamp.Identity) {
    return false;
  }
  int64_t fileLength = kmr_le::Get<int64_t>(h + 24);
  if (fileLength < 0) return false;
  uint32_t nonce = kmr_le::Get<uint32_t>(h + 36);
  int64_t at = kJournalHeaderSize;
  while (at + kRecordHeaderSize <= size) {
    uint8_t r[kRecordHeaderSize];
    f.ReadBufferOrRaise(r, kJournalReadCode, at, kRecordHeaderSize);
    TKMRJournalRecord record;
    record.Offset = kmr_le::Get<int64_t>(r);
    int32_t count = kmr_le::Get<int32_t>(r + 8);
    record.Kind = kmr_le::Get<int32_t>(r + 12);
    bool header = records.empty();
    int32_t limit = header ? kDatabaseHeaderSize : stamp.PageSize;
    // The length is checked before the resize, so torn bytes cannot ask for a huge buffer. The
    // zero header that ends a reused journal stops the loop here by its count of 0.
    if (count <= 0 || count > limit || record.Offset < 0 || record.Kind != (header ? kHeaderRecord : kPageRecord) ||
        at + kRecordHeaderSize + count > size) {
      break;
    }
    record.Bytes.resize(static_cast<size_t>(count));
    f.ReadBufferOrRaise(record.Bytes.data(), kJournalReadCode, at + kRecordHeaderSize, count);
    if (RecordCRC(nonce, r, record.Bytes.data(), count) != kmr_le::Get<uint32_t>(r + 16)) break;
    records.push_back(std::move(record));
    // With a 76-byte header image the first page record starts at 64 + 20 + 76 = 160.
    at += kRecordHeaderSize + count;
  }
  f.CloseFile();
  // A bad page record only shortens the list, but without a whole header record at the preamble
  // base nothing is returned.
  if (records.empty() || records.front().Offset != stamp.BasePosition ||
      static_cast<int32_t>(records.front().Bytes.size()) != kDatabaseHeaderSize) {
    records.clear();
    return false;
  }
  stamp.FileLength = fileLength;
  return true;
}
