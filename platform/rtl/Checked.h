// Checked integer arithmetic: where the engine's arithmetic traps, a signed overflow, an
// unsigned wrap below zero or a conversion out of range raises EIntOverflow ("Integer overflow")
// instead of wrapping. Code that computes modulo 2^N (ciphers, hashes, PPMd) uses plain
// unsigned arithmetic instead.
#pragma once

#include <concepts>
#include <limits>
#include <type_traits>
#include <utility>

#include "platform/rtl/Exception.h"

namespace rtl {

[[noreturn]] void RaiseIntOverflow();

template <std::integral T>
inline T CheckedAdd(T a, T b) {
  T r;
  if (__builtin_add_overflow(a, b, &r)) RaiseIntOverflow();
  return r;
}

template <std::integral T>
inline T CheckedSub(T a, T b) {
  T r;
  if (__builtin_sub_overflow(a, b, &r)) RaiseIntOverflow();
  return r;
}

template <std::integral T>
inline T CheckedMul(T a, T b) {
  T r;
  if (__builtin_mul_overflow(a, b, &r)) RaiseIntOverflow();
  return r;
}

// Integer division with the traps of the hardware made into exceptions: division by zero
// raises EDivByZero, the smallest value divided by -1 raises EIntOverflow.
template <std::integral T>
inline T CheckedDiv(T a, T b) {
  if (b == 0) throw EDivByZero();
  if constexpr (std::is_signed_v<T>) {
    if (a == std::numeric_limits<T>::min() && b == -1) RaiseIntOverflow();
  }
  return a / b;
}

template <std::integral T>
inline T CheckedMod(T a, T b) {
  if (b == 0) throw EDivByZero();
  if constexpr (std::is_signed_v<T>) {
    if (b == -1) return 0;
  }
  return a % b;
}

// Converts between integer types, raising when the value does not fit the target.
template <std::integral To, std::integral From>
inline To CheckedCast(From v) {
  if (!std::in_range<To>(v)) RaiseIntOverflow();
  return static_cast<To>(v);
}

}  // namespace rtl
