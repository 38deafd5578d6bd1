/*
 * Derives both DES schedules in SetupKey, after which encryption and decryption differ only in the
 * schedule handed to Crypt.
 */
#include "engine/foundation/KMRCipherDES.h"

#include "engine/foundation/KMRCipherDESCore.h"

TCipher_1DES::TCipher_1DES(std::string_view key) : TCipher(kSizes) { CompleteCreate(key); }

// The size is not needed: key has 8 readable bytes, with zeros past a shorter key.
void TCipher_1DES::SetupKey(const uint8_t* key, int32_t) {
  auto* s = reinterpret_cast<des::Schedule*>(WorkArea());
  des::MakeSchedules(key, s[0], s[1]);
}

void TCipher_1DES::EncryptBlock(void* block) const {
  des::Crypt(reinterpret_cast<const des::Schedule*>(WorkArea())[0], static_cast<uint8_t*>(block));
}

void TCipher_1DES::DecryptBlock(void* block) const {
  des::Crypt(reinterpret_cast<const des::Schedule*>(WorkArea())[1], static_cast<uint8_t*>(block));
}

void TCipher_1DES::TestVector() const { throw rtl::Exception("TCipher_1DES.TestVector not implemented"); }
