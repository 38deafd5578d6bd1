// Drives one disk table of a known shape (K INTEGER with a primary index, NAME STRING(30) with a
// descending case-insensitive index, B BLOB) through a cursor, for tests and for the storage peer:
// each row's BLOB holds size bytes of a pattern of its key, so that a read tells a whole value
// from a torn one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "engine/storage/table/KMRDiskTableData.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"

namespace storagetest {

class DiskTableDriver {
 public:
  DiskTableDriver(TKMRDiskDatabaseData& db, TKMRBaseSession& session) : db_(db), session_(session) {}
  ~DiskTableDriver();
  DiskTableDriver(const DiskTableDriver&) = delete;
  DiskTableDriver& operator=(const DiskTableDriver&) = delete;

  void Create(const std::string& name);
  // exclusive: the cursor asks for the table exclusively.
  void Open(const std::string& name, bool exclusive = false);
  void Close();
  // The keys in table order, read through the table object's record reads (multi-user: each
  // under a read lock).
  std::vector<int32_t> Keys();
  // The record id of key k ({-1, 0} when there is none).
  TKMRRecordID Find(int32_t k);
  TKMRCursor& Cursor() { return *cursor_; }
  bool Insert(int32_t k, const std::string& name, int32_t blobSize);
  bool Update(int32_t k, const std::string& name, int32_t blobSize);
  bool Delete(int32_t k);
  // "k:name:blobsize;" per record in key order, after checking that table order, both indexes
  // and the counts agree, the trees are whole and every BLOB holds its pattern (throws else).
  std::string Contents();

  TKMRDiskTableData* Table = nullptr;  // owned by the database object

 private:
  void Fill(int32_t k, const std::string& name, int32_t blobSize, bool stored);

  TKMRDiskDatabaseData& db_;
  TKMRBaseSession& session_;
  std::unique_ptr<TKMRCursor> cursor_;
  std::vector<uint8_t> buffer_;
};

}  // namespace storagetest
