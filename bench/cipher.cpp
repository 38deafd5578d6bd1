// Page encryption throughput: CryptoEncryptBuffer / CryptoDecryptBuffer on 4096-byte buffers for
// every cipher id (a fresh cipher object and key set-up per buffer, as the storage engine calls
// them), against OpenSSL's AES-128-CBC on the same buffers, rekeyed per buffer, in the same run.
// After the Google Benchmark table a summary prints MB/s per id (the median of repeated runs)
// and the ratio to the anchor.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "engine/foundation/KMRSecurity.h"

namespace {

constexpr int32_t kBufferSize = 4096;
const std::string kPassword = "Quorvel16";

std::vector<uint8_t> RandomBuffer() {
  std::mt19937 rng(1);
  std::vector<uint8_t> b(kBufferSize);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

void PageEncrypt(benchmark::State& state, TKMRCryptoAlgorithm id) {
  std::vector<uint8_t> buf = RandomBuffer();
  for (auto _ : state) {
    if (!CryptoEncryptBuffer(id, buf.data(), kBufferSize, kPassword)) state.SkipWithError("encryption failed");
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBufferSize);
}

void PageDecrypt(benchmark::State& state, TKMRCryptoAlgorithm id) {
  std::vector<uint8_t> buf = RandomBuffer();
  for (auto _ : state) {
    if (!CryptoDecryptBuffer(id, buf.data(), kBufferSize, kPassword)) state.SkipWithError("decryption failed");
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBufferSize);
}

void OpenSSLAes128Cbc(benchmark::State& state, bool encrypt) {
  std::vector<uint8_t> buf = RandomBuffer();
  std::vector<uint8_t> out(kBufferSize + 32);
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t iv[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, nullptr, nullptr, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  for (auto _ : state) {
    int n = 0;
    // Rekeyed for every buffer, as every page is keyed anew.
    EVP_CipherInit_ex(ctx, nullptr, nullptr, key, iv, encrypt ? 1 : 0);
    EVP_CipherUpdate(ctx, out.data(), &n, buf.data(), kBufferSize);
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(int64_t(state.iterations()) * kBufferSize);
}

std::string EncName(int id) { return std::string("PageEncrypt/") + CryptoAlgorithmName(TKMRCryptoAlgorithm(id)); }
std::string DecName(int id) { return std::string("PageDecrypt/") + CryptoAlgorithmName(TKMRCryptoAlgorithm(id)); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("OpenSSL_AES128CBC/encrypt", OpenSSLAes128Cbc, true);
  benchmark::RegisterBenchmark("OpenSSL_AES128CBC/decrypt", OpenSSLAes128Cbc, false);
  for (int id = 0; id < kCryptoAlgorithmCount; ++id) {
    benchmark::RegisterBenchmark(EncName(id).c_str(), PageEncrypt, TKMRCryptoAlgorithm(id));
    benchmark::RegisterBenchmark(DecName(id).c_str(), PageDecrypt, TKMRCryptoAlgorithm(id));
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // MB/s from the time per buffer (the median when the runs are repeated).
  const std::map<std::string, double> ns = reporter.Results();
  auto mbps = [&](const std::string& name) {
    const auto it = ns.find(name);
    return it == ns.end() || it->second <= 0 ? 0.0 : kBufferSize / it->second * 1e3;
  };
  const double sslEnc = mbps("OpenSSL_AES128CBC/encrypt");
  const double sslDec = mbps("OpenSSL_AES128CBC/decrypt");
  if (sslEnc <= 0 || sslDec <= 0) return 0;
  std::printf("\nPage cipher on %d-byte buffers; anchor OpenSSL AES-128-CBC: encrypt %.0f MB/s, decrypt %.0f MB/s\n",
              kBufferSize, sslEnc, sslDec);
  std::printf("%-3s %-13s %12s %9s %12s %9s\n", "id", "cipher", "encrypt MB/s", "ratio", "decrypt MB/s", "ratio");
  for (int id = 0; id < kCryptoAlgorithmCount; ++id) {
    const double enc = mbps(EncName(id)), dec = mbps(DecName(id));
    if (enc <= 0 && dec <= 0) continue;  // filtered out
    std::printf("%-3d %-13s %12.0f %8.2fx %12.0f %8.2fx\n", id, CryptoAlgorithmName(TKMRCryptoAlgorithm(id)), enc,
                enc / sslEnc, dec, dec / sslDec);
  }
  return 0;
}
