// The prepared field-against-constant test of scan conditions: for every row it either leaves the
// row to the expression (undecided) or gives exactly what the expression itself gives, over
// numbers of every width, texts with case, accents, control characters, empty and NULL values,
// the constant on either side and ANDs of comparisons, in the record buffer and in the stored
// form of the record; the shapes it does not take are not prepared at all.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/expressions/KMRExprFieldCompare.h"
#include "engine/values/expressions/KMRExpression.h"
#include "tests/engine/values/support/KMRTestCursor.h"

namespace {

class ExprFieldCompare : public ::testing::Test {
 protected:
  void SetUp() override {
    TKMRFieldDefs defs;
    // A MEMO first: its stored form is shorter than its buffer slot, so every field after it lies
    // elsewhere in a stored record.
    BuildTestFieldDefs(defs, {{"x", aftMemo},
                              {"s", aftString, 8},
                              {"i", aftInteger},
                              {"m", aftSmallInt},
                              {"l", aftLargeInt},
                              {"f", aftFloat},
                              {"c", aftChar, 3}});
    TKMRIndexDefs indexes;
    TKMRConstraintDefs constraints;
    cursor.CreateTable(defs, indexes, constraints);
    cursor.OpenTable(nullptr, nullptr, nullptr);
    const std::vector<std::vector<std::optional<std::string>>> rows = {
        {std::nullopt, "Ana", "1", "-2", "5000000000", "1.5", "ab"},
        {std::nullopt, "ana", "2", "7", "-1", "2", "AB"},
        {std::nullopt, "ANA", "-7", "0", "2", "-0.5", "b"},
        {std::nullopt, std::nullopt, "3", std::nullopt, "0", std::nullopt, std::nullopt},
        {std::nullopt, "", std::nullopt, "3", std::nullopt, "3", ""},
        {std::nullopt, "\xC1na", "2", "2", "2", "2", "\xE1" "b"},
        {std::nullopt, "An\x01", "0", "1", "1", "1e300", "a\x7F"},
        {std::nullopt, "zeta b", "2147483647", "-32768", "-9223372036854775807", "-1e-9", "z"},
    };
    for (const auto& row : rows) cursor.AppendRecord(row);
  }

  // Prepares the filter and compares its test with the expression on every row; the number of
  // rows it decided.
  int Check(const std::string& text, bool caseInsensitive, bool expectPrepared) {
    TKMRExpression e;
    e.ParseFilter(&cursor, text, caseInsensitive, false);
    e.SetRecordBuffer(cursor.RecordBuffer, false);
    TKMRExprFieldCompare compare;
    EXPECT_EQ(compare.Prepare(e, cursor.RecordBuffer), expectPrepared) << text;
    if (!compare.IsPrepared()) return 0;
    // The stored form: each field's bytes at its stored offset, the NULL bitmap first.
    TKMRExprFieldCompare stored;
    EXPECT_TRUE(stored.PrepareStored(compare, cursor.FieldDefs)) << text;
    std::vector<uint8_t> record(static_cast<size_t>(cursor.FieldDefs.GetStoredRecordSize()));
    int decided = 0;
    cursor.First();
    for (int row = 0; cursor.GetRecord(grmNext) == grOK; ++row) {
      const TKMRExprFieldCompare::TTruth truth = compare.Test();
      const auto* buffer = static_cast<const uint8_t*>(cursor.RecordBuffer);
      std::memcpy(record.data(), buffer, static_cast<size_t>(cursor.FieldDefs.GetNullBitmapSize()));
      for (int32_t f = 0; f < cursor.FieldDefs.GetCount(); ++f) {
        const TKMRFieldDef& def = *cursor.FieldDefs.GetItem(f);
        std::memcpy(record.data() + def.StoredOffset, buffer + def.MemoryOffset, static_cast<size_t>(def.StoredSize));
      }
      EXPECT_EQ(stored.Test(record.data()), truth) << text << " row " << row;
      if (truth == TKMRExprFieldCompare::Undecided) continue;
      ++decided;
      EXPECT_EQ(truth == TKMRExprFieldCompare::True, e.GetBoolean()) << text << " (ci " << caseInsensitive
                                                                     << ") row " << row;
    }
    return decided;
  }

  TKMRTestDatabase database;
  TKMRTestCursor cursor{database, "t"};
};

TEST_F(ExprFieldCompare, DecidedRowsAgreeWithTheExpression) {
  // filter, rows decided (of 8) without and with case-insensitivity.
  struct Case {
    const char* filter;
    int decided;
    int decidedIgnoringCase;
  };
  const std::vector<Case> cases = {
      {"i = 2", 7, 7},
      {"2 = i", 7, 7},
      {"i <> 2", 7, 7},
      {"i < 2", 7, 7},
      {"i > 0", 7, 7},
      {"i <= 0", 7, 7},
      {"i >= 2147483647", 7, 7},
      {"0 >= i", 7, 7},
      // The constant first, every order: less and greater seen from the other side.
      {"2 < i", 7, 7},
      {"2 > i", 7, 7},
      {"2 <= i", 7, 7},
      {"2 <> i", 7, 7},
      {"2.5 > m", 7, 7},  // an integer field against a FLOAT constant
      {"1 < f", 7, 7},    // a FLOAT field against an integer constant
      {"m = 7", 7, 7},
      {"l > 4999999999", 7, 7},
      {"l = 2.0", 7, 7},
      {"f < 2", 7, 7},
      {"f >= 1.5", 7, 7},
      {"1.5 < f", 7, 7},
      {"f = 2", 7, 7},
      {"i = 2 AND f = 2", 8, 8},  // a row with one NULL is decided by the other
      {"i > 0 AND m > 0 AND l > 0", 7, 7},  // one false comparison decides a row
      // Texts: rows with a NULL (an empty text is stored as NULL) or a text outside printable
      // ASCII that differs are left.
      {"s = 'Ana'", 4, 4},
      {"'ana' = s", 4, 4},
      {"s <> 'ANA'", 4, 4},
      {"s = 'zeta b'", 4, 4},
      {"s = '\xC1na'", 1, 1},
      {"c = 'ab'", 4, 4},
      {"c <> 'AB'", 4, 4},
      {"s = 'Ana' AND c = 'ab'", 4, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Check(c.filter, false, true), c.decided) << c.filter;
    EXPECT_EQ(Check(c.filter, true, true), c.decidedIgnoringCase) << c.filter;
  }
}

TEST_F(ExprFieldCompare, OtherShapesAreNotPrepared) {
  for (const char* filter : {"s < 'b'", "s LIKE 'A%'", "i = 1 OR i = 2", "i + 1 = 2", "i = m", "s = 2", "i = '2'",
                             "s IS NULL", "NOT i = 2", "i IN (1, 2)", "s = NULL", "i = NULL", "i BETWEEN 1 AND 2", "i > -7", "s = ''",
                             "i = 2 AND s LIKE 'a%'"})
    Check(filter, false, false);
}

}  // namespace
