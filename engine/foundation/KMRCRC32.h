// CalcCRC32: the engine's checksum of compressed blocks, page data and the password-check block.
// It is the reflected CRC-32 of polynomial 0xEDB88320 (the table of IEEE 802.3 and zlib), started
// at the value given and NOT inverted at either end: with start 0 the three bytes "abc" give
// 0xCA6598D0 (the common CRC-32 gives 0x352441C2). In terms of zlib's crc32:
//   CalcCRC32(s, buf, n) == ~crc32(~s, buf, n).
// Chaining holds: CalcCRC32(CalcCRC32(s, a, n), b, m) is the checksum of a followed by b.
#pragma once

#include <cstdint>

uint32_t CalcCRC32(uint32_t startValue, const void* buffer, uint32_t length);
