// The table shape the table tests share (K INTEGER with a unique
// primary index, NAME STRING(30) with a descending case-insensitive index, B BLOB), a cursor
// over a test-owned buffer, and the checks of an index's order against the rows a test expects.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/table/KMRTableData.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/definitions/KMRIndexDefs.h"

namespace storagetest {

class BufferCursor : public TKMRCursor {
 public:
  BufferCursor(TKMRBaseSession* session, const std::string& table);
  // The buffer is the test's, not the engine memory manager's.
  ~BufferCursor() override { RecordBuffer = nullptr; }
  // A zero-filled buffer for the table's records.
  void SizeFor(const TKMRTableData& table);
  std::vector<uint8_t> Buffer;
};

struct ShapeRow {
  std::string name;           // empty: NULL
  std::vector<uint8_t> blob;  // empty: NULL
  bool operator==(const ShapeRow&) const = default;
};

void MakeShape(TKMRFieldDefs& fields, TKMRIndexDefs& indexes);
// Appends a field definition of that name, type and size.
void AddField(TKMRFieldDefs& fields, const char* name, TKMRAdvancedFieldType type, int32_t size = 0);

// K and NAME into buffer (the BLOB field is the caller's).
void PutShapeValues(const TKMRTableData& table, uint8_t* buffer, int32_t k, const ShapeRow& row);
int32_t ShapeKey(const TKMRTableData& table, const uint8_t* buffer);
std::string ShapeName(const TKMRTableData& table, const uint8_t* buffer);

// The records in the order of an index, each read through read.
std::vector<std::pair<int32_t, ShapeRow>> InIndexOrder(
    TKMRTableData& table, int32_t sessionID, int32_t indexID,
    const std::function<std::pair<int32_t, ShapeRow>(const uint8_t*)>& read);

// Every index holds exactly rows (key, row) in its order (PK ascending keys, BYNAME descending
// case-insensitive names, others any order), and its tree passes its integrity check.
void ExpectIndexes(TKMRTableData& table, int32_t sessionID, const std::vector<std::pair<int32_t, ShapeRow>>& rows,
                   const std::function<std::pair<int32_t, ShapeRow>(const uint8_t*)>& read);

}  // namespace storagetest
