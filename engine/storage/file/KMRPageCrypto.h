// Encryption of page data under the database password: the data part of a page (and the
// 256-byte password check block of the file header) is encrypted in place with a fresh cipher of
// the cipher id's class, keyed from the password text through the id's RIPEMD key hash, with the
// fixed initial vector and the engine's chaining. Every page uses the same key and vector and is
// encrypted independently; the page header is never encrypted.
// Both answer false when the cipher raised (the error is not passed on: a wrong result shows up
// in the CRC test of the page read); a cipher id above 7 leaves the buffer unchanged and answers
// true.
//
// TKMRPageCipher gives the same bytes and answers as the two functions, but keeps the keyed
// cipher of the last cipher id and password between calls (each call restarts the chaining from
// the initial vector), so that a page costs no key hashing and no key schedule. The key schedule
// and the copy of the password are wiped when the object rekeys or goes away.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TCipher;

bool EncryptPageData(uint8_t cipherID, void* buffer, int32_t size, const std::string& password);
bool DecryptPageData(uint8_t cipherID, void* buffer, int32_t size, const std::string& password);

class TKMRPageCipher {
 public:
  TKMRPageCipher();
  ~TKMRPageCipher();
  TKMRPageCipher(const TKMRPageCipher&) = delete;
  TKMRPageCipher& operator=(const TKMRPageCipher&) = delete;

  // Encrypts size bytes of source into dest (the same buffer or not overlapping at all).
  bool Encrypt(uint8_t cipherID, const void* source, void* dest, int32_t size, const std::string& password);
  // Encrypts count buffers of size bytes as Encrypt would one after another (sources[i] into
  // dests[i]); the cipher codes several side by side where it can. False as Encrypt.
  bool EncryptPages(uint8_t cipherID, const uint8_t* const* sources, uint8_t* const* dests, size_t count,
                    int32_t size, const std::string& password);
  bool Decrypt(uint8_t cipherID, void* buffer, int32_t size, const std::string& password);
  // Forgets the key.
  void Clear();

 private:
  // The cipher keyed for that id and password (nullptr for an id above 7).
  TCipher* Keyed(uint8_t cipherID, const std::string& password);

  std::unique_ptr<TCipher> cipher_;
  uint8_t cipherID_ = 0;
  std::string password_;
};
