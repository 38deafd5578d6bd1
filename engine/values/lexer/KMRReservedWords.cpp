#include "engine/values/lexer/KMRReservedWords.h"

#include "engine/values/lexer/KMRLexerAsciiCase.h"

namespace {

constexpr size_t kMaxLength = 32;  // the longest word has 24 characters

// The words by a hash of their upper-case text, in an open-addressed table of kSlots entries
// (linear probing; -1 marks a free slot): a lookup upper-cases the text once, hashes it and
// compares whole words only where the hash leads, which for most names is one free slot.
constexpr size_t kSlots = 1024;

constexpr uint32_t HashStep(uint32_t hash, char upper) { return (hash ^ static_cast<uint8_t>(upper)) * 16777619u; }

struct WordTable {
  std::array<int16_t, kSlots> slots{};

  constexpr WordTable() {
    for (int16_t& slot : slots) slot = -1;
    for (int16_t id = 0; id < kReservedWordCount; ++id) {
      const std::string_view word = SQLReservedWords[static_cast<size_t>(id)];
      uint32_t hash = 2166136261u;
      for (char c : word) hash = HashStep(hash, c);
      size_t slot = hash % kSlots;
      while (slots[slot] >= 0) slot = (slot + 1) % kSlots;
      slots[slot] = id;
    }
  }
};

constexpr WordTable kTable;

}  // namespace

int16_t FindReservedWord(std::string_view text) {
  if (text.empty() || text.size() > kMaxLength) return -1;
  // Every word begins with a letter: operators and other symbols are no word without hashing.
  const char first = AsciiUpperChar(text[0]);
  if (first < 'A' || first > 'Z') return -1;
  char upper[kMaxLength];
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < text.size(); ++i) {
    upper[i] = AsciiUpperChar(text[i]);
    hash = HashStep(hash, upper[i]);
  }
  const std::string_view key(upper, text.size());
  for (size_t slot = hash % kSlots;; slot = (slot + 1) % kSlots) {
    const int16_t id = kTable.slots[slot];
    if (id < 0) return -1;
    if (SQLReservedWords[static_cast<size_t>(id)] == key) return id;
  }
}
