// The two parallel lines of four rounds shared by RIPEMD-128 and RIPEMD-256: the message word
// order, the rotation amounts, the round functions and the round constants of the designers'
// definition. Internal to the two hash units.
#pragma once

#include <bit>
#include <cstdint>

namespace ripemd {

inline constexpr uint8_t kLeftOrder[64] = {
    0, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  //
    7, 4,  13, 1,  10, 6,  15, 3,  12, 0,  9,  5,  2,  14, 11, 8,   //
    3, 10, 14, 4,  9,  15, 8,  1,  2,  7,  0,  6,  13, 11, 5,  12,  //
    1, 9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15, 14, 5,  6,  2};
inline constexpr uint8_t kRightOrder[64] = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,  //
    6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,   //
    15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,  //
    8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14};
inline constexpr uint8_t kLeftShift[64] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,   //
    7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,  //
    11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,   //
    11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12};
inline constexpr uint8_t kRightShift[64] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,   //
    9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,  //
    9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,   //
    15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8};
inline constexpr uint32_t kLeftConst[4] = {0x00000000u, 0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu};
inline constexpr uint32_t kRightConst[4] = {0x50A28BE6u, 0x5C4DD124u, 0x6D703EF3u, 0x00000000u};


// Round function number f (0 to 3): f1 = x^y^z, f2 = choose, f3 = (x|~y)^z, f4 = choose by z.
template <int F>
inline uint32_t Fn(uint32_t x, uint32_t y, uint32_t z) {
  if constexpr (F == 0) return x ^ y ^ z;
  if constexpr (F == 1) return (x & y) | (~x & z);
  if constexpr (F == 2) return (x | ~y) ^ z;
  return (x & z) | (y & ~z);
}

// Working words of one line.
struct Line {
  uint32_t a, b, c, d;
};

// Runs round R (0 to 3) of both lines over the message words x. The left line uses round
// function R, the right line round function 3 - R, as both 128-bit-wide variants prescribe.
template <int R>
inline void Round(Line& l, Line& r, const uint32_t* x) {
#pragma GCC unroll 16
  for (int i = 16 * R; i < 16 * R + 16; ++i) {
    uint32_t t = std::rotl(l.a + Fn<R>(l.b, l.c, l.d) + x[kLeftOrder[i]] + kLeftConst[R], kLeftShift[i]);
    l.a = l.d, l.d = l.c, l.c = l.b, l.b = t;
    t = std::rotl(r.a + Fn<3 - R>(r.b, r.c, r.d) + x[kRightOrder[i]] + kRightConst[R], kRightShift[i]);
    r.a = r.d, r.d = r.c, r.c = r.b, r.b = t;
  }
}

}  // namespace ripemd
