#include "engine/foundation/KMRCRC32.h"

#include <zlib.h>

#include <cstddef>

namespace {

// zlib's crc32 is the same reflected CRC with the value inverted on the way in and out; the
// identity in the header undoes the inversions. It takes short buffers and the tails.
uint32_t TableCRC32(uint32_t startValue, const uint8_t* buffer, size_t length) {
  if (length == 0) return startValue;  // zlib answers a null buffer with its initial value
  const uLong crc = crc32_z(static_cast<uLong>(~startValue), buffer, length);
  return ~static_cast<uint32_t>(crc);
}

}  // namespace

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define KMR_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

namespace {

bool CarryLessAvailable() {
  static const bool available = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return available;
}

// Folding by carry-less multiplication: four 16-byte lanes are folded forward over the buffer,
// then into one, then reduced to 32 bits (Barrett). The constants are powers of x modulo the
// polynomial, bit-reflected: x^(4*128+32), x^(4*128-32) for the 64-byte fold; x^(128+32),
// x^(128-32) for the 16-byte fold; x^64 for the last; the polynomial with its x^32 term and
// floor(x^64 / P) for the reduction.
constexpr uint64_t kFold64Low = 0x154442bd4, kFold64High = 0x1c6e41596;
constexpr uint64_t kFold16Low = 0x1751997d0, kFold16High = 0x0ccaa009e;
constexpr uint64_t kFold32 = 0x163cd6124;
constexpr uint64_t kPolynomial = 0x1db710641, kBarrett = 0x1f7011641;

KMR_CLMUL_TARGET inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// x * K folded 128 bits forward: low half by K's low, high half by K's high.
KMR_CLMUL_TARGET inline __m128i Fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// The CRC of length bytes (a multiple of 16, at least 64).
KMR_CLMUL_TARGET uint32_t CarryLessCRC32(uint32_t crc, const uint8_t* p, size_t length) {
  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
  p += 64;
  length -= 64;
  const __m128i k64 = _mm_set_epi64x(static_cast<long long>(kFold64High), static_cast<long long>(kFold64Low));
  for (; length >= 64; length -= 64, p += 64) {
    x1 = _mm_xor_si128(Fold(x1, k64), Load(p));
    x2 = _mm_xor_si128(Fold(x2, k64), Load(p + 16));
    x3 = _mm_xor_si128(Fold(x3, k64), Load(p + 32));
    x4 = _mm_xor_si128(Fold(x4, k64), Load(p + 48));
  }
  const __m128i k16 = _mm_set_epi64x(static_cast<long long>(kFold16High), static_cast<long long>(kFold16Low));
  x1 = _mm_xor_si128(Fold(x1, k16), x2);
  x1 = _mm_xor_si128(Fold(x1, k16), x3);
  x1 = _mm_xor_si128(Fold(x1, k16), x4);
  for (; length >= 16; length -= 16, p += 16) x1 = _mm_xor_si128(Fold(x1, k16), Load(p));
  // 128 bits to 64, with 32 zero bits appended.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(k16, x1, 0x01));
  // 64 bits to 32.
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  const __m128i k32 = _mm_set_epi64x(0, static_cast<long long>(kFold32));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k32, 0x00));
  // Barrett reduction of the bit-reflected 64-bit value to the 32-bit remainder.
  const __m128i poly = _mm_set_epi64x(static_cast<long long>(kBarrett), static_cast<long long>(kPolynomial));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(t, x1), 1));
}

}  // namespace

uint32_t CalcCRC32(uint32_t startValue, const void* buffer, uint32_t length) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  if (length < 64 || !CarryLessAvailable()) return TableCRC32(startValue, p, length);
  const size_t whole = length & ~size_t(15);
  const uint32_t crc = CarryLessCRC32(startValue, p, whole);
  return TableCRC32(crc, p + whole, length - whole);
}

#else  // no carry-less multiplication on this processor family

uint32_t CalcCRC32(uint32_t startValue, const void* buffer, uint32_t length) {
  return TableCRC32(startValue, static_cast<const uint8_t*>(buffer), length);
}

#endif
