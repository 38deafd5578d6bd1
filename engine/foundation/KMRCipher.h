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
// DecryptBlock; they may speed up whole runs of blocks by overriding EncodeBlocks/DecodeBlocks,
// and independent buffers coded side by side by overriding EncodeLanes.
//
// Mode 0 is the chaining of every cipher object the engine makes. The others (SetMode), with B
// the block size, F the feedback, E and D the block functions:
//   CBC      C := E(P xor F), F := C; P := D(C) xor F; a final part as in mode 0.
//   CFB8     per byte: K := E(F); C := P xor K[0]; F shifted left one byte, its last := C.
//   OFB8     per byte: K := E(F); C := P xor K[0]; F shifted left one byte, its last := K[0].
//   ECB      each block alone. A final part cannot be coded alone and back: ECB refuses a count
//            that is not whole blocks (ECipherException, kCipherPartialBlockCode).
//   the three MAC modes absorb the input into F and write nothing; decrypting is encrypting:
//     ChainMAC  F := F xor E(P xor F)     CBCMAC  F := E(P xor F)
//     CFB8MAC   per byte as CFB8, without output.
//   A final part of the first two counts as a block filled up with zero bytes.
//
// As a coding object (TProtection) a cipher decrypts for the decode action before passing the
// block on, and encrypts for the others after passing it on, so that a chain decodes what it
// encoded. Starting or finishing an action other than calculate restarts the chaining
// (ResetFeedback); starting one on a cipher not initialised raises the not-initialised error, and
// the wipe action raises "Not implemented 12".
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/foundation/KMRHash.h"
#include "engine/foundation/KMRProtection.h"

// Fill byte of the initial vector and feedback after Wipe (part of the database file format).
inline constexpr uint8_t kCipherIVFill = 0xFF;

// Most independent buffers EncodeLanes codes side by side.
inline constexpr size_t kCipherLanes = 8;

// The chaining modes, by their numbers 0 to 7.
enum class TCipherMode : uint8_t {
  Chain = 0,
  CBC = 1,
  CFB8 = 2,
  OFB8 = 3,
  ECB = 4,
  ChainMAC = 5,
  CBCMAC = 6,
  CFB8MAC = 7,
};

struct TCipherSizes {
  int32_t BlockSize;     // bytes, a multiple of 8
  int32_t MaxKeySize;    // bytes; longer keys are cut to it
  int32_t WorkAreaSize;  // bytes of key schedule
};

class TCipher : public TProtection {
 public:
  ~TCipher() override;

  virtual const char* ClassName() const = 0;
  // The known-answer check of the class; no class has one: each raises its own
  // "... not implemented" error (rtl::Exception).
  virtual void TestVector() const;

  TCipherMode Mode() const { return mode_; }
  // Takes effect from the next call; the feedback is left as it is.
  void SetMode(TCipherMode mode) { mode_ = mode; }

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
  // place (in mode 0, whatever the mode) so that it does not stay in memory in plain form.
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
  // Encrypts count buffers of size bytes each, every one on its own from the initial vector:
  // sources[i] into dests[i] (the same buffer or not overlapping at all) gives the bytes
  // ResetFeedback followed by EncryptBuffer would give. In mode 0 the buffers are coded side by
  // side where the class can (EncodeLanes). The feedback is left at the initial vector. Raises
  // as EncryptBuffer does.
  void EncryptBuffersFromVector(const uint8_t* const* sources, uint8_t* const* dests, size_t count, int32_t size);

  // One block in place.
  virtual void EncryptBlock(void* block) const = 0;
  virtual void DecryptBlock(void* block) const = 0;

  // Restarts the chaining from the initial vector without rekeying.
  void ResetFeedback();
  // Forgets the key: the work area and scratch block are zeroed, the initial vector and the
  // feedback filled with kCipherIVFill, and the object is no longer initialised.
  void Wipe();

  void StartAction(TProtectionAction action) override;
  void FinishAction(TProtectionAction action) override;
  void ProcessBlock(void* buffer, int32_t size, TProtectionAction action) override;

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
  // Mode 0 encryption of `lanes` (at most kCipherLanes) independent runs of whole blocks at once:
  // run i goes from sources[i] to dests[i] with the feedback at feedbacks + i * BlockSize. The
  // default codes one run after another through EncodeBlocks.
  virtual void EncodeLanes(const uint8_t* const* sources, uint8_t* const* dests, size_t lanes, size_t blocks,
                           uint8_t* feedbacks);

  uint8_t* WorkArea() { return workArea_; }
  const uint8_t* WorkArea() const { return workArea_; }

 private:
  static constexpr uint32_t kKeyedFlag = 1;
  static constexpr uint32_t kInitializedFlag = 2;

  void CheckInitialized() const;
  void FinalPart(const uint8_t* source, uint8_t* dest, int32_t count);
  // The modes other than mode 0 (KMRCipherModes.cpp).
  void EncryptInMode(const uint8_t* source, uint8_t* dest, int32_t count);
  void DecryptInMode(const uint8_t* source, uint8_t* dest, int32_t count);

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
  TCipherMode mode_ = TCipherMode::Chain;
};
