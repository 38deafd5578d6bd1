// TKMRBufferedRows: the rows of an operator read once into memory, for the operators that pair
// rows of two inputs (join, set operations). Each row holds copies of the chosen columns' values,
// then, for each key, a copy of a column's value cast to the key's comparison type, so that both
// inputs sort and compare their keys in one type.
//
// The values are kept flat: one cell per value read (a column nobody reads takes no room) with its type, size and NULL flag; a value of at
// most 8 bytes sits in its cell, a longer one in one byte area (each value 8-byte aligned), instead
// of a heap value per cell. A key whose column already has the key's type shares the column's
// bytes. A value read back is the one stored: same type, same bytes, NULL kept with its type.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/values/variant/KMRVariant.h"

class TKMRAO;

class TKMRBufferedRows {
 public:
  // A stored value as it is kept: its bytes (valid while the rows are), size, type and NULL flag.
  struct Bytes {
    const void* Data = nullptr;
    int32_t Size = 0;
    TKMRBaseFieldType Type = bftUnknown;
    bool Null = true;
  };

  // Reads every row of input (from First). columns: the operator's column numbers to keep (-1: a
  // column nobody reads, kept as NULL); keys: positions in columns; keyTypes: the type each key is
  // cast to. Rows read before are dropped.
  // keep, when given, is asked first for each row with its keys cast to their types (no NULL
  // among them): a row it refuses, and a row with a NULL key, is left out before any of its
  // values is copied.
  using KeyTest = std::function<bool(const std::vector<TKMRVariant>& keys)>;
  void Read(TKMRAO& input, const std::vector<int32_t>& columns, const std::vector<int32_t>& keys,
            const std::vector<TKMRBaseFieldType>& keyTypes, const KeyTest& keep = nullptr);
  size_t Count() const { return count_; }
  // Values per row: the columns, then the cast keys.
  size_t Width() const { return width_; }
  // Value i of row as a value borrowing the stored bytes: valid until the rows are read again or
  // go.
  void Borrow(size_t row, size_t i, TKMRVariant& value) const { Give(row, i, value, false); }
  // Value i of row as stored, without a value made of it (what Borrow gives), into bytes. Set
  // member by member: a whole struct built and copied makes the compiler merge the small members
  // through the stack, which stalls the store on every call.
  void StoredBytes(size_t row, size_t i, Bytes& bytes) const {
    const Cell& cell = At(row, i);
    bytes.Data = BytesOf(cell);
    bytes.Size = cell.Size;
    bytes.Type = cell.Type;
    bytes.Null = cell.Null != 0;
  }
  // Value i of row copied into value.
  void CopyTo(size_t row, size_t i, TKMRVariant& value) const { Give(row, i, value, true); }
  // Value i of every row as a 64-bit integer (0 when NULL, with nulls[row] set) when every
  // non-NULL one is an integer of one type (type: that one, bftUnknown when all are NULL), which
  // compares as its number does; false otherwise.
  bool IntegerColumn(size_t i, std::vector<int64_t>& values, std::vector<uint8_t>& nulls,
                     TKMRBaseFieldType& type) const;
  // Value i of every row as its text up to the terminator (empty when NULL, with nulls[row] set)
  // when every non-NULL one is an 8-bit text (CHAR or STRING) of one type; false otherwise. The
  // texts point into these rows.
  bool TextColumn(size_t i, std::vector<std::string_view>& texts, std::vector<uint8_t>& nulls,
                  TKMRBaseFieldType& type) const;
  // Compares value i of row a here with value j of row b of other (TKMRVariant::Compare, case
  // sensitive, whole values).
  TKMRCompareResult Compare(size_t a, size_t i, const TKMRBufferedRows& other, size_t b, size_t j,
                            bool rawCodes) const;

 private:
  struct Cell {
    uint64_t Word;  // the value itself when Inline, else its offset in bytes_ (in words)
    int32_t Size;
    TKMRBaseFieldType Type;
    uint8_t Null;
    uint8_t Inline;
  };
  static_assert(std::endian::native == std::endian::little && sizeof(Cell) == 16 && offsetof(Cell, Size) == 8 &&
                    offsetof(Cell, Type) == 12 && offsetof(Cell, Null) == 13 && offsetof(Cell, Inline) == 14,
                "CellRest lays the members out as the cell holds them");
  void Append(const TKMRVariant& value);
  void Append(const void* data, int32_t dataSize, TKMRBaseFieldType type) {
    if (dataSize > static_cast<int32_t>(sizeof(uint64_t))) {
      AppendLong(data, dataSize, type);
      return;
    }
    // Read as at most two numbers, straight into the word: bytes copied one by one into a word
    // that is then read whole stall the read until the bytes are stored. Sizes 5 to 7 read two
    // overlapping 4-byte numbers, 3 a 2-byte and a 1-byte one (the bytes both hold are alike).
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint64_t word = 0;
    switch (dataSize) {
      case 1: word = bytes[0]; break;
      case 2: { uint16_t v; std::memcpy(&v, bytes, 2); word = v; break; }
      case 3: { uint16_t v; std::memcpy(&v, bytes, 2); word = v | uint64_t{bytes[2]} << 16; break; }
      case 4: { uint32_t v; std::memcpy(&v, bytes, 4); word = v; break; }
      case 5:
      case 6:
      case 7: {
        uint32_t low, high;
        std::memcpy(&low, bytes, 4);
        std::memcpy(&high, bytes + dataSize - 4, 4);
        word = low | uint64_t{high} << (8 * (dataSize - 4));
        break;
      }
      case 8: std::memcpy(&word, bytes, 8); break;
      default: break;
    }
    PushCell(word, CellRest(dataSize, type, 0, 1));
  }
  // A cell's members after its word (size, type, NULL and inline flags) as one 8-byte number, laid
  // out as the cell holds them. A cell is written and copied as two 8-byte moves: a later read of
  // any member then comes whole out of one earlier move (a cell put together from its small
  // members and read back as a whole stalls every append).
  static uint64_t CellRest(int32_t size, TKMRBaseFieldType type, uint8_t null, uint8_t isInline) {
    return uint64_t{static_cast<uint32_t>(size)} | uint64_t{type} << 32 | uint64_t{null} << 40 |
           uint64_t{isInline} << 48;
  }
  void PushCell(uint64_t word, uint64_t rest) {
    Cell& cell = cells_.emplace_back();
    cell.Word = word;
    std::memcpy(reinterpret_cast<unsigned char*>(&cell) + offsetof(Cell, Size), &rest, sizeof rest);
  }
  // Appends a copy of cell at of this store.
  void PushCopy(size_t at) {
    const uint64_t word = cells_[at].Word;
    uint64_t rest;
    std::memcpy(&rest, reinterpret_cast<const unsigned char*>(&cells_[at]) + offsetof(Cell, Size), sizeof rest);
    PushCell(word, rest);
  }
  // A value of more than 8 bytes, into the byte area.
  void AppendLong(const void* data, int32_t dataSize, TKMRBaseFieldType type);
  // Value i of every row taken by take, when every non-NULL one is of a type accepts and all
  // are of one type (type: that one, bftUnknown when all are NULL); NULL rows flagged in nulls.
  template <typename T, typename Accepts, typename Take>
  bool Column(size_t i, std::vector<T>& values, std::vector<uint8_t>& nulls, TKMRBaseFieldType& type, Accepts accepts,
              Take take) const;
  void Give(size_t row, size_t i, TKMRVariant& value, bool copy) const;
  const Cell& At(size_t row, size_t i) const {
    static constexpr Cell kUnread{0, 0, bftUnknown, 1, 0};
    return slots_[i] < 0 ? kUnread : cells_[row * stored_ + static_cast<size_t>(slots_[i])];
  }
  const void* BytesOf(const Cell& cell) const {
    return cell.Inline != 0 ? static_cast<const void*>(&cell.Word) : static_cast<const void*>(bytes_.data() + cell.Word);
  }

  size_t width_ = 0;
  size_t count_ = 0;
  // Value i of a row is cell slots_[i] of the row's stored_ cells; a column nobody reads (-1) has
  // none and is NULL.
  std::vector<int32_t> slots_;
  size_t stored_ = 0;
  // The two values Compare borrows into, kept from call to call.
  mutable TKMRVariant first_, second_;
  std::vector<Cell> cells_;
  std::vector<uint64_t> bytes_;  // 8-byte words: every value starts aligned
};

// An operator whose current row's columns are values of buffered rows: they can be taken as
// stored, without a value made of each.
class TKMRBufferedRowSource {
 public:
  virtual ~TKMRBufferedRowSource() = default;
  // Column n of the current row as GetFieldValue would give it; false when GetFieldValue must be
  // asked (a column computed or kept elsewhere).
  virtual bool CurrentBytes(int32_t n, TKMRBufferedRows::Bytes& bytes) = 0;
};
