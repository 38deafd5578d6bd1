// Repeatable test data for the codec and stream tests: random bytes and word-built text, both
// determined by their seed, so a known output pinned by a test stays the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

inline Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Text-like bytes: words drawn from the list in a seeded order, cut at n bytes.
inline Bytes WordText(size_t n, uint32_t seed, std::initializer_list<const char*> words) {
  const std::vector<const char*> list(words);
  std::mt19937 rng(seed);
  Bytes v;
  v.reserve(n);
  while (v.size() < n) {
    for (const char* p = list[rng() % list.size()]; *p != 0 && v.size() < n; ++p) v.push_back(static_cast<uint8_t>(*p));
  }
  return v;
}

}  // namespace testsupport
