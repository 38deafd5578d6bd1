/*
 * Runs Rijndael blocks and feedback chains on the x86 AES instructions. Each entry point that
 * processes blocks copies the round keys into a Keys object, and ByRounds turns the run-time round
 * count into a template argument, so the round loops have constant lengths. Encoding is serial
 * within a chain and gains speed only from running several chains side by side; decoding works on
 * many blocks of one chain at once. Callers must ask RijndaelHardwareAvailable() first, since on
 * other processor families the remaining functions abort.
 */
#include "engine/foundation/KMRCipherRijndaelHardware.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "engine/foundation/KMRCipherWipe.h"

// Lets single functions use the AES intrinsics while the rest of the program is built for plainer
// processors. A helper that uses these intrinsics needs the attribute too, or the compiler refuses
// to inline them.
#define KMR_AES_TARGET __attribute__((target("aes,sse2")))

namespace {

KMR_AES_TARGET inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
KMR_AES_TARGET inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// A copy of the round keys for one call; wiped when the call ends.
struct Keys {
  // Room for 14 rounds plus the initial key. With 10 rounds only k[0] to k[10] are filled, and the
  // round loops stop there as well.
  __m128i k[15];
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;
  KMR_AES_TARGET Keys(const uint8_t* roundKeys, int rounds) {
    for (int r = 0; r <= rounds; ++r) k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys + 16 * r));
  }
  ~Keys() { CipherSecureZero(k, sizeof k); }
};

template <int Rounds>
KMR_AES_TARGET inline __m128i Encrypt(const Keys& keys, __m128i x) {
  x = _mm_xor_si128(x, keys.k[0]);
  for (int r = 1; r < Rounds; ++r) x = _mm_aesenc_si128(x, keys.k[r]);
  return _mm_aesenclast_si128(x, keys.k[Rounds]);
}

// The aesdec instructions follow the equivalent inverse cipher, so keys must come from
// RijndaelHardwareInverseKeys: k[0] is the last encryption key, and the inner ones have been
// through InvMixColumns.
template <int Rounds>
KMR_AES_TARGET inline __m128i Decrypt(const Keys& keys, __m128i x) {
  x = _mm_xor_si128(x, keys.k[0]);
  for (int r = 1; r < Rounds; ++r) x = _mm_aesdec_si128(x, keys.k[r]);
  return _mm_aesdeclast_si128(x, keys.k[Rounds]);
}

template <int Rounds>
KMR_AES_TARGET void EncodeChain(const Keys& keys, const uint8_t* src, uint8_t* dst, size_t blocks, uint8_t* feedback) {
  __m128i f = Load(feedback);
  for (size_t b = 0; b < blocks; ++b, src += 16, dst += 16) {
    // The feedback gathers every ciphertext block so far: block 2 is xored with F ^ C0 ^ C1. Each
    // block therefore waits for the one before it. The source is loaded before the store, so src
    // and dst may be the same buffer.
    const __m128i c = Encrypt<Rounds>(keys, _mm_xor_si128(Load(src), f));
    Store(dst, c);
    f = _mm_xor_si128(f, c);
  }
  Store(feedback, f);
}

// Lanes runs side by side: the rounds of one block of every run are interleaved, so the
// processor works on several independent blocks while each chain waits for its previous block.
template <int Rounds, size_t Lanes>
KMR_AES_TARGET void EncodeLanesOf(const Keys& keys, const uint8_t* const* src, uint8_t* const* dst, size_t blocks,
                                  uint8_t* feedbacks) {
  __m128i f[Lanes];
  for (size_t i = 0; i < Lanes; ++i) f[i] = Load(feedbacks + 16 * i);
  // b counts bytes, not blocks, and is shared by the runs, which therefore all have the same
  // length.
  for (size_t b = 0; b < 16 * blocks; b += 16) {
    __m128i x[Lanes];
    for (size_t i = 0; i < Lanes; ++i) x[i] = _mm_xor_si128(_mm_xor_si128(Load(src[i] + b), f[i]), keys.k[0]);
    for (int r = 1; r < Rounds; ++r)
      for (size_t i = 0; i < Lanes; ++i) x[i] = _mm_aesenc_si128(x[i], keys.k[r]);
    for (size_t i = 0; i < Lanes; ++i) {
      x[i] = _mm_aesenclast_si128(x[i], keys.k[Rounds]);
      Store(dst[i] + b, x[i]);
      f[i] = _mm_xor_si128(f[i], x[i]);
    }
  }
  for (size_t i = 0; i < Lanes; ++i) Store(feedbacks + 16 * i, f[i]);
}

template <int Rounds>
KMR_AES_TARGET void EncodeLanes(const Keys& keys, const uint8_t* const* src, uint8_t* const* dst, size_t lanes,
                                size_t blocks, uint8_t* feedbacks) {
  // Splits the lanes into groups of 8, then at most one each of 4, 2 and 1: 21 lanes go as 8, 8, 4
  // and 1. The feedback pointer moves 16 bytes for each lane done. With no lanes nothing is
  // touched.
  for (; lanes >= 8; lanes -= 8, src += 8, dst += 8, feedbacks += 16 * 8)
    EncodeLanesOf<Rounds, 8>(keys, src, dst, blocks, feedbacks);
  if (lanes >= 4) {
    EncodeLanesOf<Rounds, 4>(keys, src, dst, blocks, feedbacks);
    lanes -= 4, src += 4, dst += 4, feedbacks += 16 * 4;
  }
  if (lanes >= 2) {
    EncodeLanesOf<Rounds, 2>(keys, src, dst, blocks, feedbacks);
    lanes -= 2, src += 2, dst += 2, feedbacks += 16 * 2;
  }
  if (lanes == 1) EncodeChain<Rounds>(keys, src[0], dst[0], blocks, feedbacks);
}

template <int Rounds>
KMR_AES_TARGET void DecodeChain(const Keys& keys, const uint8_t* src, uint8_t* dst, size_t blocks, uint8_t* feedback) {
  __m128i f = Load(feedback);
  constexpr size_t kLanes = 8;
  // Blocks can be decrypted together because the feedback depends on ciphertext alone, which is
  // all known beforehand. The eight ciphertexts stay in c and nothing is stored until all are
  // loaded, so decoding in place works.
  for (; blocks >= kLanes; blocks -= kLanes, src += 16 * kLanes, dst += 16 * kLanes) {
    __m128i c[kLanes], x[kLanes];
    for (size_t i = 0; i < kLanes; ++i) {
      c[i] = Load(src + 16 * i);
      x[i] = _mm_xor_si128(c[i], keys.k[0]);
    }
    for (int r = 1; r < Rounds; ++r)
      for (size_t i = 0; i < kLanes; ++i) x[i] = _mm_aesdec_si128(x[i], keys.k[r]);
    for (size_t i = 0; i < kLanes; ++i) {
      // Block i needs the feedback from before its own ciphertext is added, so this line must
      // precede the update: x[0] gets F, x[1] gets F ^ C0.
      x[i] = _mm_xor_si128(_mm_aesdeclast_si128(x[i], keys.k[Rounds]), f);
      f = _mm_xor_si128(f, c[i]);
    }
    for (size_t i = 0; i < kLanes; ++i) Store(dst + 16 * i, x[i]);
  }
  for (; blocks > 0; --blocks, src += 16, dst += 16) {
    const __m128i c = Load(src);
    Store(dst, _mm_xor_si128(Decrypt<Rounds>(keys, c), f));
    f = _mm_xor_si128(f, c);
  }
  Store(feedback, f);
}

// The same chain on the wide AES instructions: two blocks a register, eight registers at once.
#define KMR_VAES_TARGET __attribute__((target("vaes,avx2,aes,sse2")))

// Each round key stands in both halves of a register, as the wide instructions treat the halves as
// two separate blocks. This is a second copy of the keys, so it is wiped on its own.
struct WideKeys {
  __m256i k[15];
  WideKeys(const WideKeys&) = delete;
  WideKeys& operator=(const WideKeys&) = delete;
  KMR_VAES_TARGET WideKeys(const Keys& keys, int rounds) {
    for (int r = 0; r <= rounds; ++r) k[r] = _mm256_broadcastsi128_si256(keys.k[r]);
  }
  ~WideKeys() { CipherSecureZero(k, sizeof k); }
};

template <int Rounds>
KMR_VAES_TARGET void WideDecodeChain(const Keys& keys, const uint8_t* src, uint8_t* dst, size_t blocks,
                                     uint8_t* feedback) {
  constexpr size_t kRegisters = 8, kBlocks = 2 * kRegisters;
  // Short runs skip the cost of building and wiping the wide keys.
  if (blocks < kBlocks) {
    DecodeChain<Rounds>(keys, src, dst, blocks, feedback);
    return;
  }
  const WideKeys wide(keys, Rounds);
  __m128i f = Load(feedback);
  for (; blocks >= kBlocks; blocks -= kBlocks, src += 16 * kBlocks, dst += 16 * kBlocks) {
    __m256i c[kRegisters], x[kRegisters];
    for (size_t i = 0; i < kRegisters; ++i) {
      c[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32 * i));
      x[i] = _mm256_xor_si256(c[i], wide.k[0]);
    }
    for (int r = 1; r < Rounds; ++r)
      for (size_t i = 0; i < kRegisters; ++i) x[i] = _mm256_aesdec_epi128(x[i], wide.k[r]);
    for (size_t i = 0; i < kRegisters; ++i) {
      // Register i holds blocks 2i (low half) and 2i + 1: their feedbacks are F and F xor C(2i).
      const __m128i c0 = _mm256_castsi256_si128(c[i]), c1 = _mm256_extracti128_si256(c[i], 1);
      const __m256i fs = _mm256_inserti128_si256(_mm256_castsi128_si256(f), _mm_xor_si128(f, c0), 1);
      x[i] = _mm256_xor_si256(_mm256_aesdeclast_epi128(x[i], wide.k[Rounds]), fs);
      f = _mm_xor_si128(f, _mm_xor_si128(c0, c1));
    }
    for (size_t i = 0; i < kRegisters; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32 * i), x[i]);
  }
  // The tail call reads its starting value from feedback, so f must be stored first. For 37 blocks
  // the loop does 32 and DecodeChain the last 5, continuing the same chain.
  Store(feedback, f);
  DecodeChain<Rounds>(keys, src, dst, blocks, feedback);
}

bool WideAvailable() {
  static const bool available = __builtin_cpu_supports("vaes") && __builtin_cpu_supports("avx2");
  return available;
}

// Op is a class template with a static Run because a function template cannot be passed as a
// template argument; the small structs below exist for that. Any count other than 10 or 12 runs 14
// rounds, so rounds must match the number of keys loaded.
template <template <int> class Op, typename... Args>
KMR_AES_TARGET void ByRounds(int rounds, Args&&... args) {
  switch (rounds) {
    case 10: Op<10>::Run(args...); break;
    case 12: Op<12>::Run(args...); break;
    default: Op<14>::Run(args...); break;
  }
}

template <int R>
struct EncodeOp {
  KMR_AES_TARGET static void Run(const Keys& k, const uint8_t* s, uint8_t* d, size_t n, uint8_t* f) {
    EncodeChain<R>(k, s, d, n, f);
  }
};
template <int R>
struct EncodeLanesOp {
  KMR_AES_TARGET static void Run(const Keys& k, const uint8_t* const* s, uint8_t* const* d, size_t lanes, size_t n,
                                 uint8_t* f) {
    EncodeLanes<R>(k, s, d, lanes, n, f);
  }
};
template <int R>
struct DecodeOp {
  KMR_AES_TARGET static void Run(const Keys& k, const uint8_t* s, uint8_t* d, size_t n, uint8_t* f) {
    DecodeChain<R>(k, s, d, n, f);
  }
};
// Run carries the wider target, while ByRounds is built for the plain AES one and merely calls it.
// It may be chosen only after WideAvailable() has returned true.
template <int R>
struct WideDecodeOp {
  KMR_VAES_TARGET static void Run(const Keys& k, const uint8_t* s, uint8_t* d, size_t n, uint8_t* f) {
    WideDecodeChain<R>(k, s, d, n, f);
  }
};
template <int R>
struct EncryptOp {
  KMR_AES_TARGET static void Run(const Keys& k, uint8_t* b) { Store(b, Encrypt<R>(k, Load(b))); }
};
template <int R>
struct DecryptOp {
  KMR_AES_TARGET static void Run(const Keys& k, uint8_t* b) { Store(b, Decrypt<R>(k, Load(b))); }
};

}  // namespace

bool RijndaelHardwareAvailable() {
  static const bool available = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
  return available;
}

KMR_AES_TARGET void RijndaelHardwareEncryptBlock(const uint8_t* roundKeys, int rounds, uint8_t* block) {
  const Keys keys(roundKeys, rounds);
  ByRounds<EncryptOp>(rounds, keys, block);
}

KMR_AES_TARGET void RijndaelHardwareDecryptBlock(const uint8_t* roundKeys, int rounds, uint8_t* block) {
  const Keys keys(roundKeys, rounds);
  ByRounds<DecryptOp>(rounds, keys, block);
}

// With 14 rounds slot 0 receives key 14 unchanged, slot 1 key 13 through InvMixColumns, and slot
// 14 key 0 unchanged. The two buffers must not overlap: an early store would overwrite keys that
// are read later.
KMR_AES_TARGET void RijndaelHardwareInverseKeys(const uint8_t* encryptKeys, int rounds, uint8_t* decryptKeys) {
  for (int r = 0; r <= rounds; ++r) {
    const __m128i k = Load(encryptKeys + 16 * (rounds - r));
    Store(decryptKeys + 16 * r, r == 0 || r == rounds ? k : _mm_aesimc_si128(k));
  }
}

KMR_AES_TARGET void RijndaelHardwareEncodeChain(const uint8_t* roundKeys, int rounds, const uint8_t* source,
                                                uint8_t* dest, size_t blocks, uint8_t* feedback) {
  const Keys keys(roundKeys, rounds);
  ByRounds<EncodeOp>(rounds, keys, source, dest, blocks, feedback);
}

KMR_AES_TARGET void RijndaelHardwareEncodeLanes(const uint8_t* roundKeys, int rounds, const uint8_t* const* sources,
                                                uint8_t* const* dests, size_t lanes, size_t blocks,
                                                uint8_t* feedbacks) {
  const Keys keys(roundKeys, rounds);
  ByRounds<EncodeLanesOp>(rounds, keys, sources, dests, lanes, blocks, feedbacks);
}

KMR_AES_TARGET void RijndaelHardwareDecodeChain(const uint8_t* roundKeys, int rounds, const uint8_t* source,
                                                uint8_t* dest, size_t blocks, uint8_t* feedback) {
  const Keys keys(roundKeys, rounds);
  if (WideAvailable())
    ByRounds<WideDecodeOp>(rounds, keys, source, dest, blocks, feedback);
  else
    ByRounds<DecodeOp>(rounds, keys, source, dest, blocks, feedback);
}

#else  // no AES instructions on this processor family

#include <cstdlib>

// TCipher_Rijndael keeps hardware_ false when this returns false and so stays on its tables; the
// functions below satisfy the linker and stop the program if called regardless.
bool RijndaelHardwareAvailable() { return false; }
void RijndaelHardwareEncryptBlock(const uint8_t*, int, uint8_t*) { std::abort(); }
void RijndaelHardwareInverseKeys(const uint8_t*, int, uint8_t*) { std::abort(); }
void RijndaelHardwareDecryptBlock(const uint8_t*, int, uint8_t*) { std::abort(); }
void RijndaelHardwareEncodeChain(const uint8_t*, int, const uint8_t*, uint8_t*, size_t, uint8_t*) { std::abort(); }
void RijndaelHardwareEncodeLanes(const uint8_t*, int, const uint8_t* const*, uint8_t* const*, size_t, size_t,
                                 uint8_t*) {
  std::abort();
}
void RijndaelHardwareDecodeChain(const uint8_t*, int, const uint8_t*, uint8_t*, size_t, uint8_t*) { std::abort(); }

#endif
