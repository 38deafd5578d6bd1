/*
 * Assembles a complete table object by hand over in-memory pages, so that record and index code
 * can be tested without a database file. The constructor wires up the field, record, index and
 * constraint managers. Row builds a record image, Insert and Delete apply a change to the records
 * and then to the indexes or the reverse, and Order reads the result back. AddIndex may be called
 * at any point, and Insert and Delete maintain the indexes that exist by then.
 */
#include "tests/engine/storage/support/DiskTestTable.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/values/definitions/KMRNullBits.h"

namespace storagetest {

DiskTestTable::DiskTestTable() : TKMRTableData(nullptr), pm(2000, 1024), temp(2000, 1024) {
  PageManager = &pm;
  FieldManager = std::make_unique<TKMRBaseFieldManager>(this);
  // Ids come from NextID, which starts at 100: N gets 100, S gets 101, and the first index or
  // constraint continues from 102.
  auto add = [&](const char* name, TKMRAdvancedFieldType type, int32_t size) {
    TKMRFieldDef* f = FieldManager->FieldDefs->AddFieldDef();
    f->Name = name;
    f->SetDataType(type, size);
    f->ObjectID = NextID++;
  };
  add("N", aftInteger, 0);
  add("S", aftString, 8);
  // The offsets and record sizes follow from the fields, so both fields must be added before this,
  // and the record manager can only be given its sizes after it.
  FieldManager->CalculateOffsets();
  auto records = std::make_unique<TKMRDiskRecordManager>(&pm, FieldManager.get(), this);
  records->ObjectID = 5;
  records->SetRecordSizes(FieldManager->FieldDefs->GetMemoryRecordSize(),
                          FieldManager->FieldDefs->GetStoredRecordSize(), 2);
  records->CreateRecordPageIndex();
  PositionsPerPage = records->RecordsPerPage;
  // Keeps a plain pointer of the concrete type before ownership moves to RecordManager; Records
  // must not be deleted.
  Records = records.get();
  RecordManager = std::move(records);
  IndexManager = std::make_unique<TKMRBaseIndexManager>(this, &pm, &temp);
  // Indexes and constraints draw from the same counter as the fields, so no two of them share an
  // id.
  IndexManager->NextObjectID = [this] { return NextID++; };
  ConstraintManager = std::make_unique<TKMRBaseConstraintManager>(this);
  ConstraintManager->NextObjectID = [this] { return NextID++; };
  TableName = "T";
  pm.Commit(-2);
}

std::vector<uint8_t> DiskTestTable::Buffer() const {
  return std::vector<uint8_t>(static_cast<size_t>(FieldManager->FieldDefs->GetMemoryRecordSize()) + 7, 0);
}

// A NULL N also stores 0, so that equal rows have equal bytes. The text is copied at its full
// length, so s must fit the field S.
std::vector<uint8_t> DiskTestTable::Row(int32_t n, const std::string& s, bool nNull) const {
  auto b = Buffer();
  const TKMRFieldDefs& defs = *FieldManager->FieldDefs;
  SetNullBit(nNull, 0, b.data());
  kmr_le::Put<int32_t>(b.data() + defs.GetItem(0)->MemoryOffset, nNull ? 0 : n);
  SetNullBit(s.empty(), 1, b.data());
  std::memcpy(b.data() + defs.GetItem(1)->MemoryOffset, s.data(), s.size());
  return b;
}

int32_t DiskTestTable::N(const std::vector<uint8_t>& b) const {
  return kmr_le::Get<int32_t>(b.data() + FieldManager->FieldDefs->GetItem(0)->MemoryOffset);
}

int32_t DiskTestTable::AddIndex(const std::vector<std::string>& fields, const std::vector<std::string>& dirs,
                                const std::vector<std::string>& cases, bool unique, bool primary) {
  TKMRIndexDef def;
  // The number is the count of indexes before this one, so the first is IX0 and the second IX1.
  def.Name = "IX" + std::to_string(IndexManager->IndexDefs->GetCount());
  def.BuildFromLists(fields, dirs, cases);
  for (int32_t c = 0; c < def.GetColumnCount(); ++c) def.GetColumn(c)->MaxIndexedSize = 100;
  def.Unique = unique ? 1 : 0;
  def.Primary = primary ? 1 : 0;
  return IndexManager->CreateIndex(kSession, true, def);
}

TKMRRecordID DiskTestTable::Insert(const std::vector<uint8_t>& row) {
  TKMRRecordID id;
  // A refused insert marks the test as failed but does not stop it. The record goes in before its
  // keys because the keys need the id it receives.
  EXPECT_TRUE(Records->InsertRecord(kSession, row.data(), id));
  IndexManager->InsertKeys(kSession, row.data(), id);
  IndexManager->MarkIndexesCurrent();
  return id;
}

void DiskTestTable::Delete(const TKMRRecordID& id) {
  auto b = Buffer();
  // The reverse order of Insert: the keys go while the record they were made from still exists.
  IndexManager->DeleteKeys(kSession, id, b.data());
  EXPECT_TRUE(Records->DeleteRecord(kSession, id));
  IndexManager->MarkIndexesCurrent();
}

std::vector<TKMRRecordID> DiskTestTable::Order(int32_t indexID, bool forward) {
  std::vector<TKMRRecordID> ids;
  auto b = Buffer();
  TKMRGetRecordInfo info;
  info.IndexID = indexID;
  info.GetRecordMode = forward ? grmNext : grmPrior;
  info.BeforeFirst = forward;
  info.AfterLast = !forward;
  info.RecordBuffer = b.data();
  for (;;) {
    IndexManager->GetRecordInIndexOrder(kSession, info, nullptr, static_cast<int64_t>(Generation));
    if (info.Result != grOK) break;
    ids.push_back(info.RecordID);
  }
  // A backward walk starts after the last entry and collects c, b, a; reversing it gives a, b, c,
  // so a test can compare both directions with one expected list.
  if (!forward) std::reverse(ids.begin(), ids.end());
  return ids;
}

}  // namespace storagetest
