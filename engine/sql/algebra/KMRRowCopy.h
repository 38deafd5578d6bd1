// TKMRRowCopy: the fields of a materialising operator's result row that are copied as bytes from
// the record buffer they are read from. A result field is copied when its column's value is a
// plain field of a dataset passed on unchanged by the operators in between (projections, TOP and
// table operators, which read their columns as linked), the row is written straight through the
// result table's cursor, and the result field has the field's type and size: its bytes and NULL
// bit then are what setting the value read would store. Every other field is left to the caller,
// which sets it from its value; so is every field of a row whose source dataset has no current
// record buffer.
//
// A result field whose column is a column of an operator that keeps its rows buffered
// (TKMRBufferedRowSource), reached the same way, is copied from the stored value when that has the
// field's type and size (setting it would store the same bytes); else it is left to the caller.
//
// When the result row is the source record field for field (the same fields, in the same order,
// packed alike after NULL bitmaps of one size), the row is copied in one step: the bitmap and the
// data as one block, then a NULL field's bytes cleared and the bitmap's unused bits set, as a row
// begun and set field by field has them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sql/algebra/KMRBoundField.h"
#include "engine/values/variant/KMRFieldTypes.h"

class TKMRAO;
class TKMRBufferedRowSource;
class TKMRCursor;
struct TKMRFieldLink;
class TKMRResultRowWriter;
class TKMROperandTable;
class TKMRVariant;

// The link of the dataset field that column n of op reads unchanged through the operators that
// read their columns as linked, or nil.
const TKMRFieldLink* DatasetFieldOf(TKMRAO& op, int32_t n);

class TKMRRowCopy {
 public:
  // stored: the operator's column of each result field, in field order. The operator's links
  // must stay as they are while the rows are copied.
  TKMRRowCopy(TKMRAO& op, const std::vector<int32_t>& stored, TKMRResultRowWriter& writer);

  // Copies the fields it can of the current row into the writer's row begun; gives the result
  // fields left for the caller to set.
  const std::vector<int32_t>& Copy();
  // Begins the writer's row and copies into it (Copy). A row copied whole in one step is not
  // begun first: the copy sets every byte the beginning would.
  const std::vector<int32_t>& BeginAndCopy();
  // The value result field field takes from the current row when it is copied as bytes (borrowing
  // the source record's bytes): false, value untouched, for a field not copied or a source without
  // a current record buffer.
  bool ReadCopied(int32_t field, TKMRVariant& value);
  // Where result field field lies in the current row without reading it: its binding in bound and
  // the source's current record (nil, and bound untouched, when the field is not copied as bytes
  // or its source has no current record buffer).
  const uint8_t* PlaceOfCopied(int32_t field, const TKMRBoundField*& bound);

 private:
  struct Field {
    TKMROperandTable* Source;
    TKMRBoundField Bound;  // the field in the source's record buffer
    int32_t Target;        // result field number, also its NULL bit
    int32_t TargetOffset;
  };
  struct Buffered {
    TKMRBufferedRowSource* Source;
    int32_t Column;  // of Source
    int32_t Target;  // result field number, also its NULL bit
    int32_t TargetOffset;
    int32_t Size;
    TKMRBaseFieldType Type;
  };
  // Whether the result row and the source record agree byte for byte (see above).
  bool SameLayout(const TKMRCursor& target) const;
  void CopyWhole(uint8_t* buffer, const uint8_t* record) const;
  // The one source's current record when the row is copied whole, else nil.
  const uint8_t* WholeRecord() const;
  // Every result field, the list made on first use.
  const std::vector<int32_t>& All();

  TKMRResultRowWriter& writer_;
  int32_t count_;          // result fields
  int32_t wholeSize_ = 0;  // > 0: the bytes copied in one step
  std::vector<Field> fields_;
  // Per result field, its entry in fields_, -1 when not copied: made on first use.
  std::vector<int32_t> copiedAt_;
  std::vector<Buffered> buffered_;
  std::vector<int32_t> all_;     // every result field: nothing copied (see All)
  std::vector<int32_t> others_;  // the fields never copied
  std::vector<int32_t> left_;    // the fields left in the current row
};
