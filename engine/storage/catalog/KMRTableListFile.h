// TKMRTableListFile: the catalog of a database file's tables, a transacted internal file of page
// type 6 holding one 272-byte entry per table, in the order the tables were added:
//   0 name (1 length byte, up to 255 single-byte characters, the rest zero)   256 int32 table id
//   260 int32 metadata start page   264 int32 most-updated start page   268 int32 table-locks start
// Names are compared after ASCII-only upper-casing (a to z), names longer than 255 characters are
// cut. Every read and write runs as the system session -2 and reaches the file when that session
// commits (the caller commits).
//
// The entries in memory are those of the last LoadEntries; the disk database reloads them inside
// the catalog lock before every lookup and change, so that no process writes back a list older
// than the file. A reload reads the file's bytes and decodes them only when they differ from the
// bytes the entries in memory stand for; where this process is the file's only writer and no page
// changed since the last reload found them matching, it reads nothing. A content that is not a
// whole number of entries is damage (20300). Every save, and every reload that decodes entries
// other than those held, counts one change (Changes).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/catalog/KMRInternalTransactedFile.h"

inline constexpr int32_t kTableListEntrySize = 272;
inline constexpr int32_t kTableNameMax = 255;

struct TKMRTableListEntry {
  std::string Name;
  int32_t TableID = 0;
  int32_t MetadataStart = -1;
  int32_t MostUpdatedStart = -1;
  int32_t TableLocksStart = -1;
};

// Upper-cases a to z only (the catalog's comparison of table names).
std::string CatalogNameKey(std::string_view name);
// CatalogNameKey(a) == CatalogNameKey(b), without making either key.
bool SameCatalogName(std::string_view a, std::string_view b);

class TKMRTableListFile {
 public:
  explicit TKMRTableListFile(TKMRPageManager* pageManager) : PageManager(pageManager) {}

  TKMRPageManager* PageManager;
  std::unique_ptr<TKMRInternalDBTransactedAccessFile> File;
  // Changed only through the members below (the bytes they stand for are tracked).
  std::vector<TKMRTableListEntry> Entries;
  // Counts the changes of the entries (see above); read by the database's schema generation.
  uint64_t Changes = 0;

  // The start page of a new, empty list (the object stays closed).
  int32_t CreateFile();
  // 30393 when already open.
  void OpenFile(int32_t startPageNo);
  void CloseFile() { File.reset(); }
  void LoadEntries();
  void SaveEntries();
  int32_t IndexOfTable(std::string_view name) const;
  bool TableExists(std::string_view name) const { return IndexOfTable(name) >= 0; }
  // 30395 when the name is listed.
  void AddTable(int32_t tableID, std::string_view name, int32_t metadataStart, int32_t mostUpdatedStart,
                int32_t tableLocksStart);
  // 30396 for an unknown name.
  TKMRTableListEntry FindTable(std::string_view name) const;
  // 30405 for an unknown name.
  void DeleteTable(std::string_view name);
  // 30397 for an unknown old name; 30451 "Table %s already exists" when the new name is another
  // entry's (a change of case of the same entry is allowed).
  void RenameTable(std::string_view oldName, std::string_view newName);
  // Reloads, then the names in entry order (the list is cleared first).
  void GetTableNames(std::vector<std::string>& list);

 private:
  // The file's bytes Entries were decoded from or saved as; meaningless unless entriesMatch_.
  std::vector<uint8_t> entriesBytes_;
  bool entriesMatch_ = false;
  // The bytes of the last read (kept to reuse the buffer).
  std::vector<uint8_t> readBytes_;
  // The pages' content generation when the entries were last found to match the file (none once
  // a reload starts). Trusted only with entriesMatch_ and a page manager that is the only writer.
  std::optional<uint64_t> readAtGeneration_;
};
