/*
 * Keeps a database's table list in memory and moves it to and from its internal file as packed
 * 272-byte entries. Lookups and changes work on the entries in memory: a caller loads, looks up or
 * changes, then saves, and a load before the save drops the unsaved change. The raw bytes last
 * decoded or saved are kept beside the entries, so a reload can compare instead of decoding. A
 * change clears the match flag, which only a completed load or save sets again.
 */
#include "engine/storage/catalog/KMRTableListFile.h"

#include <cstring>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"

namespace {

std::string CutName(std::string_view name) { return std::string(name.substr(0, kTableNameMax)); }

}  // namespace

// Works on single bytes without regard to the locale, so bytes outside a to z stay as they are:
// Orders_1 gives ORDERS_1.
std::string CatalogNameKey(std::string_view name) {
  std::string key(name.substr(0, kTableNameMax));
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

bool SameCatalogName(std::string_view a, std::string_view b) {
  // Both names are cut first, so two names that differ only after character 255 count as the same,
  // as they would once stored.
  a = a.substr(0, kTableNameMax);
  b = b.substr(0, kTableNameMax);
  if (a.size() != b.size()) return false;
  // A cursor names its table as the catalog does, mostly: the same bytes need no folding.
  if (a == b) return true;
  const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

int32_t TKMRTableListFile::CreateFile() {
  TKMRInternalDBTransactedAccessFile file(PageManager, ptTableList);
  file.CreateFile(-2);
  return file.StartPageNo;
}

void TKMRTableListFile::OpenFile(int32_t startPageNo) {
  if (File) RaiseKMR(30393, "Table list file already opened.");
  File = std::make_unique<TKMRInternalDBTransactedAccessFile>(PageManager, ptTableList);
  File->OpenFile(startPageNo);
}

void TKMRTableListFile::LoadEntries() {
  if (!File) RaiseKMR(30389, "Cannot perform this operation (%s) on closed internal file", {std::string("ReadFile")});
  // Nothing this process reads through the pages changed since the entries were read, and no
  // other writer exists: the file still says what they say.
  if (entriesMatch_ && readAtGeneration_ && PageManager->OnlyWriter() &&
      *readAtGeneration_ == PageManager->ContentGeneration())
    return;
  // Cleared before the read, so a load that raises leaves no generation that a later call could
  // trust.
  readAtGeneration_.reset();
  std::vector<uint8_t>& bytes = readBytes_;
  int32_t size = 0;
  {
    TKMRInternalDBTransactedAccessFile::TWholeRead read(*File, -2);
    size = read.OriginalSize();
    // A partial entry at the end is damage: nothing is read past the last whole entry.
    if (size % kTableListEntrySize != 0) RaiseChainDamage(size / PageManager->PageDataSize);
    read.ReadOriginal(true, bytes);
  }
  // Reading changes no page: the generation now is the one the bytes were read at.
  const uint64_t generation = PageManager->ContentGeneration();
  // The entries in memory already say what the file says.
  if (entriesMatch_ && bytes == entriesBytes_) {
    // Only the generation moves on. Entries and Changes stay, so a reload that finds equal bytes
    // does not look like a schema change.
    readAtGeneration_ = generation;
    return;
  }
  // Unsaved changes in memory end here, since they cleared the flag and are replaced by the file's
  // entries. The flag stays false until the decoding is through.
  entriesMatch_ = false;
  ++Changes;
  std::vector<TKMRTableListEntry> entries(static_cast<size_t>(size / kTableListEntrySize));
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint8_t* e = bytes.data() + i * kTableListEntrySize;
    // The length byte is at most 255, so the name ends at byte 255 at the latest, just before the
    // table id at 256. Entry 2 starts at byte 544.
    entries[i].Name.assign(reinterpret_cast<const char*>(e + 1), e[0]);
    entries[i].TableID = kmr_le::Get<int32_t>(e + 256);
    entries[i].MetadataStart = kmr_le::Get<int32_t>(e + 260);
    entries[i].MostUpdatedStart = kmr_le::Get<int32_t>(e + 264);
    entries[i].TableLocksStart = kmr_le::Get<int32_t>(e + 268);
  }
  Entries = std::move(entries);
  // The swap leaves the older buffer in readBytes_ for the next read to reuse.
  entriesBytes_.swap(bytes);
  entriesMatch_ = true;
  readAtGeneration_ = generation;
}

void TKMRTableListFile::SaveEntries() {
  if (!File) RaiseKMR(30389, "Cannot perform this operation (%s) on closed internal file", {std::string("WriteFile")});
  // A save does not set the generation again, so the next load reads the file once and, if the
  // bytes are equal, just notes the generation.
  readAtGeneration_.reset();
  std::vector<uint8_t> bytes(Entries.size() * kTableListEntrySize, 0);
  for (size_t i = 0; i < Entries.size(); ++i) {
    uint8_t* e = bytes.data() + i * kTableListEntrySize;
    const std::string name = CutName(Entries[i].Name);
    e[0] = static_cast<uint8_t>(name.size());
    std::memcpy(e + 1, name.data(), name.size());
    kmr_le::Put<int32_t>(e + 256, Entries[i].TableID);
    kmr_le::Put<int32_t>(e + 260, Entries[i].MetadataStart);
    kmr_le::Put<int32_t>(e + 264, Entries[i].MostUpdatedStart);
    kmr_le::Put<int32_t>(e + 268, Entries[i].TableLocksStart);
  }
  // Cleared before the write: if that raises, the next load decodes the file instead of taking the
  // entries in memory for its content.
  entriesMatch_ = false;
  ++Changes;
  File->WriteFile(-2, bytes.data(), static_cast<int32_t>(bytes.size()), 0, 0);
  entriesBytes_ = std::move(bytes);
  entriesMatch_ = true;
}

int32_t TKMRTableListFile::IndexOfTable(std::string_view name) const {
  for (size_t i = 0; i < Entries.size(); ++i) {
    if (SameCatalogName(Entries[i].Name, name)) return static_cast<int32_t>(i);
  }
  return -1;
}

void TKMRTableListFile::AddTable(int32_t tableID, std::string_view name, int32_t metadataStart,
                                 int32_t mostUpdatedStart, int32_t tableLocksStart) {
  if (TableExists(name)) RaiseKMR(30395, "Cannot create table. Table '%s' already exists", {std::string(name)});
  entriesMatch_ = false;
  Entries.push_back({CutName(name), tableID, metadataStart, mostUpdatedStart, tableLocksStart});
}

TKMRTableListEntry TKMRTableListFile::FindTable(std::string_view name) const {
  int32_t i = IndexOfTable(name);
  if (i < 0) RaiseKMR(30396, "Table '%s' not exists.", {std::string(name)});
  return Entries[static_cast<size_t>(i)];
}

void TKMRTableListFile::DeleteTable(std::string_view name) {
  int32_t i = IndexOfTable(name);
  if (i < 0) RaiseKMR(30405, "Table '%s' not exists.", {std::string(name)});
  entriesMatch_ = false;
  // Later entries move down by one, so an index that IndexOfTable gave before no longer fits them.
  Entries.erase(Entries.begin() + i);
}

void TKMRTableListFile::RenameTable(std::string_view oldName, std::string_view newName) {
  int32_t i = IndexOfTable(oldName);
  if (i < 0) RaiseKMR(30397, "Table '%s' not exists.", {std::string(oldName)});
  int32_t other = IndexOfTable(newName);
  if (other >= 0 && other != i) RaiseKMR(30451, "Table %s already exists", {std::string(newName)});
  entriesMatch_ = false;
  Entries[static_cast<size_t>(i)].Name = CutName(newName);
}

void TKMRTableListFile::GetTableNames(std::vector<std::string>& list) {
  LoadEntries();
  list.clear();
  for (const TKMRTableListEntry& e : Entries) list.push_back(e.Name);
}
