#include "engine/sql/algebra/KMRRowCopy.h"

#include <cstring>
#include <typeinfo>

#include "engine/sql/algebra/KMRAO.h"
#include "engine/sql/algebra/KMRAOSQLTopRowCount.h"
#include "engine/sql/algebra/KMRAOTable.h"
#include "engine/sql/algebra/KMRAOTableExpr.h"
#include "engine/sql/algebra/KMRResultRowWriter.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"

namespace {

// Operators whose columns read exactly what they link to (no override of the column read).
bool ReadsColumnsAsLinked(const TKMRAO& op) {
  const std::type_info& type = typeid(op);
  return type == typeid(TKMRAOTableExpr) || type == typeid(TKMRAOTable) || type == typeid(TKMRAOSQLTopRowCount);
}

// The dataset field column n of op reads unchanged, or nil.
const TKMRFieldLink* DatasetFieldOf(TKMRAO& op, int32_t n) {
  TKMRAO* at = &op;
  while (ReadsColumnsAsLinked(*at) && n >= 0 && n < static_cast<int32_t>(at->Columns.size())) {
    const TKMRFieldLink& column = at->Columns[static_cast<size_t>(n)];
    if (column.Expression) return nullptr;
    if (column.SourceDataset != nullptr) return column.SourceColumn >= 0 ? &column : nullptr;
    if (column.SourceOperator == nullptr) return nullptr;
    n = column.SourceColumn;
    at = column.SourceOperator;
  }
  return nullptr;
}

}  // namespace

TKMRRowCopy::TKMRRowCopy(TKMRAO& op, const std::vector<int32_t>& stored, TKMRResultRowWriter& writer)
    : writer_(writer) {
  const TKMRCursor* target = writer.RowCursor();
  for (int32_t field = 0; field < static_cast<int32_t>(stored.size()); ++field) {
    all_.push_back(field);
    const TKMRFieldLink* source = target == nullptr ? nullptr : DatasetFieldOf(op, stored[static_cast<size_t>(field)]);
    Field copied{source == nullptr ? nullptr : source->SourceDataset, TKMRBoundField(), field, 0};
    bool copies = source != nullptr && copied.Bound.BindTo(*copied.Source, source->SourceColumn) &&
                  field < target->FieldDefs.GetCount();
    if (copies) {
      const TKMRFieldDef& def = *target->FieldDefs.GetItem(field);
      copies = !IsBlobAdvancedType(def.AdvancedType) && def.BaseType == copied.Bound.BaseType &&
               def.MemorySize == copied.Bound.Size;
      copied.TargetOffset = def.MemoryOffset;
    }
    if (copies)
      fields_.push_back(copied);
    else
      others_.push_back(field);
  }
}

const std::vector<int32_t>& TKMRRowCopy::Copy() {
  auto* buffer = static_cast<uint8_t*>(writer_.RowBuffer());
  if (buffer == nullptr || fields_.empty()) return buffer == nullptr ? all_ : others_;
  left_ = others_;
  TKMRTable* source = nullptr;
  const uint8_t* record = nullptr;
  for (const Field& f : fields_) {
    if (f.Source != source) {
      source = f.Source;
      // An empty dataset's fields read NULL, through the dataset.
      record = source->Bof() && source->Eof() ? nullptr : static_cast<const uint8_t*>(source->ActiveRecordBuffer());
    }
    if (record == nullptr) {
      left_.push_back(f.Target);
      continue;
    }
    if (IsNullBit(f.Bound.FieldNo, record)) {
      SetNullBit(true, f.Target, buffer);
      continue;
    }
    std::memcpy(buffer + f.TargetOffset, record + f.Bound.Offset, static_cast<size_t>(f.Bound.Size));
    SetNullBit(false, f.Target, buffer);
  }
  return left_;
}
