/*
 * Evaluates arithmetic operators and numeric functions: GetValue reads the operands from the
 * children, computes, and leaves the result in the node's own Value. Addition, multiplication and
 * division go through Combine, which folds the operands from left to right with Step, trying a
 * fast path before the variant's arithmetic. Most of the other functions work on doubles, and
 * CheckNumber and ToInteger turn results that cannot be represented into exceptions.
 */
#include "engine/values/expressions/KMRExprNodeArithmetic.h"

#include <cmath>
#include <limits>
#include <random>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/variant/KMRDecimalRounding.h"
#include "engine/values/expressions/KMRExprFastPath.h"
#include "platform/rtl/Checked.h"
#include "platform/rtl/OleVariant.h"

namespace {

// Reserved-word ids of the rounding-mode words HALFEVEN .. RNDUP, in mode order 1 to 9.
constexpr int32_t kFirstRoundingWord = 283;
constexpr int32_t kLastRoundingWord = 291;

double CheckNumber(double x) {
  // Catches functions called outside their domain, such as the arc cosine of 2 or the square root
  // of -1, which yield NaN. Infinities pass.
  if (std::isnan(x)) throw rtl::Exception("Invalid floating point operation");
  return x;
}

int32_t ToInteger(double x) {
  // The range test is written as a negation so that NaN, for which both comparisons are false, is
  // refused too. It must come before the cast, which is undefined for values outside the range.
  if (!(x >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
        x <= static_cast<double>(std::numeric_limits<int32_t>::max())))
    rtl::RaiseIntOverflow();
  return static_cast<int32_t>(x);
}

std::mt19937& RandomGenerator() {
  // One generator per thread, seeded on its first use, so no lock is needed.
  thread_local std::mt19937 generator{std::random_device{}()};
  return generator;
}

}  // namespace

void CopyVariant(TKMRVariant& target, const TKMRVariant& source) {
  if (&target == &source) return;
  if (source.IsNull()) {
    // A NULL still hands over its type, so the target becomes a NULL of the source's type.
    target.Clear(source.DataType);
    return;
  }
  target.SetData(source.Data, source.DataSize, true, source.DataType);
}

uint8_t RoundingModeOfWord(int32_t reservedWordId) {
  if (reservedWordId < kFirstRoundingWord || reservedWordId > kLastRoundingWord) return 0;
  // Word 283 gives mode 1 and word 291 gives mode 9, which leaves 0 free to mean that the word
  // names no rounding mode.
  return static_cast<uint8_t>(reservedWordId - kFirstRoundingWord + 1);
}

TKMRExprNodeArithmetic::TKMRExprNodeArithmetic(TKMRExprOperator op) : TKMRExprNode(op, 1, 0) {}

TKMRExprNodeArithmetic::TKMRExprNodeArithmetic(TKMRExprOperator op, TKMRExprNodePtr operand)
    : TKMRExprNode(op, 1, 0) {
  AddChild(std::move(operand));
}

TKMRExprNodeArithmetic::TKMRExprNodeArithmetic(TKMRExprOperator op, TKMRExprNodePtr first, TKMRExprNodePtr second)
    : TKMRExprNode(op, 1, 0) {
  AddChild(std::move(first));
  AddChild(std::move(second));
}

TKMRExprNodePtr TKMRExprNodeArithmetic::Clone() const {
  auto copy = std::make_unique<TKMRExprNodeArithmetic>(Op);
  CloneInto(*copy);
  return copy;
}

void TKMRExprNodeArithmetic::Round() {
  const size_t n = ChildCount();
  if (n < 1 || n > 3) return;
  const double x = Child(0)->GetValue().GetAsFloat();
  if (n == 1) {
    // With a single operand a tie goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    const long double r = RoundToDecimals(0, TKMRDecimalRoundingMode::HalfEven, x);
    const double nearest = std::nearbyint(static_cast<double>(r));
    // The upper bound is exclusive because 2^63 is exactly representable as a double but does not
    // fit in int64. NaN fails the test as well.
    if (!(nearest >= -9223372036854775808.0 && nearest < 9223372036854775808.0)) rtl::RaiseIntOverflow();
    Value.SetAsInteger(static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(nearest))));
    return;
  }
  const int32_t digits = Child(1)->GetValue().GetAsInteger();
  TKMRDecimalRoundingMode mode = TKMRDecimalRoundingMode::HalfEven;
  if (n == 3) {
    // The third operand evaluates to the reserved-word id of a rounding mode, not to the mode
    // number itself.
    const uint8_t m = RoundingModeOfWord(Child(2)->GetValue().GetAsInteger());
    if (m == 0) RaiseKMR(30121, "Unknown operator: '%s'", {OperatorToString(Op)});
    mode = static_cast<TKMRDecimalRoundingMode>(m);
  }
  Value.SetAsFloat(static_cast<double>(RoundToDecimals(digits, mode, x)));
}

void TKMRExprNodeArithmetic::Step(const TKMRVariant*& current, const TKMRVariant& next) {
  // The left operand, current, is either the first child's value or the running result in Value,
  // and it is Value after every step. For 1 + 2 + 3 it goes from the child's 1 to Value 3 and then
  // Value 6.
  if (FastArithmetic(Value, *current, next, Op)) {
    current = &Value;
    return;
  }
  // Needed on the first step only: the variant operations work in place on Value, which still
  // holds the previous row's result.
  if (current != &Value) CopyVariant(Value, *current);
  current = &Value;
  switch (Op) {
    case eoAdd: Value.Add(next); break;
    case eoMultiply: Value.Multiply(next); break;
    default: Value.Divide(next); break;
  }
}

void TKMRExprNodeArithmetic::Combine() {
  // Each child is evaluated once, in order; a step the fast paths do not take is the engine
  // value's own arithmetic.
  const TKMRVariant* current = &Child(0)->GetValue();
  // Division takes exactly two operands, while addition and multiplication fold as many as there
  // are.
  const size_t last = Op == eoDivide ? 2 : ChildCount();
  size_t i = 1;
  if (Op == eoAdd && TKMRExprTextJoin::Takes(*current) && i < last) {
    const TKMRVariant* stop = join_.Join(Value, *current, *this, i, last);
    current = &Value;
    // A returned value belongs to the child that ended the text join and has already been
    // evaluated. It is added here and skipped in the loop, so that the child is not evaluated a
    // second time.
    if (stop != nullptr) {
      Step(current, *stop);
      ++i;
    }
  }
  for (; i < last; ++i) Step(current, Child(i)->GetValue());
  // With a single operand no step has run and current still points into the child, so the value is
  // copied to make the result the node's own.
  if (current != &Value) CopyVariant(Value, *current);
}

TKMRVariant& TKMRExprNodeArithmetic::GetValue() {
  switch (Op) {
    case eoAdd:
    case eoMultiply:
    case eoDivide: Combine(); break;
    case eoNegate: {
      const TKMRVariant& v = Child(0)->GetValue();
      if (FastNegate(Value, v)) break;
      CopyVariant(Value, v);
      Value.Negate();
      break;
    }
    case eoAbs: {
      // The operand is taken out as a separate variant before Value is cleared. A NULL operand
      // leaves Value as a NULL without a type, and -5 is negated to 5.
      const rtl::OleVariant v = Child(0)->GetValue().GetAsVariant();
      Value.Clear(bftUnknown);
      if (v.IsNull()) break;
      if (v.AsDouble() < 0) {
        TKMRVariant negated;
        negated.SetAsVariant(v);
        negated.Negate();
        Value.SetAsVariant(negated.GetAsVariant());
      } else {
        Value.SetAsVariant(v);
      }
      break;
    }
    case eoAcos: Value.SetAsFloat(CheckNumber(std::acos(Child(0)->GetValue().GetAsFloat()))); break;
    case eoAsin: Value.SetAsFloat(CheckNumber(std::asin(Child(0)->GetValue().GetAsFloat()))); break;
    case eoAtan: Value.SetAsFloat(CheckNumber(std::atan2(Child(0)->GetValue().GetAsFloat(), 1.0))); break;
    case eoCos: Value.SetAsFloat(CheckNumber(std::cos(Child(0)->GetValue().GetAsFloat()))); break;
    case eoExp: Value.SetAsFloat(CheckNumber(std::exp(Child(0)->GetValue().GetAsFloat()))); break;
    case eoLog: {
      const double x = Child(0)->GetValue().GetAsFloat();
      // Zero has to be refused here: its logarithm is minus infinity, which a NaN check would let
      // through.
      if (x <= 0) throw rtl::Exception("Invalid floating point operation");
      Value.SetAsFloat(std::log(x));
      break;
    }
    case eoSin: Value.SetAsFloat(CheckNumber(std::sin(Child(0)->GetValue().GetAsFloat()))); break;
    case eoSqrt: Value.SetAsFloat(CheckNumber(std::sqrt(Child(0)->GetValue().GetAsFloat()))); break;
    case eoCeil: Value.SetAsInteger(ToInteger(std::ceil(Child(0)->GetValue().GetAsFloat()))); break;
    case eoFloor: Value.SetAsInteger(ToInteger(std::floor(Child(0)->GetValue().GetAsFloat()))); break;
    case eoPower: {
      const double base = Child(0)->GetValue().GetAsFloat();
      const double exponent = Child(1)->GetValue().GetAsFloat();
      Value.SetAsFloat(CheckNumber(std::pow(base, exponent)));
      break;
    }
    case eoRand: {
      const int32_t n = Child(0)->GetValue().GetAsInteger();
      int32_t r = 0;
      // The result lies between 0 and n - 1, so n = 6 gives 0 to 5. For n of 1 or less the answer
      // is 0, which also keeps the distribution's bounds in order.
      if (n > 1) r = std::uniform_int_distribution<int32_t>(0, n - 1)(RandomGenerator());
      Value.SetAsInteger(r);
      break;
    }
    case eoRound: Round(); break;
    case eoSign: {
      const double x = Child(0)->GetValue().GetAsFloat();
      Value.SetAsInteger(x < 0 ? -1 : (x > 0 ? 1 : 0));
      break;
    }
    case eoSqr: {
      // The operand is evaluated once. Value is multiplied by the child's own value, which stays
      // unchanged while Value is overwritten: 3 gives 9.
      const TKMRVariant& v = Child(0)->GetValue();
      CopyVariant(Value, v);
      Value.Multiply(v);
      break;
    }
    default: RaiseKMR(30121, "Unknown operator: '%s'", {OperatorToString(Op)});
  }
  return Value;
}

TKMRAdvancedFieldType TKMRExprNodeArithmetic::GetResultType() {
  switch (Op) {
    case eoAbs:
    case eoSqr: return Child(0)->GetResultType();
    case eoCeil:
    case eoFloor:
    case eoRand:
    case eoSign: return aftInteger;
    // Mirrors Round, which stores an integer for one operand and a float when a digit count is
    // given.
    case eoRound: return ChildCount() == 1 ? aftInteger : aftFloat;
    case eoAcos:
    case eoAsin:
    case eoAtan:
    case eoCos:
    case eoExp:
    case eoLog:
    case eoPower:
    case eoSin:
    case eoSqrt: return aftFloat;
    // Addition, multiplication, division and negation take the combined type of their operands.
    default: return TKMRExprNode::GetResultType();
  }
}
