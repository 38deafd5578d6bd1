/*
 * Evaluates the text operators over the values of the child nodes. Case change, trimming and
 * substring work on a copy of the first operand placed in Value by TakeFirstAsText, so the child's
 * own value stays as it was. Concatenation starts Value with the first term and appends the rest,
 * using join_ where the first term allows it. Asking a concatenation for its result size also
 * changes the tree, because terms of another type are wrapped in casts.
 */
#include "engine/values/expressions/KMRExprNodeString.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/expressions/KMRExprNodeArithmetic.h"
#include "engine/values/expressions/KMRExprNodeCast.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRStrUtils.h"
#include "platform/rtl/CaseMapping.h"
#include "platform/rtl/Checked.h"
#include "platform/rtl/TextEncoding.h"

namespace {

template <typename Char>
bool IsTrimmed(Char c) {
  // Where char is signed, codes from 128 up are negative and would pass as blanks; the cast makes
  // byte 0xE9 count as 233 instead of -23.
  return static_cast<std::make_unsigned_t<Char>>(c) <= 32;
}

// The right scan stops at begin, so a text of blanks only ends up empty. For two blanks, ab and
// one blank, begin is 2 and end is 4, which leaves ab.
template <typename String>
String Trim(const String& s, bool left, bool right) {
  size_t begin = 0, end = s.size();
  if (left)
    while (begin < end && IsTrimmed(s[begin])) ++begin;
  if (right)
    while (end > begin && IsTrimmed(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// A copy of the value, converted to STRING when it is no text.
void CopyAsText(TKMRVariant& target, const TKMRVariant& source) {
  CopyVariant(target, source);
  if (!IsStringBaseType(target.DataType)) target.ConvertTo(bftString);
}

// 1-based position of needle in haystack, 0 when absent or when the needle is empty.
template <typename String>
int32_t Position(const String& needle, const String& haystack) {
  // find reports an empty needle at index 0, which would come out as position 1.
  if (needle.empty()) return 0;
  const size_t p = haystack.find(needle);
  return p == String::npos ? 0 : static_cast<int32_t>(p + 1);
}

// A start below 1 is raised to 1 without shortening count: abcdef from -2 for 3 gives abc. From 5
// for 10 it gives ef, as substr stops at the end. The test against the size also keeps substr from
// throwing for a start past the end.
template <typename String>
String SubText(const String& s, int32_t start, int32_t count) {
  if (start < 1) start = 1;
  if (count <= 0 || static_cast<size_t>(start) > s.size()) return String();
  return s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
}

}  // namespace

TKMRExprNodeStringFunction::TKMRExprNodeStringFunction(TKMRExprOperator op) : TKMRExprNode(op, 1, 0) {}

TKMRExprNodeStringFunction::TKMRExprNodeStringFunction(TKMRExprOperator op, TKMRExprNodePtr operand)
    : TKMRExprNode(op, 1, 0) {
  AddChild(std::move(operand));
}

TKMRExprNodeStringFunction::TKMRExprNodeStringFunction(TKMRExprOperator op, TKMRExprNodePtr first,
                                                       TKMRExprNodePtr second)
    : TKMRExprNode(op, 1, 0) {
  AddChild(std::move(first));
  AddChild(std::move(second));
}

TKMRExprNodePtr TKMRExprNodeStringFunction::Clone() const {
  // The copy gets a join buffer of its own; sharing one would let one node overwrite the other's
  // result.
  auto copy = std::make_unique<TKMRExprNodeStringFunction>(Op);
  CloneInto(*copy);
  return copy;
}

bool TKMRExprNodeStringFunction::TakeFirstAsText() {
  CopyAsText(Value, Child(0)->GetValue());
  return !Value.IsNull();
}

// Counts the units of a wide text, the bytes of an 8-bit text up to its first zero byte, and
// otherwise the length of the STRING form, so the integer 1234 gives 4. DataSize bounds the scan
// when no zero byte is found.
int32_t TKMRExprNodeStringFunction::Length(const TKMRVariant& source) {
  if (source.IsNull()) return 0;
  if (IsStringBaseType(source.DataType)) {
    if (IsWideBaseType(source.DataType)) return static_cast<int32_t>(source.GetAsWideString().size());
    return static_cast<int32_t>(strnlen(static_cast<const char*>(source.Data), static_cast<size_t>(source.DataSize)));
  }
  TKMRVariant text;
  CopyAsText(text, source);
  return static_cast<int32_t>(text.GetAsString().size());
}

TKMRVariant& TKMRExprNodeStringFunction::GetValue() {
  switch (Op) {
    case eoConcat: {
      const TKMRVariant& first = Child(0)->GetValue();
      size_t i = 1;
      // A NULL first term makes the whole concatenation NULL; the others are not evaluated. A
      // NULL further term adds nothing (engine addition).
      if (first.IsNull()) {
        CopyAsText(Value, first);
        break;
      }
      if (TKMRExprTextJoin::Takes(first)) {
        // Join moves i past the terms it has taken. A non-null result is the term at i, already
        // evaluated but not joined; adding it from the pointer saves evaluating that child twice.
        if (const TKMRVariant* stop = join_.Join(Value, first, *this, i, ChildCount())) {
          Value.Add(*stop);
          ++i;
        }
      } else {
        CopyAsText(Value, first);
      }
      // Adds what is left, which is every term after the first when Join was not used.
      for (; i < ChildCount(); ++i) Value.Add(Child(i)->GetValue());
      break;
    }
    case eoUpper:
    case eoLower:
      // A NULL operand is already in Value as the NULL result, so there is nothing more to do.
      if (TakeFirstAsText()) {
        const bool upper = Op == eoUpper;
        if (Value.IsWide())
          Value.SetAsWideString(upper ? WideUpperCase(Value.GetAsWideString()) : WideLowerCase(Value.GetAsWideString()));
        else
          Value.SetAsString(upper ? rtl::AnsiUpperCase(Value.GetAsString()) : rtl::AnsiLowerCase(Value.GetAsString()));
      }
      break;
    case eoTrim:
    case eoLTrim:
    case eoRTrim:
      if (TakeFirstAsText()) {
        const bool left = Op != eoRTrim, right = Op != eoLTrim;
        if (Value.IsWide())
          Value.SetAsWideString(Trim(Value.GetAsWideString(), left, right));
        else
          Value.SetAsString(Trim(Value.GetAsString(), left, right));
      }
      break;
    case eoLength: {
      const int32_t length = Length(Child(0)->GetValue());
      Value.Clear(bftInteger);
      Value.SetAsInteger(length);
      break;
    }
    case eoPosition: {
      TKMRVariant needle, haystack;
      CopyAsText(needle, Child(0)->GetValue());
      CopyAsText(haystack, Child(1)->GetValue());
      int32_t position;
      // The haystack decides the width and the needle is read in the same one, so the search
      // compares characters of one type.
      if (haystack.IsWide())
        position = Position(needle.GetAsWideString(), haystack.GetAsWideString());
      else
        position = Position(needle.GetAsString(), haystack.GetAsString());
      Value.Clear(bftInteger);
      Value.SetAsInteger(position);
      break;
    }
    case eoSubstring: {
      const int32_t start = Child(1)->GetValue().GetAsInteger();
      // Without a count the whole length is asked for and SubText cuts the excess: abcdef from 3
      // requests 6 characters and gives cdef.
      const int32_t count = ChildCount() > 2 ? Child(2)->GetValue().GetAsInteger() : Length(Child(0)->GetValue());
      if (TakeFirstAsText()) {
        if (Value.IsWide())
          Value.SetAsWideString(SubText(Value.GetAsWideString(), start, count));
        else
          Value.SetAsString(SubText(Value.GetAsString(), start, count));
      }
      break;
    }
    default: RaiseKMR(30131, "Unknown operator: '%s'", {OperatorToString(Op)});
  }
  return Value;
}

TKMRAdvancedFieldType TKMRExprNodeStringFunction::GetResultType() {
  switch (Op) {
    case eoUpper:
    case eoLower:
    case eoTrim:
    case eoLTrim:
    case eoRTrim:
    case eoSubstring: {
      const TKMRAdvancedFieldType t = Child(0)->GetResultType();
      if (IsStringAdvancedType(t)) return t;
      // A memo operand gives an ordinary string of the same width, since the function produces a
      // new text.
      if (t == aftMemo || t == aftFormattedMemo) return aftString;
      if (t == aftWideMemo) return aftWideString;
      return t;
    }
    case eoLength:
    case eoPosition: return aftInteger;
    default: return TKMRExprNode::GetResultType();
  }
}

int32_t TKMRExprNodeStringFunction::GetResultSize() {
  switch (Op) {
    case eoConcat: {
      const TKMRAdvancedFieldType type = GetResultType();
      for (auto& child : Children) {
        // A term that is already a CAST is left alone, so a repeated call does not wrap it again.
        if (!child || typeid(*child) == typeid(TKMRExprNodeCast)) continue;
        if (child->GetResultType() == type) continue;
        auto cast = std::make_unique<TKMRExprNodeCast>(std::move(child), nullptr, type);
        child = std::move(cast);
      }
      int32_t size = 0;
      for (auto& child : Children)
        if (child) size = rtl::CheckedAdd(size, child->GetResultSize());
      return size;
    }
    case eoUpper:
    case eoLower:
    case eoTrim:
    case eoLTrim:
    case eoRTrim: return Child(0)->GetResultSize();
    case eoSubstring: {
      const int32_t size = Child(0)->GetResultSize();
      // Size 0 for a text means the operand could not tell its length, as a NULL constant does.
      // The count operand is then evaluated at once and used, so a count of 10 gives 10; without
      // one, 4096 is assumed.
      if (size != 0 || !IsStringResultType(GetResultType())) return size;
      return ChildCount() > 2 ? Child(2)->GetValue().GetAsInteger() : 4096;
    }
    default: return 0;
  }
}
