// Helpers shared by the cipher, hash and page-cipher tests: hex texts, seeded random bytes and
// access to OpenSSL's legacy algorithms (MD4, DES, Blowfish), the independent reference.
#pragma once

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ciphertest {

using Bytes = std::vector<uint8_t>;

inline Bytes FromHex(std::string_view hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("bad hex digit");
  };
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  return out;
}

inline std::string ToHex(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}
inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

inline Bytes RandomBytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

// Loads OpenSSL's default and legacy providers once; the legacy one holds MD4, DES and Blowfish.
// The providers are unloaded again at exit, so that the leak checker sees nothing left behind.
struct OpenSSLProviders {
  OSSL_PROVIDER* defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
  OSSL_PROVIDER* legacyProvider = OSSL_PROVIDER_load(nullptr, "legacy");
  ~OpenSSLProviders() {
    if (legacyProvider != nullptr) OSSL_PROVIDER_unload(legacyProvider);
    if (defaultProvider != nullptr) OSSL_PROVIDER_unload(defaultProvider);
  }
};

inline void LoadOpenSSLLegacy() {
  static const OpenSSLProviders providers;
  if (providers.legacyProvider == nullptr) throw std::runtime_error("OpenSSL legacy provider not available");
}

// One-shot ECB encryption or decryption of whole blocks with an OpenSSL cipher by name.
inline Bytes OpenSSLEcb(const char* name, const Bytes& key, const Bytes& data, bool encrypt) {
  LoadOpenSSLLegacy();
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
  if (cipher == nullptr) throw std::runtime_error(std::string("OpenSSL lacks ") + name);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(data.size() + 64);
  int n1 = 0, n2 = 0;
  bool ok = EVP_CipherInit_ex2(ctx, cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr) == 1;
  if (ok && int(key.size()) != EVP_CIPHER_get_key_length(cipher))
    ok = EVP_CIPHER_CTX_set_key_length(ctx, int(key.size())) == 1;
  ok = ok && EVP_CipherInit_ex2(ctx, nullptr, key.data(), nullptr, encrypt ? 1 : 0, nullptr) == 1;
  ok = ok && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
  ok = ok && EVP_CipherUpdate(ctx, out.data(), &n1, data.data(), int(data.size())) == 1;
  ok = ok && EVP_CipherFinal_ex(ctx, out.data() + n1, &n2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  if (!ok) throw std::runtime_error(std::string("OpenSSL failed on ") + name);
  out.resize(size_t(n1 + n2));
  return out;
}

inline Bytes OpenSSLDigest(const char* name, const Bytes& data) {
  LoadOpenSSLLegacy();
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (md == nullptr) throw std::runtime_error(std::string("OpenSSL lacks ") + name);
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  bool ok = EVP_Digest(data.data(), data.size(), out.data(), &n, md, nullptr) == 1;
  EVP_MD_free(md);
  if (!ok) throw std::runtime_error(std::string("OpenSSL failed on ") + name);
  out.resize(n);
  return out;
}

}  // namespace ciphertest
