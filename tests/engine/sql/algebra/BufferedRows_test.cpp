// The rows a join or set operation buffers: values come back as they were read (type, bytes,
// NULL), keys as their casts, and flat keys (integers, texts) sort and compare exactly as the
// values do; the hashed join and the hashed INTERSECT and EXCEPT give the rows of the sorted walks
// in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/algebra/KMRAO.h"
#include "engine/sql/algebra/KMRBufferedRows.h"
#include "engine/sql/algebra/KMRFlatKeys.h"
#include "engine/sql/algebra/KMRJoinProbe.h"
#include "engine/sql/algebra/KMRJoinWalk.h"
#include "engine/sql/algebra/KMRSetMerge.h"
#include "platform/rtl/Collation.h"

namespace {

// One cell of a source row: its type and its value (nullopt: NULL of that type).
struct Cell {
  TKMRBaseFieldType type;
  // Integer types take the number as it is and bftFloat takes a quarter of it, so 3 gives 0.75.
  // Unset means NULL, except for bftString, which goes by text alone.
  std::optional<int64_t> number;
  std::string text;  // for text and float types: the value ("" with number unset: NULL)
};

// Clear comes first so that a cell left NULL still carries its type. An empty text is taken as
// NULL, so these rows cannot hold an empty string.
void SetCell(const Cell& cell, TKMRVariant& value) {
  value.Clear(cell.type);
  if (cell.type == bftString) {
    if (!cell.text.empty()) value.SetAsString(cell.text);
    return;
  }
  if (!cell.number) return;
  switch (cell.type) {
    case bftSmallInt: value.SetAsSmallInt(static_cast<int16_t>(*cell.number)); break;
    case bftInteger: value.SetAsInteger(static_cast<int32_t>(*cell.number)); break;
    case bftLargeInt: value.SetAsLargeInt(*cell.number); break;
    case bftCardinal: value.SetAsCardinal(static_cast<uint32_t>(*cell.number)); break;
    case bftFloat: value.SetAsFloat(static_cast<double>(*cell.number) / 4); break;
    // FAIL returns from the function, which therefore has to return void.
    default: FAIL() << "type not covered";
  }
}

// An operator giving fixed rows.
class RowSource : public TKMRAO {
 public:
  explicit RowSource(std::vector<std::vector<Cell>> rows) : TKMRAO(nullptr, nullptr, "", ""), rows_(std::move(rows)) {
    Materialized = 0;
  }
  // Reads from the row at_ stands on, so it may be called only while OwnEof is false; n is the
  // column's place in the source row.
  void GetFieldValue(int32_t n, TKMRVariant& value) override {
    SetCell(rows_[at_][static_cast<size_t>(n)], value);
  }

 protected:
  void OwnFirst() override { at_ = 0; }
  void OwnNext() override { ++at_; }
  // With no rows this is true right after OwnFirst, so GetFieldValue has nothing to be asked for.
  bool OwnEof() override { return at_ >= rows_.size(); }

 private:
  std::vector<std::vector<Cell>> rows_;
  size_t at_ = 0;
};

// Checks type, NULL state and size before the bytes: a NULL ends the check early, and memcmp needs
// both sizes equal. A failed ASSERT leaves only this helper, so the caller goes on with its next
// cell.
void ExpectSame(const TKMRVariant& expected, const TKMRVariant& got, const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(expected.DataType, got.DataType);
  ASSERT_EQ(expected.IsNull(), got.IsNull());
  if (expected.IsNull()) return;
  ASSERT_EQ(expected.DataSize, got.DataSize);
  EXPECT_EQ(0, std::memcmp(expected.Data, got.Data, static_cast<size_t>(expected.DataSize)));
}

TEST(BufferedRows, ValuesComeBackAsReadAndKeysAsTheirCasts) {
  const std::string longText = "Muñoz Álvarez, a text longer than a word";
  const std::vector<std::vector<Cell>> rows = {
      {{bftInteger, 7, ""}, {bftString, {}, "ab"}, {bftFloat, 3, ""}, {bftSmallInt, -2, ""}, {bftString, {}, longText}},
      {{bftInteger, {}, ""}, {bftString, {}, ""}, {bftFloat, {}, ""}, {bftSmallInt, {}, ""}, {bftString, {}, "ñ"}},
      {{bftInteger, -1, ""}, {bftString, {}, "1234567"}, {bftFloat, -5, ""}, {bftSmallInt, 300, ""}, {bftString, {}, ""}},
      // Texts of every size that fits a word: 2 to 8 bytes with the terminator.
      {{bftInteger, 1, ""}, {bftString, {}, "abcd"}, {bftFloat, 1, ""}, {bftSmallInt, 1, ""}, {bftString, {}, "x"}},
      {{bftInteger, 2, ""}, {bftString, {}, "abcde"}, {bftFloat, 2, ""}, {bftSmallInt, 2, ""}, {bftString, {}, "xyz"}},
      {{bftInteger, 3, ""}, {bftString, {}, "abcdef"}, {bftFloat, 3, ""}, {bftSmallInt, 3, ""}, {bftString, {}, "xy"}},
  };
  RowSource source(rows);
  TKMRBufferedRows buffered;
  // Column 2 is read by nobody; keys: column 0 as it is, column 3 cast to INTEGER, column 0 cast
  // to FLOAT, column 1 (a text) as it is.
  const std::vector<int32_t> columns = {0, 1, -1, 3, 4};
  // The keys are stored behind the columns: 5 columns and 4 keys make the width of 9 checked
  // below, and key k is found at 5 + k. One source column may feed several keys, as column 0 does
  // here.
  buffered.Read(source, columns, {0, 3, 0, 1}, {bftInteger, bftInteger, bftFloat, bftString});
  ASSERT_EQ(rows.size(), buffered.Count());
  ASSERT_EQ(9u, buffered.Width());
  TKMRVariant expected, got, copied;
  for (size_t row = 0; row < rows.size(); ++row) {
    for (size_t i = 0; i < columns.size(); ++i) {
      const std::string where = "row " + std::to_string(row) + " column " + std::to_string(i);
      // A column given as -1 keeps its place and reads as a NULL of type bftUnknown, so the
      // columns after it keep their numbers.
      if (columns[i] < 0)
        expected.Clear(bftUnknown);
      else
        SetCell(rows[row][static_cast<size_t>(columns[i])], expected);
      // The same two variants serve every cell, so each call also has to replace whatever type and
      // value the cell before left in them.
      buffered.Borrow(row, i, got);
      ExpectSame(expected, got, where);
      buffered.CopyTo(row, i, copied);
      ExpectSame(expected, copied, where + " copied");
    }
    // Source column and type of each key, in the order given to Read. The expected key is the cell
    // put through ConvertTo, so the SMALLINT -2 of the first row must come back as the INTEGER -2.
    const std::vector<std::pair<size_t, TKMRBaseFieldType>> keys = {
        {0, bftInteger}, {3, bftInteger}, {0, bftFloat}, {1, bftString}};
    for (size_t k = 0; k < keys.size(); ++k) {
      SetCell(rows[row][keys[k].first], expected);
      expected.ConvertTo(keys[k].second);
      buffered.Borrow(row, columns.size() + k, got);
      ExpectSame(expected, got, "row " + std::to_string(row) + " key " + std::to_string(k));
    }
  }
}

// The comparison the operators make on buffered keys without the integer shortcut.
TKMRCompareResult ValueCompare(const TKMRBufferedRows& x, size_t a, const TKMRBufferedRows& y, size_t b,
                               const std::vector<size_t>& keys, bool rawCodes) {
  // Keys count in their listed order: the first result other than crEqual is handed back as it is
  // and the later keys are not looked at.
  for (size_t key : keys) {
    const TKMRCompareResult c = x.Compare(a, key, y, b, key, rawCodes);
    if (c != crEqual) return c;
  }
  return crEqual;
}

// Takes ValueCompare as the measure for the flat keys: the left rows are sorted both ways, then
// each left row is compared with each right row both ways, with raw off and on. The fixed seed
// brings a failing round back on the same standard library.
TEST(FlatKeys, SortAndCompareAsTheValuesDo) {
  std::mt19937 rng(20261213);
  const TKMRBaseFieldType types[] = {bftSmallInt, bftInteger, bftLargeInt, bftCardinal, bftString};
  // Texts in Windows-1252: case, accents and digits that sort apart from their bytes.
  const char* const words[] = {"a", "A", "\xE1", "\xC1", "b", "n", "\xF1", "\xD1", "o", "10", "9", "1000123",
                               "abc", "Abc", "ab"};
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const size_t keyCount = 1 + static_cast<size_t>(round % 4);
    std::vector<TKMRBaseFieldType> keyTypes;
    // round / 4 picks the first type and k walks on from it: round 6 has 3 keys, of types[1],
    // types[2] and types[3]. Over the 60 rounds each starting type meets each count of 1 to 4 keys
    // three times.
    for (size_t k = 0; k < keyCount; ++k) keyTypes.push_back(types[(static_cast<size_t>(round) / 4 + k) % 5]);
    // Every third round draws from -3 to 3, which makes ties and equal rows on both sides common;
    // the others draw from -1000 to 1000.
    const int range = round % 3 == 0 ? 3 : 1000;
    auto makeRows = [&]() {
      std::vector<std::vector<Cell>> rows(std::uniform_int_distribution<size_t>(0, 40)(rng));
      for (auto& row : rows)
        for (TKMRBaseFieldType type : keyTypes) {
          Cell cell{type, {}, ""};
          // An integer cell falls through to the second draw, which leaves it NULL two times in
          // ten. A text cell turned down by the first draw stays NULL even if the second gives it
          // a number, because SetCell looks only at the text of a bftString.
          if (std::uniform_int_distribution<int>(0, 9)(rng) > 1 && type == bftString) {
            cell.text = words[std::uniform_int_distribution<size_t>(0, std::size(words) - 1)(rng)];
          } else if (std::uniform_int_distribution<int>(0, 9)(rng) > 1) {
            int64_t n = std::uniform_int_distribution<int64_t>(-range, range)(rng);
            if (type == bftCardinal) n = n < 0 ? 4000000000LL + n : n;  // above the signed 32-bit range
            // Multiples of 5 are moved out of the 32-bit range, so 5 becomes 50000000000, while 0
            // stays 0.
            if (type == bftLargeInt && n % 5 == 0) n *= 10000000000LL;
            cell.number = n;
          }
          row.push_back(cell);
        }
      return rows;
    };
    RowSource leftSource(makeRows()), rightSource(makeRows());
    std::vector<int32_t> columns;
    std::vector<int32_t> keyPositions;
    std::vector<size_t> keyAt;
    for (size_t k = 0; k < keyCount; ++k) {
      columns.push_back(static_cast<int32_t>(k));
      keyPositions.push_back(static_cast<int32_t>(k));
      // Read puts the keys behind the columns, so with 2 columns the keys are at 2 and 3.
      keyAt.push_back(keyCount + k);
    }
    TKMRBufferedRows left, right;
    left.Read(leftSource, columns, keyPositions, keyTypes);
    right.Read(rightSource, columns, keyPositions, keyTypes);
    TKMRFlatKeys leftKeys, rightKeys;
    ASSERT_TRUE(leftKeys.Load(left, keyAt));
    ASSERT_TRUE(rightKeys.Load(right, keyAt));
    // Left keys are compared with right keys below, so the two sets must pair, also when one side
    // drew no rows or only NULLs.
    ASSERT_TRUE(leftKeys.PairsWith(rightKeys));
    std::vector<int64_t> expected(left.Count());
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int64_t>(i);
    // A stable sort keeps rows with equal keys in reading order. SortedOrder has to match it
    // exactly, ties included, and not just give some sorted order.
    std::stable_sort(expected.begin(), expected.end(), [&](int64_t a, int64_t b) {
      return ValueCompare(left, static_cast<size_t>(a), left, static_cast<size_t>(b), keyAt, false) == crLess;
    });
    EXPECT_EQ(expected, leftKeys.SortedOrder());
    // ASSERT ends the test at the first pair that differs; two inputs of 40 rows would otherwise
    // report up to 3200 failures in a round.
    for (size_t a = 0; a < left.Count(); ++a)
      for (size_t b = 0; b < right.Count(); ++b)
        for (bool raw : {false, true})
          ASSERT_EQ(ValueCompare(left, a, right, b, keyAt, raw), leftKeys.Compare(a, rightKeys, b, raw))
              << "rows " << a << ", " << b << (raw ? " raw" : "");
  }
}

TEST(FlatKeys, DigitTextsSortAsTheCollationOrdersThem) {
  // Up to 8 digits the keys sort as codes; a 9-digit text in a round sends it to the comparison.
  std::mt19937 rng(1215);
  // Texts that are equal as numbers or begin alike, such as 0 and 00 or 1, 10 and 100, so neither
  // the numeric value nor the length alone can give the right order.
  const char* const digits[] = {"0", "00", "01", "1", "10", "100", "1000123", "12345678", "9", "99999999", "5"};
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const size_t keyCount = 1 + static_cast<size_t>(round % 2);
    std::vector<std::vector<Cell>> rows(std::uniform_int_distribution<size_t>(0, 60)(rng));
    for (auto& row : rows)
      for (size_t k = 0; k < keyCount; ++k) {
        // Odd rounds have two keys. The second is an integer in rounds 1, 5, 9 and so on, and a
        // text in rounds 3, 7, 11 and so on.
        Cell cell{k == 1 && round % 4 == 1 ? bftInteger : bftString, {}, ""};
        // Two cells in ten stay NULL. The 9-digit text can turn up only in rounds 9, 19, 29 and
        // 39, in about one text of ten, so the other rounds stay within 8 digits.
        if (std::uniform_int_distribution<int>(0, 9)(rng) > 1) {
          if (cell.type == bftInteger)
            cell.number = std::uniform_int_distribution<int64_t>(-2, 2)(rng);
          else
            cell.text = round % 10 == 9 && std::uniform_int_distribution<int>(0, 9)(rng) == 0
                            ? "123456789"
                            : digits[std::uniform_int_distribution<size_t>(0, std::size(digits) - 1)(rng)];
        }
        row.push_back(cell);
      }
    std::vector<TKMRBaseFieldType> keyTypes;
    std::vector<int32_t> columns;
    std::vector<size_t> keyAt;
    for (size_t k = 0; k < keyCount; ++k) {
      columns.push_back(static_cast<int32_t>(k));
      keyAt.push_back(k);
    }
    RowSource source(rows);
    TKMRBufferedRows buffered;
    // Without key lists Read stores the columns alone, and Load then takes those columns as keys
    // by their position.
    buffered.Read(source, columns, {}, {});
    TKMRFlatKeys keys;
    ASSERT_TRUE(keys.Load(buffered, keyAt));
    std::vector<int64_t> expected(buffered.Count());
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int64_t>(i);
    std::stable_sort(expected.begin(), expected.end(), [&](int64_t a, int64_t b) {
      return ValueCompare(buffered, static_cast<size_t>(a), buffered, static_cast<size_t>(b), keyAt, false) == crLess;
    });
    EXPECT_EQ(expected, keys.SortedOrder());
  }
}

TEST(FlatKeys, RowsAlreadyInOrderKeepItTiesIncluded) {
  auto n = [](int64_t v) { return Cell{bftInteger, v, ""}; };
  auto t = [](const char* v) { return Cell{bftString, {}, v}; };
  struct Case {
    const char* name;
    std::vector<std::vector<Cell>> rows;
    std::vector<int64_t> expected;
  };
  // The expected lists name rows by reading position, in sorted order: 1, 3, 2, 3 gives {0, 2, 1,
  // 3}, with the two 3s still in their first order. A NULL sorts ahead of values, so the last case
  // starts with row 1.
  const Case cases[] = {
      {"numbers with ties", {{n(-5)}, {n(1)}, {n(1)}, {n(7)}}, {0, 1, 2, 3}},
      // Byte order would put the accented letter last: the collation puts it before b.
      {"texts in the collation's order", {{t("a")}, {t("\xE1")}, {t("b")}, {t("b")}}, {0, 1, 2, 3}},
      {"second key decides a tie", {{n(1), t("b")}, {n(1), t("c")}, {n(2), t("a")}}, {0, 1, 2}},
      {"one row out of order", {{n(1)}, {n(3)}, {n(2)}, {n(3)}}, {0, 2, 1, 3}},
      {"second key out of order", {{n(1), t("c")}, {n(1), t("b")}}, {1, 0}},
      {"a NULL after values", {{n(1)}, {Cell{bftInteger, {}, ""}}}, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowSource source(c.rows);
    std::vector<int32_t> columns;
    std::vector<size_t> keyAt;
    // The first row tells how many keys a case has, so a case needs at least one row and all its
    // rows the same width.
    for (size_t k = 0; k < c.rows.front().size(); ++k) {
      columns.push_back(static_cast<int32_t>(k));
      keyAt.push_back(k);
    }
    TKMRBufferedRows buffered;
    buffered.Read(source, columns, {}, {});
    TKMRFlatKeys keys;
    ASSERT_TRUE(keys.Load(buffered, keyAt));
    EXPECT_EQ(c.expected, keys.SortedOrder());
  }
}

TEST(FlatKeys, TakeOnlyIntegersOrTextsOfOneType) {
  struct Case {
    const char* name;
    std::vector<std::vector<Cell>> rows;
    bool loads;
  };
  // The type of a NULL does not count: a FLOAT NULL and a text NULL load together, while a single
  // FLOAT value is refused. Among the values, one type must hold throughout, so even INTEGER and
  // SMALLINT do not mix.
  const Case cases[] = {
      {"integers and NULLs", {{{bftInteger, 1, ""}}, {{bftInteger, {}, ""}}}, true},
      {"only NULLs", {{{bftFloat, {}, ""}}, {{bftString, {}, ""}}}, true},
      {"no rows", {}, true},
      {"floats", {{{bftFloat, 1, ""}}}, false},
      {"texts", {{{bftString, {}, "12"}}, {{bftString, {}, ""}}}, true},
      {"a text and an integer", {{{bftString, {}, "12"}}, {{bftInteger, 12, ""}}}, false},
      {"two integer types", {{{bftInteger, 1, ""}}, {{bftSmallInt, 2, ""}}}, false},
  };
  for (const Case& c : cases) {
    RowSource source(c.rows);
    TKMRBufferedRows rows;
    rows.Read(source, {0}, {}, {});
    TKMRFlatKeys keys;
    EXPECT_EQ(c.loads, keys.Load(rows, {0})) << c.name;
  }
}

TEST(FlatKeys, PairOnlyKeysOfOneType) {
  // The source and the buffered rows end with each call, so the pairing below is asked of keys
  // whose rows no longer exist. Nothing here compares values through them.
  auto load = [](std::vector<std::vector<Cell>> rows, TKMRFlatKeys& keys) {
    RowSource source(std::move(rows));
    TKMRBufferedRows buffered;
    buffered.Read(source, {0}, {}, {});
    ASSERT_TRUE(keys.Load(buffered, {0}));
  };
  TKMRFlatKeys integers, smallInts, texts, nulls;
  load({{{bftInteger, 1, ""}}}, integers);
  load({{{bftSmallInt, 1, ""}}}, smallInts);
  load({{{bftString, {}, "1"}}}, texts);
  load({{{bftInteger, {}, ""}}}, nulls);
  EXPECT_TRUE(integers.PairsWith(integers));
  EXPECT_FALSE(integers.PairsWith(smallInts));
  EXPECT_FALSE(integers.PairsWith(texts));
  // Keys holding only NULLs have no type that could clash, and this must hold whichever side asks.
  EXPECT_TRUE(nulls.PairsWith(texts));
  EXPECT_TRUE(texts.PairsWith(nulls));
}

// Two inputs of seeded rows on one or two keys (by round: integers in [low, high] times scale or
// texts of words, NULL in nullsIn10 of ten), buffered, their flat keys loaded, paired and hashable, and each
// input's sorted order.
struct HashableInputs {
  // The tests unpack these members by position, so their order matters: swapping leftOrder and
  // rightOrder would still compile and would mix up the sides.
  TKMRBufferedRows left, right;
  TKMRFlatKeys leftKeys, rightKeys;
  std::vector<int64_t> leftOrder, rightOrder;
};

// Draws both inputs, loads their columns as flat keys and sorts them. The words must be printable
// ASCII, or the check for Hashable fails, and none may be empty, since an empty text is read as
// NULL. The list itself needs at least one word for the rounds with a text key.
void MakeHashableInputs(std::mt19937& rng, int round, const std::vector<const char*>& words, int64_t low, int64_t high,
                        int nullsIn10, HashableInputs& in, int64_t scale = 1) {
  const size_t keyCount = 1 + static_cast<size_t>(round % 2);
  std::vector<TKMRBaseFieldType> keyTypes;
  // round / 2 sets the first key's type and a second key gets the other one: round 1 has an
  // integer and then a text, round 3 a text and then an integer.
  for (size_t k = 0; k < keyCount; ++k) keyTypes.push_back((round / 2 + static_cast<int>(k)) % 2 ? bftString : bftInteger);
  auto makeRows = [&]() {
    std::vector<std::vector<Cell>> rows(std::uniform_int_distribution<size_t>(0, 30)(rng));
    for (auto& row : rows)
      for (TKMRBaseFieldType type : keyTypes) {
        Cell cell{type, {}, ""};
        // The draw runs from 0 to 9, so with nullsIn10 at 3 the results 0, 1 and 2 leave the cell
        // NULL.
        if (std::uniform_int_distribution<int>(0, 9)(rng) >= nullsIn10) {
          if (type == bftString)
            cell.text = words[std::uniform_int_distribution<size_t>(0, words.size() - 1)(rng)];
          else
            cell.number = std::uniform_int_distribution<int64_t>(low, high)(rng) * scale;
        }
        row.push_back(cell);
      }
    return rows;
  };
  RowSource leftSource(makeRows()), rightSource(makeRows());
  std::vector<int32_t> columns;
  std::vector<size_t> keyAt;
  for (size_t k = 0; k < keyCount; ++k) {
    columns.push_back(static_cast<int32_t>(k));
    keyAt.push_back(k);
  }
  in.left.Read(leftSource, columns, {}, {});
  in.right.Read(rightSource, columns, {}, {});
  ASSERT_TRUE(in.leftKeys.Load(in.left, keyAt) && in.rightKeys.Load(in.right, keyAt) &&
              in.leftKeys.PairsWith(in.rightKeys));
  // The join probe and the set lookup rely on hashing, so an unfit word has to fail here and not
  // show up later as a puzzling difference in rows.
  ASSERT_TRUE(in.leftKeys.Hashable() && in.rightKeys.Hashable());
  in.leftOrder = in.leftKeys.SortedOrder();
  in.rightOrder = in.rightKeys.SortedOrder();
}

// Runs the sorted walk and the probe over the same keys and expects the same pairs in the same
// sequence. The walk names rows by their place in the sorted orders and the probe by row number,
// so the walk's pairs are translated before they are compared.
TEST(JoinProbe, GivesTheSortedWalksRowsInItsOrder) {
  std::mt19937 rng(1213);
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    HashableInputs inputs;
    // Integers close together are found by their number, spread ones by hashing: both ways.
    const int64_t scale = round % 8 < 4 ? 1 : int64_t{1} << 40;
    MakeHashableInputs(rng, round, {"a", "A", "b", "10", "9", "ab", "a b", "Ab"}, -3, 3, 2, inputs, scale);
    // A failed ASSERT in MakeHashableInputs returns only from that function; without this check
    // the round would go on with half-filled inputs.
    if (HasFatalFailure()) return;
    const auto& [left, right, leftKeys, rightKeys, leftOrder, rightOrder] = inputs;
    std::function<bool(int64_t, int64_t)> residual;
    // Works on row numbers, not on places in the sorted order: left 1 with right 3 gives 16 and is
    // refused, left 1 with right 1 gives 10 and is kept. In the other rounds the function stays
    // empty.
    if (round % 3 == 0) residual = [](int64_t l, int64_t r) { return (l * 7 + r * 3) % 4 != 0; };
    for (TKMRJoinType kind : {TKMRJoinType::Inner, TKMRJoinType::Left, TKMRJoinType::Right}) {
      std::vector<std::pair<int64_t, int64_t>> walked, probed;
      TKMRJoinWalkInput walk;
      walk.Kind = kind;
      walk.LeftCount = static_cast<int64_t>(leftOrder.size());
      walk.RightCount = static_cast<int64_t>(rightOrder.size());
      // The walk passes places in the sorted orders while the keys expect row numbers: with
      // leftOrder {2, 0, 1}, l = 0 means row 2.
      walk.Compare = [&](int64_t l, int64_t r) {
        return leftKeys.Compare(static_cast<size_t>(leftOrder[static_cast<size_t>(l)]), rightKeys,
                                static_cast<size_t>(rightOrder[static_cast<size_t>(r)]), true);
      };
      // Set only when there is a residual: a lambda around an empty std::function would itself
      // count as set and would throw when called.
      if (residual)
        walk.Residual = [&](int64_t l, int64_t r) {
          return residual(leftOrder[static_cast<size_t>(l)], rightOrder[static_cast<size_t>(r)]);
        };
      RunJoinWalk(walk, [&](int64_t l, int64_t r) {
        // A negative place stands for the missing side of an outer join. It must not be looked up
        // in the order and becomes -1, the value expected from the probe too.
        walked.push_back({l < 0 ? -1 : leftOrder[static_cast<size_t>(l)], r < 0 ? -1 : rightOrder[static_cast<size_t>(r)]});
      });
      TKMRJoinProbeInput probe;
      probe.Kind = kind;
      probe.LeftKeys = &leftKeys;
      probe.RightKeys = &rightKeys;
      // The probe gets the sorted order of one side, which sets the sequence of its result, and
      // only the row count of the other. The right side leads in a right join, the left side in
      // the inner and left joins.
      if (kind == TKMRJoinType::Right) {
        probe.RightOrder = rightOrder;
        probe.LeftCount = static_cast<int64_t>(left.Count());
      } else {
        probe.LeftOrder = leftOrder;
        probe.RightCount = static_cast<int64_t>(right.Count());
      }
      // The probe already speaks in row numbers, so the residual goes in as it is, empty or not.
      probe.Residual = residual;
      RunJoinProbe(probe, [&](int64_t l, int64_t r) { probed.push_back({l, r}); });
      EXPECT_EQ(walked, probed) << (kind == TKMRJoinType::Left    ? "left join"
                                    : kind == TKMRJoinType::Right ? "right join"
                                                                  : "inner join");
    }
  }
}

// The merge's row comparison over the inputs sorted (rows named by side and place in their order).
std::function<TKMRCompareResult(int, int64_t, int, int64_t)> MergeCompare(const HashableInputs& in) {
  // The inputs are held by reference, so the returned function must not outlive them. Side 0 is
  // the left input, and both arguments may name the same side.
  return [&in](int s1, int64_t r1, int s2, int64_t r2) {
    const TKMRFlatKeys& a = s1 == 0 ? in.leftKeys : in.rightKeys;
    const TKMRFlatKeys& b = s2 == 0 ? in.leftKeys : in.rightKeys;
    const int64_t x = (s1 == 0 ? in.leftOrder : in.rightOrder)[static_cast<size_t>(r1)];
    const int64_t y = (s2 == 0 ? in.leftOrder : in.rightOrder)[static_cast<size_t>(r2)];
    // The raw flag is off, as in the comparison SortedOrder is tested against: the merge walks
    // those orders and needs the same ordering.
    return a.Compare(static_cast<size_t>(x), b, static_cast<size_t>(y), false);
  };
}

// INTERSECT and EXCEPT found by hash, UNION merged on the flat keys directly.
TEST(SetLookupAndFlatUnion, GiveTheSortedMergesRowsInItsOrder) {
  std::mt19937 rng(1214);
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Few values, NULLs among them (0 and NULL hash alike): many equal rows on both sides.
    HashableInputs inputs;
    MakeHashableInputs(rng, round, {"a", "b", "10", "9", "ab", "a b", "Ab"}, -1, 2, 3, inputs);
    if (HasFatalFailure()) return;
    const auto& [left, right, leftKeys, rightKeys, leftOrder, rightOrder] = inputs;
    for (TKMRSetKind kind : {TKMRSetKind::Union, TKMRSetKind::Intersect, TKMRSetKind::Except}) {
      // Each entry is a side, 0 for left and 1 for right, with a row number of that input, so a
      // row taken from the wrong side fails even when its values are equal.
      std::vector<std::pair<int, int64_t>> merged, found;
      TKMRSetMergeInput merge;
      merge.Kind = kind;
      merge.LeftCount = static_cast<int64_t>(leftOrder.size());
      merge.RightCount = static_cast<int64_t>(rightOrder.size());
      merge.Compare = MergeCompare(inputs);
      RunSetMerge(merge, [&](int side, int64_t row) {
        merged.push_back({side, (side == 0 ? leftOrder : rightOrder)[static_cast<size_t>(row)]});
      });
      // A union can give rows of both inputs and so needs both orders. The lookup follows the left
      // order alone, its flag choosing INTERSECT when true and EXCEPT when false, and the rows it
      // gives are recorded under side 0.
      if (kind == TKMRSetKind::Union)
        RunFlatUnion(leftKeys, rightKeys, leftOrder, rightOrder, found);
      else
        RunSetLookup(leftKeys, rightKeys, right.Count(), leftOrder, kind == TKMRSetKind::Intersect,
                     [&](int64_t row) { found.push_back({0, row}); });
      EXPECT_EQ(merged, found) << static_cast<int>(kind);
    }
  }
}

TEST(FlatKeys, HashOnlyTextsThatTheCollationTellsApartByTheirBytes) {
  struct Case {
    const char* name;
    std::string text;
    bool hashable;
  };
  const Case cases[] = {{"printable ASCII", "Abc 10-9", true},
                        {"an accented letter", "\xF1", false},
                        {"a control character", std::string("a\x01"), false},
                        {"a soft hyphen", "a\xAD", false}};
  for (const Case& c : cases) {
    // The second row is a NULL of another type, which must neither stop Load nor change whether
    // the keys can be hashed.
    RowSource source({{{bftString, {}, c.text}}, {{bftInteger, {}, ""}}});
    TKMRBufferedRows rows;
    rows.Read(source, {0}, {}, {});
    TKMRFlatKeys keys;
    ASSERT_TRUE(keys.Load(rows, {0})) << c.name;
    EXPECT_EQ(c.hashable, keys.Hashable()) << c.name;
  }
  // What hashing relies on: no two printable ASCII texts are equal under the collation (here every
  // text of one and two characters).
  std::vector<std::string> texts;
  // The 95 characters from 0x20 to 0x7E give 95 + 95 * 95 = 9120 texts. The counter ends at 0x7F,
  // which still fits a signed char.
  for (char a = 0x20; a <= 0x7E; ++a) {
    texts.push_back(std::string(1, a));
    for (char b = 0x20; b <= 0x7E; ++b) texts.push_back(std::string{a, b});
  }
  // Sorting by the collation itself brings texts it holds equal next to each other, so checking
  // neighbours stands in for comparing all of the roughly 41.6 million pairs.
  std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
    return rtl::CollateCompare(a, b) < 0;
  });
  for (size_t i = 1; i < texts.size(); ++i)
    ASSERT_NE(0, rtl::CollateCompare(texts[i - 1], texts[i])) << texts[i - 1] << " / " << texts[i];
}

}  // namespace
