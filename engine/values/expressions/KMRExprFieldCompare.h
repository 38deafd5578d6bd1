// TKMRExprFieldCompare: a scan condition of the common shapes prepared for testing many records
// of one buffer without walking the expression's nodes: a comparison of a field of the record
// with a constant (=, <>, <, >, <=, >= between two numbers of the fast paths; = and <> between
// two 8-bit texts, whole), or an AND of such comparisons.
//
// Promise: for every record in the buffer, Test gives exactly the truth the expression's
// GetBoolean gives, or Undecided where evaluation would leave its fast paths (KMRExprFastPath.h):
// a NULL field, texts that differ outside printable ASCII. The caller then evaluates the
// expression itself. The constants are read when it is prepared: prepare again after the
// expression or its buffer changes. A stored form prepared from it tests a table's stored records
// in place (a field's stored bytes are its buffer bytes, at another offset).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/values/expressions/KMRExprFastPath.h"
#include "engine/values/expressions/KMRExprOperator.h"

class TKMRExprNode;
class TKMRExpression;
class TKMRFieldDefs;

class TKMRExprFieldCompare {
 public:
  enum TTruth : int8_t { False = 0, True = 1, Undecided = -1 };

  // Prepares the expression whose fields read buffer; false (and nothing prepared) when it is not
  // of these shapes or a field reads another buffer.
  bool Prepare(const TKMRExpression& expression, const void* buffer);
  bool IsPrepared() const { return !comparisons_.empty(); }
  // The truth for the record now in the buffer.
  TTruth Test() const { return Test(buffer_); }
  // The same comparisons over the stored form of records of fields (each field's bytes at its
  // stored offset, the NULL bitmap first), tested with Test(record); false (nothing prepared) when
  // the buffer does not lay a field out as fields does or its stored form differs.
  bool PrepareStored(const TKMRExprFieldCompare& prepared, const TKMRFieldDefs& fields);
  // The truth for a record laid out as prepared.
  TTruth Test(const uint8_t* record) const;

 private:
  struct TComparison {
    TKMRExprOperator Op = eoEqual;
    bool FieldFirst = true;  // the field is the left operand
    bool Text = false;
    bool CaseInsensitive = false;
    // The orders of the field against the constant (bit 1 << crEqual, crLess, crGreater) that
    // make the comparison true, the operands' order already taken into account.
    uint8_t Accepted = 0;
    // A number comparison made as FLOATs (either side is one), else as 64-bit integers.
    bool AsFloat = false;
    int32_t FieldNo = 0;
    int32_t Offset = 0;
    int32_t Size = 0;
    TKMRBaseFieldType Type = bftUnknown;
    TKMRExprFastNumber Number;          // the constant of a number comparison
    double NumberAsFloat = 0;           // Number as a FLOAT
    std::string Constant;               // the constant of a text comparison
    bool ConstantPrintable = false;
  };

  bool Add(const TKMRExprNode* node);
  bool Refuse();
  TTruth Compare(const TComparison& c, const uint8_t* record) const;

  std::vector<TComparison> comparisons_;
  const uint8_t* buffer_ = nullptr;
};
