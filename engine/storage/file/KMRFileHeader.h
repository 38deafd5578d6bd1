// The 380-byte preamble of a database file, as three headers and the next-object-id word, each
// kept in memory as a plain record and turned into its exact little-endian bytes and back:
//   0   TKMRDatabaseHeader (76 bytes)   signature, sizes, version, counts, state, encrypted flag
//   76  TKMRPasswordHeader (280 bytes)  cipher and the encrypted password check block with its CRC
//   356 TKMRLockHeader (20 bytes)       only its size is stored; bytes 3 and 4 are lock bytes
//   376 int32 next object id            its first byte is its lock byte
//   380 page 0, page 1, ...
#pragma once

#include <array>
#include <cstdint>

inline constexpr char kDatabaseSignature[] = "KENM0RA_DATABASE";
inline constexpr int32_t kDatabaseSignatureSize = 16;
inline constexpr int16_t kDatabaseHeaderSize = 76;
inline constexpr int16_t kPasswordHeaderSize = 280;
inline constexpr int16_t kLockHeaderSize = 20;
inline constexpr int32_t kPreambleSize = 380;
inline constexpr double kDatabaseVersion = 7.3;
inline constexpr int32_t kCheckBlockSize = 256;

// Values of the State byte.
inline constexpr uint8_t kStateCommitting = 1;
inline constexpr uint8_t kStateConsistent = 2;

struct TKMRDatabaseHeader {
  std::array<char, 16> Signature{};
  int16_t HeaderSize = 0;
  double Version = 0;
  uint16_t PageSize = 0;
  uint16_t PagesPerExtent = 0;
  int32_t TotalPageCount = 0;
  int32_t LastUsedPage = 0;
  int32_t CommitCounter = 0;
  uint8_t State = 0;
  uint8_t Encrypted = 0;
  std::array<uint8_t, 32> Reserved{};

  // The header of a new file: signature, size 76, version 7.3, no pages, last used page -1,
  // State 2; everything else zero.
  static TKMRDatabaseHeader NewFile();
  void Store(uint8_t* bytes) const;  // 76 bytes
  void Load(const uint8_t* bytes);
};

struct TKMRPasswordHeader {
  int16_t HeaderSize = 0;
  uint8_t CryptoAlgorithm = 0;
  uint8_t Reserved3 = 0;
  std::array<uint8_t, kCheckBlockSize> CheckBlock{};
  uint32_t CheckCRC = 0;
  std::array<uint8_t, 16> Reserved{};

  static TKMRPasswordHeader NewFile();
  void Store(uint8_t* bytes) const;  // 280 bytes
  void Load(const uint8_t* bytes);
};

struct TKMRLockHeader {
  int16_t HeaderSize = 0;

  static TKMRLockHeader NewFile();
  void Store(uint8_t* bytes) const;  // 20 bytes, all but the size zero
};
