// Rijndael rounds on the processor's AES instructions, for TCipher_Rijndael. Round keys are the
// cipher's own (16 bytes per round, encryption keys and the equivalent inverse cipher's keys);
// the chain functions run the engine's mode 0 over whole blocks. Available only where
// RijndaelHardwareAvailable() says so.
#pragma once

#include <cstddef>
#include <cstdint>

bool RijndaelHardwareAvailable();

// The equivalent inverse cipher's round keys from the encryption round keys: reversed, with
// InvMixColumns on the inner ones.
void RijndaelHardwareInverseKeys(const uint8_t* encryptKeys, int rounds, uint8_t* decryptKeys);
void RijndaelHardwareEncryptBlock(const uint8_t* roundKeys, int rounds, uint8_t* block);
void RijndaelHardwareDecryptBlock(const uint8_t* roundKeys, int rounds, uint8_t* block);
// C := E(P xor F), F := C xor F for each block.
void RijndaelHardwareEncodeChain(const uint8_t* roundKeys, int rounds, const uint8_t* source, uint8_t* dest,
                                 size_t blocks, uint8_t* feedback);
// The encode chain over `lanes` independent runs at once (any number; coded in groups):
// run i from sources[i] to dests[i], its feedback at feedbacks + 16 * i.
void RijndaelHardwareEncodeLanes(const uint8_t* roundKeys, int rounds, const uint8_t* const* sources,
                                 uint8_t* const* dests, size_t lanes, size_t blocks, uint8_t* feedbacks);
// P := D(C) xor F, F := C xor F for each block; several blocks are decrypted at once (sixteen on
// processors with the wide AES instructions, eight otherwise).
void RijndaelHardwareDecodeChain(const uint8_t* roundKeys, int rounds, const uint8_t* source, uint8_t* dest,
                                 size_t blocks, uint8_t* feedback);
