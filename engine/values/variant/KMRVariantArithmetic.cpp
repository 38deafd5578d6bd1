// Negation, addition, multiplication and division of engine values (self := self op other).
// Both operands are brought to the result type of the arithmetic matrix first: self through
// ConvertTo, the other through the typed getter of that type. Integer sums, products and quotients
// are computed in unsigned (wrapping) arithmetic or with checked division, so that no operand
// reaches undefined behaviour or a hardware trap.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariant.h"
#include "engine/values/variant/KMRVariantResultType.h"
#include "platform/rtl/Checked.h"

namespace {

enum class Op { Add, Multiply, Divide };

// The raw integer of an integer value, sign- or zero-extended.
int64_t IntegerOf(const TKMRVariant& v, TKMRBaseFieldType type) {
  switch (type) {
    case bftShortInt: return v.GetAsShortInt();
    case bftSmallInt: return v.GetAsSmallInt();
    case bftInteger: return v.GetAsInteger();
    case bftLargeInt: return v.GetAsLargeInt();
    case bftByte: return v.GetAsByte();
    case bftWord: return v.GetAsWord();
    default: return v.GetAsCardinal();
  }
}

// Stores the low bits of r in self's integer type.
void SetIntegerBits(TKMRVariant& self, uint64_t r) {
  switch (self.DataType) {
    case bftShortInt: self.SetAsShortInt(static_cast<int8_t>(static_cast<uint8_t>(r))); break;
    case bftSmallInt: self.SetAsSmallInt(static_cast<int16_t>(static_cast<uint16_t>(r))); break;
    case bftInteger: self.SetAsInteger(static_cast<int32_t>(static_cast<uint32_t>(r))); break;
    case bftLargeInt: self.SetAsLargeInt(static_cast<int64_t>(r)); break;
    case bftByte: self.SetAsByte(static_cast<uint8_t>(r)); break;
    case bftWord: self.SetAsWord(static_cast<uint16_t>(r)); break;
    default: self.SetAsCardinal(static_cast<uint32_t>(r)); break;
  }
}

uint64_t Wrap(int64_t a, int64_t b, Op op) {
  const auto ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
  return op == Op::Add ? ua + ub : ua * ub;
}

int32_t Wrap32(int64_t a, int64_t b, Op op) {
  return static_cast<int32_t>(static_cast<uint32_t>(Wrap(a, b, op)));
}

// Quotient truncated toward zero; division by zero and the smallest value divided by -1 raise the
// run-time's errors, which Divide turns into 30128.
uint64_t IntegerQuotient(int64_t a, int64_t b, TKMRBaseFieldType type) {
  switch (type) {
    case bftShortInt:
    case bftSmallInt:
      // Computed as 32-bit numbers and stored back: -128 / -1 gives -128 again.
      return static_cast<uint64_t>(static_cast<int64_t>(rtl::CheckedDiv<int32_t>(static_cast<int32_t>(a),
                                                                               static_cast<int32_t>(b))));
    case bftInteger:
      return static_cast<uint64_t>(
          static_cast<int64_t>(rtl::CheckedDiv<int32_t>(static_cast<int32_t>(a), static_cast<int32_t>(b))));
    case bftLargeInt: return static_cast<uint64_t>(rtl::CheckedDiv<int64_t>(a, b));
    default:  // BYTE, WORD, CARDINAL: unsigned
      return rtl::CheckedDiv<uint32_t>(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
  }
}

[[noreturn]] void RaiseDivisionError(const std::string& reason) {
  RaiseKMR(30128, "Division error: %s", {reason});
}

// A floating quotient with the floating-point unit's faults reported as division errors.
template <typename F>
F FloatQuotient(F a, F b) {
  if (b == 0) {
    if (a == 0 || std::isnan(a)) RaiseDivisionError("Invalid floating point operation");
    RaiseDivisionError("Floating point division by zero");
  }
  F r = a / b;
  if (std::isinf(r) && std::isfinite(a) && std::isfinite(b)) RaiseDivisionError("Floating point overflow");
  if (std::isnan(r) && !std::isnan(a) && !std::isnan(b)) RaiseDivisionError("Invalid floating point operation");
  return r;
}

template <typename F>
F FloatOp(F a, F b, Op op) {
  switch (op) {
    case Op::Add: return a + b;
    case Op::Multiply: return a * b;
    default: return FloatQuotient(a, b);
  }
}

int32_t Int32Op(int32_t a, int32_t b, Op op) {
  if (op == Op::Divide) return rtl::CheckedDiv<int32_t>(a, b);
  return Wrap32(a, b, op);
}

// DATETIME: days with days and milliseconds with milliseconds, then whole days of the
// milliseconds carried into the day number.
TKMRStoredDateTime DateTimeOp(TKMRStoredDateTime a, TKMRStoredDateTime b, Op op) {
  int64_t day, ms;
  if (op == Op::Divide) {
    day = rtl::CheckedDiv<int32_t>(a.Date, b.Date);
    ms = rtl::CheckedDiv<int32_t>(a.Time, b.Time);
  } else {
    day = Wrap32(a.Date, b.Date, op);
    ms = op == Op::Add ? int64_t{a.Time} + b.Time : int64_t{a.Time} * b.Time;
  }
  if (ms >= MSecsPerDay) {
    day = static_cast<int64_t>(static_cast<uint64_t>(day) + static_cast<uint64_t>(ms / MSecsPerDay));
    ms %= MSecsPerDay;
  }
  return {static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(day))),
          static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)))};
}

// The computation step after both operands have the result type.
void Compute(TKMRVariant& self, const TKMRVariant& other, Op op) {
  const TKMRBaseFieldType t = self.DataType;
  switch (t) {
    case bftShortInt:
    case bftSmallInt:
    case bftInteger:
    case bftLargeInt:
    case bftByte:
    case bftWord:
    case bftCardinal: {
      int64_t a = IntegerOf(self, t), b = IntegerOf(other, t);
      SetIntegerBits(self, op == Op::Divide ? IntegerQuotient(a, b, t) : Wrap(a, b, op));
      return;
    }
    case bftSingle: self.SetAsSingle(FloatOp(self.GetAsSingle(), other.GetAsSingle(), op)); return;
    case bftFloat: self.SetAsFloat(FloatOp(self.GetAsFloat(), other.GetAsFloat(), op)); return;
    case bftExtended: self.SetAsExtended(FloatOp(self.GetAsExtended(), other.GetAsExtended(), op)); return;
    case bftCurrency: self.SetAsCurrency(FloatOp(self.GetAsCurrency(), other.GetAsCurrency(), op)); return;
    case bftDate: self.SetAsDateDay(Int32Op(self.GetAsDateDay(), other.GetAsDateDay(), op)); return;
    case bftTime: self.SetAsTimeMs(Int32Op(self.GetAsTimeMs(), other.GetAsTimeMs(), op)); return;
    case bftDateTime:
      self.SetAsStoredDateTime(DateTimeOp(self.GetAsStoredDateTime(), other.GetAsStoredDateTime(), op));
      return;
    case bftLogical:
      // The logical or, for the product and the quotient as well.
      self.SetAsLogical(self.GetAsLogical() || other.GetAsLogical());
      return;
    case bftChar:
    case bftString:
      if (op == Op::Add) {
        std::string s = self.GetAsString() + other.GetAsString();
        self.SetDataOfType(&s, t);
        return;
      }
      break;
    case bftWideChar:
    case bftWideString:
      if (op == Op::Add) {
        std::u16string s = self.GetAsWideString() + other.GetAsWideString();
        self.SetDataOfType(&s, t);
        return;
      }
      break;
    default: break;
  }
  const int32_t code = op == Op::Add ? 30124 : (op == Op::Multiply ? 30126 : 30127);
  const char* sign = op == Op::Add ? "+" : (op == Op::Multiply ? "*" : "/");
  RaiseKMR(code, "Not numeric argument in numeric operator '%s'", {sign});
}

}  // namespace

void TKMRVariant::Negate() {
  if (IsNull()) return;
  switch (DataType) {
    case bftInteger: {
      int32_t v = GetAsInteger();
      if (v == std::numeric_limits<int32_t>::min()) rtl::RaiseIntOverflow();
      SetAsInteger(-v);
      return;
    }
    case bftLargeInt: {
      int64_t v = GetAsLargeInt();
      if (v == std::numeric_limits<int64_t>::min()) rtl::RaiseIntOverflow();
      SetAsLargeInt(-v);
      return;
    }
    // Negated as wider numbers and stored back: the smallest value stays itself, BYTE and WORD
    // wrap (BYTE 5 becomes 251).
    case bftShortInt: SetAsShortInt(static_cast<int8_t>(static_cast<uint8_t>(-int32_t{GetAsShortInt()}))); return;
    case bftSmallInt: SetAsSmallInt(static_cast<int16_t>(static_cast<uint16_t>(-int32_t{GetAsSmallInt()}))); return;
    case bftByte: SetAsByte(static_cast<uint8_t>(-int32_t{GetAsByte()})); return;
    case bftWord: SetAsWord(static_cast<uint16_t>(-int32_t{GetAsWord()})); return;
    case bftCardinal:
      if (GetAsCardinal() != 0) rtl::RaiseIntOverflow();
      return;
    case bftSingle: SetAsSingle(-GetAsSingle()); return;
    case bftFloat: SetAsFloat(-GetAsFloat()); return;
    case bftExtended: SetAsExtended(-GetAsExtended()); return;
    case bftCurrency: SetAsCurrency(-GetAsCurrency()); return;
    case bftDate:
      SetAsDateDay(static_cast<int32_t>(0u - static_cast<uint32_t>(GetAsDateDay())));
      return;
    case bftLogical: SetAsLogical(!GetAsLogical()); return;
    default:
      RaiseKMR(30123, "Cannot invert value with not numeric type '%s'", {BaseTypeName(DataType)});
  }
}

void TKMRVariant::Add(const TKMRVariant& other) {
  if (other.IsNull()) {
    if (!IsString()) SetNull();
    return;
  }
  if (IsNull()) {
    if (IsString()) Assign(other, true);
    return;
  }
  ConvertTo(GetResultBaseType(DataType, other.DataType, rtmArithmetic));
  Compute(*this, other, Op::Add);
}

void TKMRVariant::Multiply(const TKMRVariant& other) {
  if (other.IsNull()) {
    SetNull();
    return;
  }
  if (IsNull()) return;
  ConvertTo(GetResultBaseType(DataType, other.DataType, rtmArithmetic));
  Compute(*this, other, Op::Multiply);
}

void TKMRVariant::Divide(const TKMRVariant& other) {
  if (other.IsNull()) {
    SetNull();
    return;
  }
  if (IsNull()) return;
  ConvertTo(GetResultBaseType(DataType, other.DataType, rtmArithmetic));
  try {
    Compute(*this, other, Op::Divide);
  } catch (const EKMRException&) {
    throw;
  } catch (const rtl::Exception& e) {
    RaiseDivisionError(e.Message());
  }
}
