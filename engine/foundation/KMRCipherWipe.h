// Wiping of key material. The ciphers and hashes fill their key schedules, chaining registers
// and digests through these helpers so that the stores are never dropped by the optimiser, even
// when the memory is freed right after.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills count bytes at p with value; the stores are kept whatever follows.
void CipherSecureFill(void* p, uint8_t value, size_t count) noexcept;

// Fills count bytes at p with zero bytes; the stores are kept whatever follows.
inline void CipherSecureZero(void* p, size_t count) noexcept { CipherSecureFill(p, 0, count); }
