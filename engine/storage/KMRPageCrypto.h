// Encryption of page data under the database password: the data part of a page (and the
// 256-byte password check block of the file header) is encrypted in place with a fresh cipher of
// the cipher id's class, keyed from the password text through the id's RIPEMD key hash, with the
// fixed initial vector and the engine's chaining. Every page uses the same key and vector and is
// encrypted independently; the page header is never encrypted.
// Both answer false when the cipher raised (the error is not passed on: a wrong result shows up
// in the CRC test of the page read); a cipher id above 7 leaves the buffer unchanged and answers
// true.
#pragma once

#include <cstdint>
#include <string>

bool EncryptPageData(uint8_t cipherID, void* buffer, int32_t size, const std::string& password);
bool DecryptPageData(uint8_t cipherID, void* buffer, int32_t size, const std::string& password);
