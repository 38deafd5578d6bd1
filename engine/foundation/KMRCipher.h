// TCipher: the base of the engine's block ciphers. A cipher object is keyed from a key string
// through a key hash (InitKey) or from key bytes (Init), then encrypts or decrypts buffers in
// place with the engine's own chaining (mode 0):
//   whole block P:  C := E(P xor F), F := C xor F      (decryption P := D(C) xor F, F := C xor F)
//   final part of t < B bytes: K := E(F); out := in xor K[0..t); F := F xor K
// The output has exactly the length of the input. F starts as the initial vector and stays in
// the object from call to call; ResetFeedback brings it back to the initial vector.
//
// Wipe leaves the initial vector and the feedback filled with kCipherIVFill. The page cipher
// keys every object with its own initial-vector area, so its initial vector is always one block
// of that fill: the value is part of the database file format and never changes.
//
// The cipher classes give their sizes to the constructor and fill in SetupKey, EncryptBlock and
// DecryptBlock; they may speed up whole runs of blocks by overriding EncodeBlocks/DecodeBlocks.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/foundation/KMRHash.h"

// Fill byte of the initial vector and feedback after Wipe (part of the database file format).
inline constexpr uint8_t kCipherIVFill = 0xFF;

struct TCipherSizes {
  int32_t BlockSize;     // bytes, a multiple of 8
  int32_t MaxKeySize;    // bytes; longer keys are cut to it
  int32_t WorkAreaSize;  // bytes of key schedule
};

class TCipher {
 public:
  TCipher(const TCipher&) = delete;
  TCipher& operator=(const TCipher&) = delete;
  virtual ~TCipher();

  virtual const char* ClassName() const = 0;

  int32_t BlockSize() const { return sizes_.BlockSize; }
  int32_t MaxKeySize() const { return sizes_.MaxKeySize; }
  int32_t WorkAreaSize() const { return sizes_.WorkAreaSize; }

  // Chooses the hash of InitKey; nullptr means THash_RipeMD256 (the default). A different class
  // releases the current hash object.
  void SelectKeyHash(THashClass hashClass);
  THashClass KeyHashClass() const { return keyHashClass_; }
  // The key hash object, created from the key hash class on first use.
  THash& GetKeyHash();

  // Keys the cipher from a text: its bytes are hashed with the key hash, and the first
  // min(digest size, MaxKeySize) digest bytes go to Init with iv. The digest is then encrypted in
  // place so that it does not stay in memory in plain form.
  void InitKey(std::string_view key, const void* iv);
  // Keys the cipher from bytes. A negative size counts as 0, a size above MaxKeySize is cut.
  // iv, when given, supplies the first BlockSize bytes of the initial vector; it is read after
  // the object has been wiped, so passing Vector() gives a block of kCipherIVFill. Without iv the
  // initial vector is the encryption of the fill block.
  void Init(const void* key, int32_t size, const void* iv);

  // Process count bytes from source into dest (which may be the same buffer); a count of 0 or
  // less does nothing. Both raise ECipherException (code 3) before the cipher is initialised.
  void EncryptBuffer(const void* source, void* dest, int32_t count);
  void DecryptBuffer(const void* source, void* dest, int32_t count);

  // One block in place.
  virtual void EncryptBlock(void* block) const = 0;
  virtual void DecryptBlock(void* block) const = 0;

  // Restarts the chaining from the initial vector without rekeying.
  void ResetFeedback();
  // Forgets the key: the work area and scratch block are zeroed, the initial vector and the
  // feedback filled with kCipherIVFill, and the object is no longer initialised.
  void Wipe();

  bool IsKeyed() const { return (flags_ & kKeyedFlag) != 0; }
  bool IsInitialized() const { return (flags_ & kInitializedFlag) != 0; }

  // The initial-vector area (BlockSize bytes) and the feedback register.
  uint8_t* Vector() { return vector_; }
  const uint8_t* Vector() const { return vector_; }
  const uint8_t* Feedback() const { return feedback_; }

 protected:
  explicit TCipher(const TCipherSizes& sizes);

  // The constructor's keying step: run by the classes' constructors (a base constructor cannot
  // reach the class's key schedule). An empty key leaves the object unkeyed.
  void CompleteCreate(std::string_view key);

  // Builds the key schedule in the work area from size key bytes (0 to MaxKeySize); key points
  // at MaxKeySize readable bytes, zero past size, so classes pad by reading on.
  virtual void SetupKey(const uint8_t* key, int32_t size) = 0;

  // Mode 0 over whole blocks, feedback of BlockSize bytes updated in place. The defaults run
  // EncryptBlock / DecryptBlock per block; source and dest may be the same buffer.
  virtual void EncodeBlocks(const uint8_t* source, uint8_t* dest, size_t blocks, uint8_t* feedback);
  virtual void DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t blocks, uint8_t* feedback);

  uint8_t* WorkArea() { return workArea_; }
  const uint8_t* WorkArea() const { return workArea_; }

 private:
  static constexpr uint32_t kKeyedFlag = 1;
  static constexpr uint32_t kInitializedFlag = 2;

  void CheckInitialized() const;
  void FinalPart(const uint8_t* source, uint8_t* dest, int32_t count);

  TCipherSizes sizes_;
  std::unique_ptr<THash> keyHash_;
  THashClass keyHashClass_;
  // One heap block holding the scratch block, the initial vector, the feedback and the work area.
  std::unique_ptr<uint8_t[]> areas_;
  uint8_t* buffer_;
  uint8_t* vector_;
  uint8_t* feedback_;
  uint8_t* workArea_;
  uint32_t flags_ = 0;
};
