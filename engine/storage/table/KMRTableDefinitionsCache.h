// TKMRTableDefinitionsCache: the field definitions a disk table's metadata last gave, kept in the
// process from one open of the table to the next, so that an open whose metadata reads exactly as
// before takes them as they are instead of decoding and laying out every field again.
//
// An entry answers only for the very bytes it was made from: every open reads the metadata from
// the file (another process's restructure is seen there) and the cache is asked with what it read,
// so a definition the file no longer holds is never used. Entries are shared: a table object that
// changes its definitions in place takes a copy of its own first (TKMRBaseFieldManager::
// OwnFieldDefs). Safe to use from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class TKMRFieldDefs;

class TKMRTableDefinitionsCache {
 public:
  // The process's cache.
  static TKMRTableDefinitionsCache& Instance();

  // The definitions decoded from metadata equal to bytes (they took its first `used` bytes), when
  // the entry of the table (a database object and a table id) holds them; nullptr otherwise.
  std::shared_ptr<TKMRFieldDefs> Find(const void* database, int32_t tableID, const std::vector<uint8_t>& bytes,
                                      int64_t& used);
  // Keeps what the first `used` bytes of the metadata bytes decoded to as the table's entry
  // (replacing the one it had).
  void Keep(const void* database, int32_t tableID, const std::vector<uint8_t>& bytes, int64_t used,
            std::shared_ptr<TKMRFieldDefs> defs);

 private:
  struct Entry {
    std::vector<uint8_t> Bytes;  // the whole metadata
    int64_t Used = 0;
    std::shared_ptr<TKMRFieldDefs> Defs;
  };
  // Entries kept at most; the cache starts empty again beyond it.
  static constexpr size_t kMaxEntries = 256;

  std::mutex mutex_;
  std::map<std::pair<const void*, int32_t>, Entry> entries_;
};
