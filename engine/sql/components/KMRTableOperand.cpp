// TKMRTable as the operators' table (TKMROperandTable): the operations that are more than the
// dataset's own, and the operators' way to make a new table component.
#include <memory>
#include <string>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/algebra/KMRRecordInPlace.h"
#include "engine/sql/components/KMRComponentTexts.h"
#include "engine/sql/components/KMREngineError.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/cursor/KMRCursorBufferScope.h"

std::unique_ptr<TKMROperandTable> NewOperandTable() { return std::make_unique<TKMRTable>(); }

void CheckOperandResult(int32_t result, const std::string& text) { CheckEngineResult(result, text); }

bool TKMRTable::StepInPlace() {
  TKMRCursor* cursor = Cursor();
  uint8_t* buffer = InPlaceRecordBuffer(*this);
  if (cursor == nullptr || buffer == nullptr) return false;
  switch (ReadInPlace(*this, *cursor, buffer, grmNext)) {
    case grOK: return true;
    case grEOF:
      // The dataset finds the end itself: it then stands on the last row at its end, as a step
      // through it leaves it.
      Next();
      return true;
    default: throw EKMRException(10026, kKMRCannotRetrieveRecord);
  }
}

void TKMRTable::PostToPrivateTable(void* buffer) {
  TKMRCursor* cursor = Cursor();
  if (cursor == nullptr) RaiseKMR(10308, "Nil pointer occured");
  {
    TKMRCursorBufferScope scope(*cursor, buffer);
    cursor->PostToPrivateTable();
  }
  CheckOperandResult(cursor->LastResult, cursor->LastErrorText);
}

void TKMRTable::AddFieldDefinition(const std::string& name, TKMRAdvancedFieldType type, int32_t size,
                                   uint8_t blobAlgorithm, uint8_t blobMode, int32_t blobBlockSize) {
  TKMRAdvFieldDef& def = AdvFieldDefs.Add();
  def.Name = name;
  def.AdvancedType = type;
  def.Size = size;
  def.BlobCompressionAlgorithm = blobAlgorithm;
  def.BlobCompressionMode = blobMode;
  if (blobBlockSize > 0) def.BlobBlockSize = blobBlockSize;
}
