#include "engine/values/lexer/KMRReservedWords.h"

#include "engine/values/lexer/KMRLexerAsciiCase.h"

namespace {

constexpr size_t kMinLength = 2;   // AS, BY, IN, ...
constexpr size_t kMaxLength = 24;  // BLOBCOMPRESSIONALGORITHM

// The words by a hash of their length and four of their characters (the first, the second, the
// middle and the last one), in an open-addressed table of kSlots entries (linear probing; -1
// marks a free slot). The hash reads each character with its case bit cleared, which upper-cases
// the ASCII letters; other bytes map somewhere else, and as every word is made of upper-case
// letters, "_" and "-" only, the comparison that follows tells them apart. The multipliers were
// chosen so that the words hardly share a slot: a lookup costs a few instructions and one
// comparison, and most names stop at a free slot without comparing.
constexpr unsigned kSlotBits = 11;
constexpr size_t kSlots = size_t{1} << kSlotBits;

constexpr uint32_t Folded(char c) { return static_cast<uint8_t>(c) & 0xDFu; }

constexpr size_t SlotOf(std::string_view word) {
  const size_t n = word.size();
  const uint32_t hash = static_cast<uint32_t>(n) * 3759976927u + Folded(word[0]) * 460083483u +
                        Folded(word[1]) * 774147527u + Folded(word[n - 1]) * 821312601u +
                        Folded(word[n / 2]) * 3087885245u;
  return hash >> (32 - kSlotBits);
}

struct WordTable {
  std::array<int16_t, kSlots> slots{};

  constexpr WordTable() {
    for (int16_t& slot : slots) slot = -1;
    for (int16_t id = 0; id < kReservedWordCount; ++id) {
      size_t slot = SlotOf(SQLReservedWords[static_cast<size_t>(id)]);
      while (slots[slot] >= 0) slot = (slot + 1) % kSlots;
      slots[slot] = id;
    }
  }
};

constexpr WordTable kTable;

constexpr bool LengthsWithinBounds() {
  for (std::string_view word : SQLReservedWords)
    if (word.size() < kMinLength || word.size() > kMaxLength) return false;
  return true;
}
static_assert(LengthsWithinBounds(), "a lookup refuses texts outside the words' lengths");

// word is upper case; text is compared after upper-casing its ASCII letters.
bool SameWord(std::string_view word, std::string_view text) {
  if (word.size() != text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (AsciiUpperChar(text[i]) != word[i]) return false;
  return true;
}

}  // namespace

int16_t FindReservedWord(std::string_view text) {
  if (text.size() < kMinLength || text.size() > kMaxLength) return -1;
  for (size_t slot = SlotOf(text);; slot = (slot + 1) % kSlots) {
    const int16_t id = kTable.slots[slot];
    if (id < 0) return -1;
    if (SameWord(SQLReservedWords[static_cast<size_t>(id)], text)) return id;
  }
}
