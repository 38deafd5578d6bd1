// TKMRJournal: the rollback journal of a database file. It lives beside the file under the
// database's name followed by "-journal" (e.g. "qvel16.KMR-journal", which a "*.KMR" mask does
// not take). It is created by the first commit of a database object, emptied (not removed) when
// a commit completes, so that later commits find its folder entry durable, and removed when the
// object closes; after a commit cut short it stays until a recovery plays it back.
//
// A database object that alone writes its file may keep the journal open between its commits
// (Finish(true)): the completed commit's journal is then emptied by zeroing its header, not by a
// cut, and the next commit writes over it from the start, so that a commit opens, claims and cuts
// nothing and the journal's flush finds its length unchanged. The records of the new journal are
// followed by an all-zero record header wherever older bytes lie beyond them: reading stops there
// (and at any record of the older journal, whose CRCs name its own nonce). Journals are opened
// shared (a reader of the database looks at the journal at its open while the writer keeps it),
// and a kept journal is used only while its name still names it (checked under the header lock,
// under which every journal is created, played back and removed).
//
// Before a commit overwrites anything that exists in the file, the journal receives the
// before-images: the 76 header bytes as they were (State 2, the old counters) and every page the
// commit will overwrite, each as stored in the file (encrypted pages stay encrypted). The journal
// is flushed before the file's State byte becomes 1; a page found late (not foreseen when the
// journal was begun) is appended and flushed before it is overwritten.
//
// Layout (little-endian):
//   0   char[8] "KMRJRNL1"
//   8   int32 page size           12  int32 commit counter of the file before the commit
//   16  int64 preamble base       24  int64 file length before the commit
//   32  uint32 database identity  36  uint32 nonce (random per journal)
//   40  20 zero bytes             60  uint32 CRC of bytes 0..59
//   64  records: int64 file offset, int32 length, int32 kind (0 header, 1 page), uint32 CRC of
//       the nonce, offset, length, kind and the bytes; then the bytes. A page record holds a whole
//       page, or only the 4 bytes of its modification counter (a freed page).
// The first record is always the header's. Records are read until the first one that does not
// check (a journal torn by a crash ends there: nothing after it was overwritten yet).
//
// A journal matches a file when its own CRC checks, it names the same page size, base, identity
// (CRC of the 280 password-header bytes with the file's signature, sizes and extent) and the
// file's current commit counter, and its header record is whole. An emptied journal, or one of a
// completed commit (the file's counter has moved on), matches nothing. Playing it back writes the
// pages, sets the old length, flushes, writes the old header (State 2), flushes and removes the
// journal; playing it twice gives the same file.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/file/KMRDatabaseFile.h"

// Identity of the database a journal belongs to, and the commit it was written for.
struct TKMRJournalStamp {
  int32_t PageSize = 0;
  int32_t CommitCounter = 0;
  int64_t BasePosition = 0;
  int64_t FileLength = 0;
  uint32_t Identity = 0;
};

// One before-image read back from a journal.
struct TKMRJournalRecord {
  int64_t Offset = 0;
  int32_t Kind = 0;
  std::vector<uint8_t> Bytes;
};

class TKMRJournal {
 public:
  static constexpr int32_t kHeaderRecord = 0;
  static constexpr int32_t kPageRecord = 1;

  // The journal's path for a database file.
  static std::string PathFor(const std::string& databaseFileName);
  // Identity of a database from its stored header and password-header bytes.
  static uint32_t IdentityOf(const uint8_t* headerBytes, const uint8_t* passwordHeaderBytes);

  explicit TKMRJournal(std::string databaseFileName);
  ~TKMRJournal();

  const std::string& Path() const { return path_; }
  bool Active() const { return file_ != nullptr; }

  // Creates the journal (replacing any old one's contents) with its header and the header record;
  // a journal kept open by Finish(true) is written over instead. The journal's folder is flushed
  // with its first Flush when the file is new, or when flushFolder asks (its entry was not made
  // durable by this database object yet).
  void Begin(const TKMRJournalStamp& stamp, const uint8_t* headerBytes, int32_t headerCount, bool flushFolder);
  // Adds the before-image of a page (buffered until Flush).
  void AddPage(int32_t pageNo, int64_t offset, const uint8_t* bytes, int32_t count);
  bool Holds(int32_t pageNo) const { return pages_.count(pageNo) != 0; }
  const std::set<int32_t>& Pages() const { return pages_; }
  // Adds the before-image of a page's 4-byte modification counter alone (a record of 4 bytes at
  // counterOffset), for a page of which the commit writes nothing else (a freed page gets its
  // freed mark). Nothing is added for a page already held whole or by its counter.
  void AddCounter(int32_t pageNo, int64_t counterOffset, const uint8_t* counterBytes);
  // The counter's before-image, when the journal holds it (a whole image of the page added later
  // must carry it: the file's counter may already be overwritten then).
  bool HeldCounter(int32_t pageNo, uint8_t* counterBytes) const;
  // Writes what is buffered and flushes the journal (and its folder, see Begin).
  void Flush();
  // After a complete commit: empties the journal and closes it, or (keepOpen) zeroes its header
  // and keeps it open for the next Begin (a long one is cut to nothing). Nothing is flushed: a
  // journal of a completed commit no longer matches the file, whatever a crash leaves of it.
  void Finish(bool keepOpen = false);
  // Closes the journal and leaves it in place (for the recovery of a later open).
  void Abandon();

  // Reads the journal beside the file: true with its records when it exists and matches stamp
  // (page size, base, identity, commit counter; FileLength is taken from the journal).
  static bool Load(const std::string& path, TKMRJournalStamp& stamp, std::vector<TKMRJournalRecord>& records);

 private:
  void WriteBuffered();
  void AppendRecord(int64_t offset, int32_t kind, const uint8_t* bytes, int32_t count);

  std::string databaseFileName_;
  std::string path_;
  std::unique_ptr<TKMRDatabaseFile> file_;
  uint32_t nonce_ = 0;
  int64_t end_ = 0;                // where the next record goes
  int64_t length_ = 0;             // the journal file's length as this object left it
  std::vector<uint8_t> buffer_;    // records not written yet
  bool folderFlushPending_ = false;  // the next Flush flushes the folder too
  std::set<int32_t> pages_;        // pages whose before-image is in the journal
  std::map<int32_t, std::array<uint8_t, 4>> counters_;  // pages held by their counter alone
};
