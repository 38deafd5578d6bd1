/*
 * Writes, changes and reads back rows of one disk table and checks that records, BLOBs and indexes
 * still agree. Open builds a table object and a cursor over the driver's own buffer_. Insert and
 * Update go through Fill to load that buffer before calling the table, while Find and Contents
 * read into buffers of their own. Create needs no open table, whereas the record operations need a
 * preceding Open, and Close undoes it.
 */
#include "tests/engine/storage/support/DiskTableDriver.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/btree/KMRBTreeRecordIndex.h"
#include "engine/values/definitions/KMRConstraintDefs.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "tests/engine/storage/support/ProcessTableShape.h"

namespace storagetest {

namespace {

// The key shifts the whole pattern, so bytes of another row's BLOB show up too. Key 1 at index 40
// gives 31 + 280 = 311, stored as 55.
uint8_t PatternByte(int32_t k, int64_t i) { return static_cast<uint8_t>(k * 31 + i * 7); }

void Require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

}  // namespace

DiskTableDriver::~DiskTableDriver() { Close(); }

// Works with a table object and cursor of its own that end with the call, so a table already open
// in the driver stays open.
void DiskTableDriver::Create(const std::string& name) {
  TKMRFieldDefs fields;
  TKMRIndexDefs indexes;
  MakeShape(fields, indexes);
  TKMRCursor cursor;
  cursor.Session = &session_;
  cursor.TableName = name;
  TKMRDiskTableData table(&db_);
  table.CreateTable(cursor, fields, indexes, TKMRConstraintDefs());
}

void DiskTableDriver::Open(const std::string& name, bool exclusive) {
  // Reopening is allowed: whatever table the driver had open is closed first.
  Close();
  Table = new TKMRDiskTableData(&db_);
  db_.Tables.push_back(Table);
  cursor_ = std::make_unique<TKMRCursor>();
  cursor_->Session = &session_;
  cursor_->TableName = name;
  cursor_->Exclusive = exclusive;
  Table->OpenTable(*cursor_);
  buffer_.assign(static_cast<size_t>(Table->FieldManager->FieldDefs->GetMemoryRecordSize()) + 7, 0);
  // The cursor and the driver share this memory, so what the table reads through the cursor
  // appears in buffer_, and what Fill puts there is what gets written.
  cursor_->RecordBuffer = buffer_.data();
}

void DiskTableDriver::Close() {
  // With nothing open this does nothing, which lets Open and the destructor call it
  // unconditionally.
  if (!Table) return;
  // An open refused its table lock has no buffer yet.
  if (Table->BlobManager && !buffer_.empty()) Table->BlobManager->FreeCacheEntry(buffer_.data(), 2, true);
  Table->CloseTable(*cursor_);
  // The memory belongs to buffer_, so the cursor must let go of it before it is destroyed.
  cursor_->RecordBuffer = nullptr;
  cursor_.reset();
  buffer_.clear();
  delete Table;
  Table = nullptr;
}

// Prepares buffer_ for a write. With stored false it starts from zeros; with stored true it starts
// from the record at the cursor's CurrentRecordID, so the caller must set that id first. K, NAME
// and the BLOB are then laid over it.
void DiskTableDriver::Fill(int32_t k, const std::string& name, int32_t blobSize, bool stored) {
  const TKMRFieldDefs& defs = *Table->FieldManager->FieldDefs;
  // The cached BLOB is released by way of the buffer, so this has to come before the buffer is
  // overwritten.
  Table->BlobManager->FreeCacheEntry(buffer_.data(), 2, true);
  std::fill(buffer_.begin(), buffer_.end(), 0);
  if (stored) {
    TKMRGetRecordInfo info;
    info.RecordID = cursor_->CurrentRecordID;
    info.RecordBuffer = buffer_.data();
    Table->RecordManager->GetRecord(session_.SessionID, info);
    Require(info.Result == grOK, "no stored record");
  }
  kmr_le::Put<int32_t>(buffer_.data() + defs.GetItem(0)->MemoryOffset, k);
  SetNullBit(false, 0, buffer_.data());
  SetNullBit(name.empty(), 1, buffer_.data());
  // Clearing the whole field first keeps the tail of a longer stored name from surviving: "Al"
  // over "Albert" would otherwise read "Albert". At most 30 bytes of the new name are copied.
  std::memset(buffer_.data() + defs.GetItem(1)->MemoryOffset, 0, static_cast<size_t>(defs.GetItem(1)->MemorySize));
  std::memcpy(buffer_.data() + defs.GetItem(1)->MemoryOffset, name.data(), std::min<size_t>(name.size(), 30));
  std::vector<uint8_t> blob(static_cast<size_t>(blobSize));
  for (int64_t i = 0; i < blobSize; ++i) blob[static_cast<size_t>(i)] = PatternByte(k, i);
  // A new row starts with a NULL BLOB and keeps it when blobSize is 0, as SetBlobData is then not
  // called. An update calls it even for size 0, so that the stored value is replaced.
  if (!stored) SetNullBit(true, 2, buffer_.data());
  if (blobSize > 0 || stored)
    Table->BlobManager->SetBlobData(buffer_.data(), 2, TKMRBlobValueHeader{1, blobSize, blobSize}, blob.data());
}

// Scans the records in table order without using the primary index, so a lookup does not depend on
// the index under test. Its own buffer leaves buffer_ as it was.
TKMRRecordID DiskTableDriver::Find(int32_t k) {
  std::vector<uint8_t> b(buffer_.size(), 0);
  TKMRGetRecordInfo info;
  info.GetRecordMode = grmNext;
  info.BeforeFirst = true;
  info.RecordBuffer = b.data();
  const int32_t offset = Table->FieldManager->FieldDefs->GetItem(0)->MemoryOffset;
  for (;;) {
    Table->RecordManager->GetRecord(session_.SessionID, info);
    if (info.Result != grOK) return {-1, 0};
    if (kmr_le::Get<int32_t>(b.data() + offset) == k) return info.RecordID;
  }
}

std::vector<int32_t> DiskTableDriver::Keys() {
  const int32_t offset = Table->FieldManager->FieldDefs->GetItem(0)->MemoryOffset;
  // The reads below overwrite buffer_, so the BLOB cached for its present row is released first.
  Table->BlobManager->FreeCacheEntry(buffer_.data(), 2, true);
  // Puts the cursor before the first record, so that each call lists the whole table wherever the
  // cursor stood.
  cursor_->Bof = true;
  cursor_->Eof = false;
  std::vector<int32_t> keys;
  for (;;) {
    const uint8_t result = Table->GetRecord(*cursor_, grmNext);
    if (result == grEOF) return keys;
    // Only the end of the table ends the list normally; any other result throws, so a refused read
    // cannot pass for a short table.
    Require(result == grOK, "read refused or failed");
    keys.push_back(kmr_le::Get<int32_t>(buffer_.data() + offset));
  }
}

bool DiskTableDriver::Insert(int32_t k, const std::string& name, int32_t blobSize) {
  Fill(k, name, blobSize, false);
  return Table->InsertRecord(*cursor_);
}

bool DiskTableDriver::Update(int32_t k, const std::string& name, int32_t blobSize) {
  // The id must be set before Fill, which reads the stored record through it.
  cursor_->CurrentRecordID = Find(k);
  Fill(k, name, blobSize, true);
  return Table->UpdateRecord(*cursor_);
}

bool DiskTableDriver::Delete(int32_t k) {
  cursor_->CurrentRecordID = Find(k);
  return Table->DeleteRecord(*cursor_);
}

std::string DiskTableDriver::Contents() {
  const TKMRFieldDefs& defs = *Table->FieldManager->FieldDefs;
  // Sorted by key, so that two tables with the same rows give the same string even when their
  // records lie in a different order.
  std::map<int32_t, std::string> rows;
  std::vector<uint8_t> b(buffer_.size(), 0);
  TKMRGetRecordInfo info;
  info.GetRecordMode = grmNext;
  info.BeforeFirst = true;
  info.RecordBuffer = b.data();
  for (;;) {
    Table->RecordManager->GetRecord(session_.SessionID, info);
    if (info.Result != grOK) break;
    const int32_t k = kmr_le::Get<int32_t>(b.data() + defs.GetItem(0)->MemoryOffset);
    const std::string name = IsNullBit(1, b.data()) ? "" : reinterpret_cast<const char*>(b.data() + defs.GetItem(1)->MemoryOffset);
    TKMRBlobValueHeader h;
    const uint8_t* data = Table->BlobManager->GetBlobData(session_.SessionID, b.data(), 2, h);
    for (int64_t i = 0; i < h.StoredSize; ++i) Require(data[i] == PatternByte(k, i), "torn BLOB of " + std::to_string(k));
    // Released for each record before the next read overwrites b, which the release works from.
    Table->BlobManager->FreeCacheEntry(b.data(), 2, true);
    Require(rows.count(k) == 0, "key twice");
    rows[k] = std::to_string(k) + ":" + name + ":" + std::to_string(h.StoredSize) + ";";
  }
  Require(Table->RecordManager->RecordCount == static_cast<int64_t>(rows.size()), "record count");
  Table->DiskRecords().CheckRecordCount(session_.SessionID);
  for (int32_t i = 0; i < Table->IndexManager->IndexDefs->GetCount(); ++i) {
    const int32_t id = Table->IndexManager->IndexDefs->GetItem(i)->ObjectID;
    static_cast<TKMRBTreeRecordIndex*>(Table->IndexManager->GetIndex(id))->Tree().CheckIntegrity(session_.SessionID);
    // A fresh info for each index makes the walk start before its first entry again.
    TKMRGetRecordInfo ix;
    ix.IndexID = id;
    ix.GetRecordMode = grmNext;
    ix.BeforeFirst = true;
    ix.RecordBuffer = b.data();
    size_t n = 0;
    for (;; ++n) {
      Table->IndexManager->GetRecordInIndexOrder(session_.SessionID, ix, nullptr, 0);
      if (ix.Result != grOK) break;
    }
    // Compares the number of entries only: a missing or surplus entry is caught here, while the
    // order of the entries is not examined.
    Require(n == rows.size(), "index entries");
  }
  std::string out;
  for (const auto& [k, row] : rows) out += row;
  return out;
}

}  // namespace storagetest
