/*
 * Expands a key into two sets of round keys in the work area and runs the block rounds over them.
 * SetupKey has to come first: it sets rounds_ and writes the encryption keys from byte 0 and the
 * decryption keys from byte 240, which the block operations then only read. Each operation
 * branches on hardware_, either to the AES instruction routines or to the table rounds and the
 * base class. Both branches use the same key layout.
 */
#include "engine/foundation/KMRCipherRijndael.h"

#include "engine/foundation/KMRByteOrder.h"
#include "engine/foundation/KMRCipherRijndaelHardware.h"
#include "engine/foundation/KMRCipherRijndaelTables.h"
#include "engine/foundation/KMRCipherWipe.h"

namespace {

using rijndael::kDecryptTables;
using rijndael::kEncryptTables;
using rijndael::kInverseSBox;
using rijndael::kSBox;

inline uint32_t B0(uint32_t w) { return w & 0xFF; }
inline uint32_t B1(uint32_t w) { return (w >> 8) & 0xFF; }
inline uint32_t B2(uint32_t w) { return (w >> 16) & 0xFF; }
inline uint32_t B3(uint32_t w) { return w >> 24; }

inline uint32_t SubWord(uint32_t w) {
  return uint32_t(kSBox[B0(w)]) | uint32_t(kSBox[B1(w)]) << 8 | uint32_t(kSBox[B2(w)]) << 16 |
         uint32_t(kSBox[B3(w)]) << 24;
}
// (b0, b1, b2, b3) -> (b1, b2, b3, b0), with b0 in the low byte.
inline uint32_t RotWord(uint32_t w) { return (w >> 8) | (w << 24); }

// Indexed by the group number, which starts at 1. A 16-byte key goes furthest: 44 words in groups
// of 4 need j = 1 to 10.
const uint8_t kRcon[11] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};

// FIPS-197 key expansion for nk key words into (rounds + 1) * 4 words.
void StandardExpansion(const uint8_t* key, int nk, int rounds, uint32_t* w) {
  for (int i = 0; i < nk; ++i) w[i] = LoadLE32(key + 4 * i);
  const int total = 4 * (rounds + 1);
  // Word i is computed at position i mod nk of its group j = i / nk (no divisions: key set-up
  // runs for every page).
  for (int j = 1, i = nk; i < total; ++j) {
    for (int pos = 0; pos < nk && i < total; ++pos, ++i) {
      uint32_t t = w[i - 1];
      if (pos == 0)
        t = SubWord(RotWord(t)) ^ kRcon[j];
      else if (nk > 6 && pos == 4)
        t = SubWord(t);
      w[i] = w[i - nk] ^ t;
    }
  }
}

// The system's expansion of a 32-byte key into 60 words (see the header).
void SystemExpansion32(const uint8_t* key, uint32_t* w) {
  uint32_t t[8];
  for (int i = 0; i < 8; ++i) t[i] = LoadLE32(key + 4 * i);
  int handed = 0;
  // Hands out the current group before computing the next: seven full groups give 56 words and the
  // eighth only 4.
  for (int j = 1;; ++j) {
    for (int i = 0; i < 8 && handed < 60; ++i) w[handed++] = t[i];
    if (handed >= 60) break;
    t[0] ^= SubWord(RotWord(t[7])) ^ kRcon[j];
    // Runs through all seven words, so t[4] already includes t[3] when SubWord(t[3]) is added, and
    // t[5] to t[7] are chained a second time below. FIPS-197 does neither, so the two expansions
    // agree up to word 11 and can part from word 12 on.
    for (int i = 1; i <= 7; ++i) t[i] ^= t[i - 1];
    t[4] ^= SubWord(t[3]);
    for (int i = 5; i <= 7; ++i) t[i] ^= t[i - 1];
  }
  CipherSecureZero(t, sizeof t);
}

// The decryption tables begin with the inverse S-box, so passing each byte through kSBox first
// cancels it and leaves InvMixColumns alone: a low byte of 0x01 becomes 0x7C, table 0 turns it
// back into 0x01 and yields the column 0E 09 0D 0B.
inline uint32_t InvMixColumn(uint32_t w) {
  return kDecryptTables[0][kSBox[B0(w)]] ^ kDecryptTables[1][kSBox[B1(w)]] ^ kDecryptTables[2][kSBox[B2(w)]] ^
         kDecryptTables[3][kSBox[B3(w)]];
}

}  // namespace

TCipher_Rijndael::TCipher_Rijndael(std::string_view key) : TCipher(kSizes), hardware_(RijndaelHardwareAvailable()) {
  CompleteCreate(key);
}

bool TCipher_Rijndael::SelectHardwareRounds(bool useHardware) {
  hardware_ = useHardware && RijndaelHardwareAvailable();
  return hardware_;
}

// The expansion reads a full 16, 24 or 32 bytes from key whatever size says, so the padding must
// already be there: a size of 17 selects 12 rounds and reads 24 bytes.
void TCipher_Rijndael::SetupKey(const uint8_t* key, int32_t size) {
  uint32_t* ek = EncryptKeys();
  if (size <= 16) {
    rounds_ = 10;
    StandardExpansion(key, 4, rounds_, ek);
  } else if (size <= 24) {
    rounds_ = 12;
    StandardExpansion(key, 6, rounds_, ek);
  } else {
    rounds_ = 14;
    if (standardSchedule_)
      StandardExpansion(key, 8, rounds_, ek);
    else
      SystemExpansion32(key, ek);
  }
  // Equivalent inverse cipher: round keys in reverse order, InvMixColumns on the inner ones.
  if (hardware_) {
    RijndaelHardwareInverseKeys(WorkArea(), rounds_, WorkArea() + 240);
    return;
  }
  uint32_t* dk = DecryptKeys();
  for (int r = 0; r <= rounds_; ++r) {
    for (int c = 0; c < 4; ++c) {
      // With 10 rounds dk[0..3] takes ek[40..43] and dk[40..43] takes ek[0..3]. Decryption applies
      // InvMixColumns before it adds an inner key, so those keys must go through the same map; the
      // first and last additions have no such step.
      const uint32_t w = ek[4 * (rounds_ - r) + c];
      dk[4 * r + c] = (r == 0 || r == rounds_) ? w : InvMixColumn(w);
    }
  }
}

void TCipher_Rijndael::EncryptBlock(void* block) const {
  auto* p = static_cast<uint8_t*>(block);
  if (hardware_) {
    RijndaelHardwareEncryptBlock(WorkArea(), rounds_, p);
    return;
  }
  const uint32_t* rk = EncryptKeys();
  const auto& T = kEncryptTables;
  uint32_t s0 = LoadLE32(p) ^ rk[0], s1 = LoadLE32(p + 4) ^ rk[1], s2 = LoadLE32(p + 8) ^ rk[2],
           s3 = LoadLE32(p + 12) ^ rk[3];
  for (int r = 1; r < rounds_; ++r) {
    rk += 4;
    // ShiftRows lies in the choice of words: row k of column c comes from column c + k modulo 4.
    // Each result reads all four old words, so s0 to s3 may change only after t3 is done.
    const uint32_t t0 = T[0][B0(s0)] ^ T[1][B1(s1)] ^ T[2][B2(s2)] ^ T[3][B3(s3)] ^ rk[0];
    const uint32_t t1 = T[0][B0(s1)] ^ T[1][B1(s2)] ^ T[2][B2(s3)] ^ T[3][B3(s0)] ^ rk[1];
    const uint32_t t2 = T[0][B0(s2)] ^ T[1][B1(s3)] ^ T[2][B2(s0)] ^ T[3][B3(s1)] ^ rk[2];
    const uint32_t t3 = T[0][B0(s3)] ^ T[1][B1(s0)] ^ T[2][B2(s1)] ^ T[3][B3(s2)] ^ rk[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  rk += 4;
  auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return uint32_t(kSBox[B0(a)]) | uint32_t(kSBox[B1(b)]) << 8 | uint32_t(kSBox[B2(c)]) << 16 |
           uint32_t(kSBox[B3(d)]) << 24;
  };
  StoreLE32(p, last(s0, s1, s2, s3) ^ rk[0]);
  StoreLE32(p + 4, last(s1, s2, s3, s0) ^ rk[1]);
  StoreLE32(p + 8, last(s2, s3, s0, s1) ^ rk[2]);
  StoreLE32(p + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

void TCipher_Rijndael::DecryptBlock(void* block) const {
  auto* p = static_cast<uint8_t*>(block);
  if (hardware_) {
    RijndaelHardwareDecryptBlock(WorkArea() + 240, rounds_, p);
    return;
  }
  const uint32_t* rk = DecryptKeys();
  const auto& T = kDecryptTables;
  uint32_t s0 = LoadLE32(p) ^ rk[0], s1 = LoadLE32(p + 4) ^ rk[1], s2 = LoadLE32(p + 8) ^ rk[2],
           s3 = LoadLE32(p + 12) ^ rk[3];
  for (int r = 1; r < rounds_; ++r) {
    rk += 4;
    // Rows shift the other way here: row k of column c comes from column c - k modulo 4, hence s0,
    // s3, s2, s1 for t0.
    const uint32_t t0 = T[0][B0(s0)] ^ T[1][B1(s3)] ^ T[2][B2(s2)] ^ T[3][B3(s1)] ^ rk[0];
    const uint32_t t1 = T[0][B0(s1)] ^ T[1][B1(s0)] ^ T[2][B2(s3)] ^ T[3][B3(s2)] ^ rk[1];
    const uint32_t t2 = T[0][B0(s2)] ^ T[1][B1(s1)] ^ T[2][B2(s0)] ^ T[3][B3(s3)] ^ rk[2];
    const uint32_t t3 = T[0][B0(s3)] ^ T[1][B1(s2)] ^ T[2][B2(s1)] ^ T[3][B3(s0)] ^ rk[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  rk += 4;
  auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return uint32_t(kInverseSBox[B0(a)]) | uint32_t(kInverseSBox[B1(b)]) << 8 |
           uint32_t(kInverseSBox[B2(c)]) << 16 | uint32_t(kInverseSBox[B3(d)]) << 24;
  };
  StoreLE32(p, last(s0, s3, s2, s1) ^ rk[0]);
  StoreLE32(p + 4, last(s1, s0, s3, s2) ^ rk[1]);
  StoreLE32(p + 8, last(s2, s1, s0, s3) ^ rk[2]);
  StoreLE32(p + 12, last(s3, s2, s1, s0) ^ rk[3]);
}

// The instruction path loads the round keys once for the whole run, where calling EncryptBlock for
// each block would copy and wipe them every time.
void TCipher_Rijndael::EncodeBlocks(const uint8_t* source, uint8_t* dest, size_t blocks, uint8_t* feedback) {
  if (hardware_)
    RijndaelHardwareEncodeChain(WorkArea(), rounds_, source, dest, blocks, feedback);
  else
    TCipher::EncodeBlocks(source, dest, blocks, feedback);
}

void TCipher_Rijndael::EncodeLanes(const uint8_t* const* sources, uint8_t* const* dests, size_t lanes,
                                   size_t blocks, uint8_t* feedbacks) {
  if (hardware_)
    RijndaelHardwareEncodeLanes(WorkArea(), rounds_, sources, dests, lanes, blocks, feedbacks);
  else
    TCipher::EncodeLanes(sources, dests, lanes, blocks, feedbacks);
}

void TCipher_Rijndael::DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t blocks, uint8_t* feedback) {
  if (hardware_)
    RijndaelHardwareDecodeChain(WorkArea() + 240, rounds_, source, dest, blocks, feedback);
  else
    TCipher::DecodeBlocks(source, dest, blocks, feedback);
}

void TCipher_Rijndael::TestVector() const { throw rtl::Exception("TCipher_Rijndael.TestVector not implemented 20"); }
