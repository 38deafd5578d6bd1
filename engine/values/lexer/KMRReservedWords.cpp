#include "engine/values/lexer/KMRReservedWords.h"

#include <bit>
#include <cstring>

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

// The words' characters by chunks, for the comparison: two chunks of 2, 4 or 8 bytes (as the
// length allows) at the start and at the end of a word, overlapping in the middle, and for a word
// longer than 16 one 8-byte chunk more from its ninth character on, each read as one number with
// the case bit of every byte cleared. A text of the word's length matches the chunks of a word of
// letters exactly when it is the word in any case of its letters (a letter and its other case
// differ in that bit only, and no other byte folds onto a letter); "_" and "-" fold onto other
// bytes as well (DEL, carriage return), so a word that has them is compared character by
// character after its chunks matched.
struct WordChunks {
  uint64_t head = 0, middle = 0, tail = 0;
  uint8_t length = 0;
  bool lettersOnly = true;
};

constexpr uint64_t FoldedChunk(std::string_view word, size_t at, size_t bytes) {
  uint64_t chunk = 0;
  for (size_t i = 0; i < bytes; ++i) {
    const size_t shift = std::endian::native == std::endian::little ? i : bytes - 1 - i;
    chunk |= static_cast<uint64_t>(Folded(word[at + i])) << (8 * shift);
  }
  return chunk;
}

constexpr size_t ChunkBytes(size_t length) { return length >= 8 ? 8 : length >= 4 ? 4 : 2; }

constexpr std::array<WordChunks, kReservedWordCount> kChunks = [] {
  std::array<WordChunks, kReservedWordCount> chunks{};
  for (size_t id = 0; id < chunks.size(); ++id) {
    const std::string_view word = SQLReservedWords[id];
    const size_t n = word.size(), bytes = ChunkBytes(n);
    WordChunks& c = chunks[id];
    c.length = static_cast<uint8_t>(n);
    c.head = FoldedChunk(word, 0, bytes);
    c.tail = FoldedChunk(word, n - bytes, bytes);
    if (n > 16) c.middle = FoldedChunk(word, 8, 8);
    for (char ch : word) c.lettersOnly = c.lettersOnly && ch >= 'A' && ch <= 'Z';
  }
  return chunks;
}();

template <typename Chunk>
Chunk LoadFolded(const char* at) {
  Chunk chunk;
  std::memcpy(&chunk, at, sizeof chunk);
  return static_cast<Chunk>(chunk & static_cast<Chunk>(0xDFDFDFDFDFDFDFDFull));
}

template <typename Chunk>
bool SameChunks(const WordChunks& word, std::string_view text) {
  const size_t n = text.size();
  return uint64_t{LoadFolded<Chunk>(text.data())} == word.head &&
         uint64_t{LoadFolded<Chunk>(text.data() + n - sizeof(Chunk))} == word.tail;
}

// word is upper case; text is compared after upper-casing its ASCII letters.
bool SameWord(std::string_view word, std::string_view text) {
  if (word.size() != text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (AsciiUpperChar(text[i]) != word[i]) return false;
  return true;
}

// Whether text (of the word's length) is the word id.
bool IsWord(int16_t id, std::string_view text) {
  const WordChunks& word = kChunks[static_cast<size_t>(id)];
  const size_t n = text.size();
  bool same;
  if (n >= 8)
    same = SameChunks<uint64_t>(word, text) && (n <= 16 || LoadFolded<uint64_t>(text.data() + 8) == word.middle);
  else if (n >= 4)
    same = SameChunks<uint32_t>(word, text);
  else
    same = SameChunks<uint16_t>(word, text);
  return same && (word.lettersOnly || SameWord(SQLReservedWords[static_cast<size_t>(id)], text));
}

}  // namespace

int16_t FindReservedWord(std::string_view text) {
  if (text.size() < kMinLength || text.size() > kMaxLength) return -1;
  for (size_t slot = SlotOf(text);; slot = (slot + 1) % kSlots) {
    const int16_t id = kTable.slots[slot];
    if (id < 0) return -1;
    if (kChunks[static_cast<size_t>(id)].length == text.size() && IsWord(id, text)) return id;
  }
}
