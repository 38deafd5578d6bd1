/*
 * Defines one table shape and the means to write, read and verify its rows. MakeShape fixes the
 * field order, and PutShapeValues, ShapeKey and ShapeName rely on it by position. ExpectIndexes
 * walks every index with InIndexOrder and compares what it finds with the expected rows. The
 * caller's read function turns a record buffer into a key and row, so BLOBs are fetched in
 * whatever way the caller needs.
 */
#include "tests/engine/storage/support/ProcessTableShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/btree/KMRBTreeRecordIndex.h"
#include "engine/values/definitions/KMRNullBits.h"

namespace storagetest {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

BufferCursor::BufferCursor(TKMRBaseSession* session, const std::string& table) {
  Session = session;
  TableName = table;
}

void BufferCursor::SizeFor(const TKMRTableData& table) {
  Buffer.assign(static_cast<size_t>(table.FieldManager->FieldDefs->GetMemoryRecordSize()) + 7, 0);
  // Assigning may move the vector's memory, so the cursor's pointer is set anew each time.
  RecordBuffer = Buffer.data();
}

void AddField(TKMRFieldDefs& fields, const char* name, TKMRAdvancedFieldType type, int32_t size) {
  TKMRFieldDef* f = fields.AddFieldDef();
  f->Name = name;
  f->SetDataType(type, size);
}

// The order matters: K becomes field 0, NAME field 1 and B field 2, and other helpers use these
// numbers for null bits and offsets.
void MakeShape(TKMRFieldDefs& fields, TKMRIndexDefs& indexes) {
  AddField(fields, "K", aftInteger);
  AddField(fields, "NAME", aftString, 30);
  AddField(fields, "B", aftBlob);
  TKMRIndexDef* byK = indexes.AddIndexDef();
  byK->Name = "PK";
  byK->BuildFromLists({"K"}, {"ASC"}, {"CASE"});
  byK->Primary = 1;
  byK->Unique = 1;
  TKMRIndexDef* byName = indexes.AddIndexDef();
  byName->Name = "BYNAME";
  byName->BuildFromLists({"NAME"}, {"DESC"}, {"NO_CASE"});
  byName->GetColumn(0)->MaxIndexedSize = 31;
}

// Sets the null bit of NAME but leaves those of K and B as they are, so the caller has to have
// them right. The name is copied at its full length and must fit its field with a zero byte left,
// where ShapeName stops reading.
void PutShapeValues(const TKMRTableData& table, uint8_t* buffer, int32_t k, const ShapeRow& row) {
  const TKMRFieldDefs& defs = *table.FieldManager->FieldDefs;
  kmr_le::Put<int32_t>(buffer + defs.GetItem(0)->MemoryOffset, k);
  SetNullBit(row.name.empty(), 1, buffer);
  uint8_t* name = buffer + defs.GetItem(1)->MemoryOffset;
  std::memset(name, 0, static_cast<size_t>(defs.GetItem(1)->MemorySize));
  std::memcpy(name, row.name.data(), row.name.size());
}

int32_t ShapeKey(const TKMRTableData& table, const uint8_t* buffer) {
  return kmr_le::Get<int32_t>(buffer + table.FieldManager->FieldDefs->GetItem(0)->MemoryOffset);
}

// NULL and an empty name both come back as an empty string, matching ShapeRow, where empty means
// NULL.
std::string ShapeName(const TKMRTableData& table, const uint8_t* buffer) {
  if (IsNullBit(1, buffer)) return {};
  return reinterpret_cast<const char*>(buffer + table.FieldManager->FieldDefs->GetItem(1)->MemoryOffset);
}

std::vector<std::pair<int32_t, ShapeRow>> InIndexOrder(
    TKMRTableData& table, int32_t sessionID, int32_t indexID,
    const std::function<std::pair<int32_t, ShapeRow>(const uint8_t*)>& read) {
  std::vector<uint8_t> b(static_cast<size_t>(table.FieldManager->FieldDefs->GetMemoryRecordSize()) + 7, 0);
  TKMRGetRecordInfo info;
  info.IndexID = indexID;
  info.GetRecordMode = grmNext;
  info.BeforeFirst = true;
  info.RecordBuffer = b.data();
  std::vector<std::pair<int32_t, ShapeRow>> out;
  for (;;) {
    table.IndexManager->GetRecordInIndexOrder(sessionID, info, nullptr, 0);
    if (info.Result != grOK) return out;
    // The next step overwrites b, so read must return copies and keep no pointer into the buffer.
    out.push_back(read(b.data()));
  }
}

// Checks content and order separately: first that the index holds the same rows once both lists
// are sorted by key, then that neighbours in the index's own order compare correctly. The keys in
// rows must be distinct, because sorting by key alone leaves the order of equal keys open.
void ExpectIndexes(TKMRTableData& table, int32_t sessionID, const std::vector<std::pair<int32_t, ShapeRow>>& rows,
                   const std::function<std::pair<int32_t, ShapeRow>(const uint8_t*)>& read) {
  auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
  auto expected = rows;
  std::sort(expected.begin(), expected.end(), byKey);
  for (int32_t i = 0; i < table.IndexManager->IndexDefs->GetCount(); ++i) {
    const TKMRIndexDef& def = *table.IndexManager->IndexDefs->GetItem(i);
    const auto order = InIndexOrder(table, sessionID, def.ObjectID, read);
    auto seen = order;
    std::sort(seen.begin(), seen.end(), byKey);
    EXPECT_EQ(seen, expected) << def.Name;
    // Starts at 1 to compare each entry with the one before it, so an index of no or one entry
    // passes.
    for (size_t j = 1; j < order.size(); ++j) {
      if (def.Name == "PK") {
        // Strictly less, so a repeated key fails as well as a wrong order.
        EXPECT_LT(order[j - 1].first, order[j].first);
      }
      if (def.Name == "BYNAME") {
        // Equal names are allowed, as this index is not unique. "bob", "Bob", "amy", "" passes, so
        // rows whose name reads as empty must come last.
        EXPECT_GE(Lower(order[j - 1].second.name), Lower(order[j].second.name));
      }
    }
    static_cast<TKMRBTreeRecordIndex*>(table.IndexManager->GetIndex(def.ObjectID))->Tree().CheckIntegrity(sessionID);
  }
}

}  // namespace storagetest
