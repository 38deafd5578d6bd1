// TKMRFieldLink: one output column of a relational operator: its names, type, where its value
// comes from (a column of a child operator, a field of a dataset, or its own expression) and
// whether it is shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/sql/algebra/KMRBoundField.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/variant/KMRFieldTypes.h"

class TKMRAO;
class TKMROperandTable;

struct TKMRFieldLink {
  TKMRFieldLink() = default;
  // A column named name with the given type and storage settings, shown or hidden; where its
  // value comes from is the caller's to set. Made in place, member by member.
  TKMRFieldLink(const std::string& name, TKMRAdvancedFieldType fieldType, int32_t size, int32_t precision,
                uint8_t blobAlgorithm, uint8_t blobMode, int32_t blobBlockSize, uint8_t hidden)
      : Name(name),
        FieldType(fieldType),
        Precision(precision),
        Size(size),
        BlobCompressionAlgorithm(blobAlgorithm),
        BlobCompressionMode(blobMode),
        BlobBlockSize(blobBlockSize),
        Hidden(hidden) {}

  std::string Name;         // the column's field name in the operator and its result table
  std::string DisplayName;  // the alias, or the name as written; empty until set
  // The name a result shows the column under: its display name, or its name while it has none.
  const std::string& ShownName() const { return DisplayName.empty() ? Name : DisplayName; }
  TKMRAdvancedFieldType FieldType = aftUnknown;
  int32_t Precision = 0;
  int32_t Size = 0;
  uint8_t BlobCompressionAlgorithm = 0;
  uint8_t BlobCompressionMode = 0;
  int32_t BlobBlockSize = 0;
  TKMRAO* SourceOperator = nullptr;  // the child the value comes from
  TKMROperandTable* SourceDataset = nullptr;  // the dataset it is read from
  uint8_t Hidden = 0;        // exists but is not output
  int32_t SourceColumn = 0;  // column of SourceOperator, or field number of SourceDataset
  uint8_t IsAggregate = 0;
  std::unique_ptr<TKMRExpression> Expression;  // a computed column's value (owned)
  // SourceDataset's field bound to its record buffer, made at the first read.
  TKMRBoundField Bound;
};
