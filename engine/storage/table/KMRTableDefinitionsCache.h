// TKMRTableDefinitionsCache: what a disk table's metadata last decoded to, kept in the process from
// one open of the table to the next, so that an open whose metadata reads exactly as before takes
// the decompressed bytes and the definitions as they are instead of decompressing the metadata and
// decoding and laying out every field, index and constraint again.
//
// An entry answers only for the very stored bytes it was made from: every open reads the metadata
// as stored from the file (another process's restructure is seen there) and asks the cache with
// what it read, so a definition the file no longer holds is never used. The field definitions are
// shared: a table object that changes its definitions in place takes a copy of its own first
// (TKMRBaseFieldManager::OwnFieldDefs). Safe to use from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class TKMRConstraintDefs;
class TKMRFieldDefs;
class TKMRIndexDefs;

class TKMRTableDefinitionsCache {
 public:
  // One table's metadata (a database object and a table id) as stored and as decoded.
  struct Entry {
    uint8_t Algorithm = 0;
    int32_t OriginalSize = 0;
    std::vector<uint8_t> Stored;
    std::vector<uint8_t> Bytes;  // decompressed: OriginalSize bytes
    int64_t DefsEnd = 0;         // the bytes the field, index and constraint definitions took
    std::shared_ptr<TKMRFieldDefs> Defs;
    // As loaded; read only.
    std::shared_ptr<const TKMRIndexDefs> Indexes;
    std::shared_ptr<const TKMRConstraintDefs> Constraints;
  };

  // The process's cache.
  static TKMRTableDefinitionsCache& Instance();

  // The table's entry when it was made from exactly these stored bytes; nullptr otherwise.
  std::shared_ptr<const Entry> Find(const void* database, int32_t tableID, uint8_t algorithm, int32_t originalSize,
                                    const std::vector<uint8_t>& stored);
  // Keeps entry as the table's (replacing the one it had).
  void Keep(const void* database, int32_t tableID, std::shared_ptr<const Entry> entry);

 private:
  // Entries kept at most; the cache starts empty again beyond it.
  static constexpr size_t kMaxEntries = 256;

  std::mutex mutex_;
  std::map<std::pair<const void*, int32_t>, std::shared_ptr<const Entry>> entries_;
};
