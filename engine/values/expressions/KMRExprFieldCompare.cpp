/*
 * Flattens a condition into a list of field-against-constant comparisons and tests raw record
 * bytes against that list. Prepare passes the root, or each child of a root AND, to Add, which
 * appends one comparison or refuses, and a single refusal empties the list. PrepareStored copies a
 * prepared list and replaces the buffer offsets with stored ones. Test runs Compare over the list
 * and merges the answers, so a successful Prepare or PrepareStored must come first: an empty list
 * gives True.
 */
#include "engine/values/expressions/KMRExprFieldCompare.h"

#include <cstring>
#include <string_view>
#include <typeinfo>

#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/expressions/KMRExprNodeCondition.h"
#include "engine/values/expressions/KMRExprNodeConst.h"
#include "engine/values/expressions/KMRExprNodeField.h"
#include "engine/values/expressions/KMRExpression.h"

namespace {

// Exactly of that class: a derived node may compute its value another way.
template <typename T>
bool IsExactly(const TKMRExprNode* node) {
  // The null test comes first because typeid of a dereferenced null pointer throws
  // std::bad_typeid.
  return node != nullptr && typeid(*node) == typeid(T);
}

bool IsText(TKMRBaseFieldType type) { return type == bftString || type == bftChar; }

constexpr uint8_t Bit(TKMRCompareResult order) { return static_cast<uint8_t>(1u << order); }

// The orders of left against right that make op true.
uint8_t AcceptedOrders(TKMRExprOperator op) {
  switch (op) {
    case eoEqual: return Bit(crEqual);
    case eoNotEqual: return Bit(crLess) | Bit(crGreater);
    case eoGreater: return Bit(crGreater);
    case eoLess: return Bit(crLess);
    case eoGreaterOrEqual: return Bit(crEqual) | Bit(crGreater);
    case eoLessOrEqual: return Bit(crEqual) | Bit(crLess);
    default: return 0;
  }
}

// The same orders seen from the right operand: less and greater change places.
uint8_t Mirrored(uint8_t accepted) {
  // For 5 < field, AcceptedOrders gives the crLess bit for left against right. Mirrored turns it
  // into crGreater, so a field holding 7, which orders greater than 5, passes.
  return static_cast<uint8_t>((accepted & Bit(crEqual)) | ((accepted & Bit(crLess)) != 0 ? Bit(crGreater) : 0) |
                              ((accepted & Bit(crGreater)) != 0 ? Bit(crLess) : 0));
}

}  // namespace

bool TKMRExprFieldCompare::Prepare(const TKMRExpression& expression, const void* buffer) {
  comparisons_.clear();
  buffer_ = static_cast<const uint8_t*>(buffer);
  const TKMRExprNode* root = expression.Root.get();
  bool ok = root != nullptr && buffer_ != nullptr;
  // Only the root AND is taken apart. An AND nested below it reaches Add, which takes comparison
  // nodes only, and so makes the whole expression refused.
  if (ok && IsExactly<TKMRExprNodeBoolean>(root) && root->Op == eoAnd) {
    ok = root->ChildCount() > 0;
    for (size_t i = 0; ok && i < root->ChildCount(); ++i) ok = Add(root->Child(i));
  } else if (ok) {
    ok = Add(root);
  }
  // Earlier children may already be in the list when a later one is refused. Keeping them would
  // test only part of the AND and let through records the expression rejects.
  if (!ok) comparisons_.clear();
  return ok;
}

bool TKMRExprFieldCompare::Add(const TKMRExprNode* node) {
  if (!IsExactly<TKMRExprNodeComparison>(node)) return false;
  const auto& comparison = static_cast<const TKMRExprNodeComparison&>(*node);
  if (comparison.Quantifier != 0 || comparison.ChildCount() != 2) return false;
  const TKMRExprNode* left = comparison.Child(0);
  const TKMRExprNode* right = comparison.Child(1);
  TComparison c;
  if (IsExactly<TKMRExprNodeField>(left) && IsExactly<TKMRExprNodeConst>(right)) c.FieldFirst = true;
  else if (IsExactly<TKMRExprNodeConst>(left) && IsExactly<TKMRExprNodeField>(right)) c.FieldFirst = false;
  else return false;
  const auto& field = static_cast<const TKMRExprNodeField&>(*(c.FieldFirst ? left : right));
  const TKMRVariant& constant = (c.FieldFirst ? right : left)->Value;
  // Compare gets one record pointer for the whole list, so each field must read from the buffer
  // given to Prepare.
  if (field.RecordBuffer != buffer_ || field.IsOuter != 0 || field.FieldNo < 0 || field.Size <= 0) return false;
  if (constant.NullFlag != 0 || constant.Data == nullptr) return false;
  switch (comparison.Op) {
    case eoEqual:
    case eoNotEqual:
    case eoGreater:
    case eoLess:
    case eoGreaterOrEqual:
    case eoLessOrEqual: break;
    default: return false;
  }
  c.Op = comparison.Op;
  c.Accepted = c.FieldFirst ? AcceptedOrders(c.Op) : Mirrored(AcceptedOrders(c.Op));
  c.CaseInsensitive = comparison.CaseInsensitive != 0;
  c.FieldNo = field.FieldNo;
  c.Offset = field.Offset;
  c.Size = field.Size;
  c.Type = field.StorageType;
  // The number read here is thrown away; what counts is whether this type and size can be read as
  // a number, and whether it is a float.
  TKMRExprFastNumber probe;
  if (ReadFastNumberBytes(c.Type, buffer_ + c.Offset, c.Size, probe)) {
    // Numbers: both sides, any order.
    if (!ReadFastNumber(constant, c.Number)) return false;
    // An integer field against 2.5 is compared as doubles: 3 becomes 3.0 and orders greater.
    c.AsFloat = probe.IsFloat || c.Number.IsFloat;
    c.NumberAsFloat = c.Number.AsDouble();
  } else if (IsText(c.Type) && IsText(constant.DataType)) {
    // Texts: equality only, whole.
    if (comparison.PartialCompare != 0 || (c.Op != eoEqual && c.Op != eoNotEqual)) return false;
    const char* p = static_cast<const char*>(constant.Data);
    c.Text = true;
    // The text ends at its first zero byte or at DataSize, whichever comes first; a negative
    // DataSize gives an empty text.
    c.Constant.assign(p, strnlen(p, static_cast<size_t>(constant.DataSize < 0 ? 0 : constant.DataSize)));
    c.ConstantPrintable = IsPrintableAscii(c.Constant);
  } else {
    return false;
  }
  comparisons_.push_back(std::move(c));
  return true;
}

bool TKMRExprFieldCompare::PrepareStored(const TKMRExprFieldCompare& prepared, const TKMRFieldDefs& fields) {
  // prepared must be another object, since this list is emptied before the other one is read.
  comparisons_.clear();
  buffer_ = nullptr;
  for (const TComparison& c : prepared.comparisons_) {
    if (c.FieldNo >= fields.GetCount()) return Refuse();
    const TKMRFieldDef& f = *fields.GetItem(c.FieldNo);
    if (f.MemoryOffset != c.Offset || f.StoredSize != f.MemorySize || c.Size > f.StoredSize) return Refuse();
    comparisons_.push_back(c);
    comparisons_.back().Offset = f.StoredOffset;
  }
  return IsPrepared();
}

bool TKMRExprFieldCompare::Refuse() {
  comparisons_.clear();
  return false;
}

TKMRExprFieldCompare::TTruth TKMRExprFieldCompare::Compare(const TComparison& c, const uint8_t* record) const {
  if (IsNullBit(c.FieldNo, record)) return Undecided;
  const uint8_t* bytes = record + c.Offset;
  // The order of the field against the constant.
  TKMRCompareResult order;
  if (c.Text) {
    // The text's length and whether it is printable ASCII in one pass over its bytes.
    const char* p = reinterpret_cast<const char*>(bytes);
    size_t n = 0;
    bool printable = true;
    // Stopping at Size as well as at a zero byte keeps a text that fills its field from being read
    // past its end.
    for (; n < static_cast<size_t>(c.Size) && p[n] != 0; ++n)
      printable = printable && IsPrintableAsciiChar(p[n]);
    const std::string_view value(p, n);
    bool equal = value == c.Constant;
    if (!equal) {
      // As FastTextBytesEqual decides different bytes.
      if (!printable || !c.ConstantPrintable) return Undecided;
      if (c.CaseInsensitive && !FastTextBytesEqual(value, c.Constant, true, equal)) return Undecided;
    }
    // Texts are compared for equality only: a difference may stand as less.
    order = equal ? crEqual : crLess;
  } else {
    // The field's type and size were taken as a number's when prepared.
    int64_t i = 0;
    double d = 0;
    switch (c.Type) {
      case bftShortInt: i = FastLoad<int8_t>(bytes); break;
      case bftSmallInt: i = FastLoad<int16_t>(bytes); break;
      case bftInteger: i = FastLoad<int32_t>(bytes); break;
      case bftLargeInt: i = FastLoad<int64_t>(bytes); break;
      case bftFloat: d = FastLoad<double>(bytes); break;
      default: return Undecided;
    }
    // Two integers stay integers because doubles lose precision: 9007199254740993 and
    // 9007199254740992 would come out equal.
    if (c.AsFloat) order = FastOrder(c.Type == bftFloat ? d : static_cast<double>(i), c.NumberAsFloat);
    else order = FastOrder(i, c.Number.I);
  }
  return (c.Accepted & Bit(order)) != 0 ? True : False;
}

TKMRExprFieldCompare::TTruth TKMRExprFieldCompare::Test(const uint8_t* record) const {
  TTruth truth = True;
  for (const TComparison& c : comparisons_) {
    const TTruth t = Compare(c, record);
    // One false comparison makes the AND false whatever the others give.
    if (t == False) return False;
    // The loop goes on after Undecided, since a later False still settles the AND.
    if (t == Undecided) truth = Undecided;
  }
  return truth;
}
