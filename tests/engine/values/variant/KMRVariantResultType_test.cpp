// The result-type matrices of the engine written out by hand, one row per left operand, so that a
// slip in the rules shows as a cell that differs.
#include "engine/values/variant/KMRVariantResultType.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/values/variant/KMRFieldTypesCatalog.h"

namespace {

// Column order: the storage types 1 to 24.
const char* const kColumns = "C WC S WS SI SM IN LI BY WO CA SG FL EX DA TI DT BL ME WM LO CU BS VB";

const std::map<std::string, int> kAbbrev = {
    {"-", 0},   {"C", 1},   {"WC", 2},  {"S", 3},   {"WS", 4},  {"SI", 5},  {"SM", 6},  {"IN", 7},  {"LI", 8},
    {"BY", 9},  {"WO", 10}, {"CA", 11}, {"SG", 12}, {"FL", 13}, {"EX", 14}, {"DA", 15}, {"TI", 16}, {"DT", 17},
    {"BL", 18}, {"ME", 19}, {"WM", 20}, {"LO", 21}, {"CU", 22}, {"BS", 23}, {"VB", 24},
};

//                       C  WC S  WS SI SM IN LI BY WO CA SG FL EX DA TI DT BL ME WM LO CU BS VB
const char* const kMode0[24] = {
    /* CHAR       */ "C  WC S  WS C  C  C  C  C  C  C  C  C  C  C  C  C  -  C  WC C  C  -  -",
    /* WIDECHAR   */ "WC WC WC WS WC WC WC WC WC WC WC WC WC WC WC WC WC -  WC WC WC WC -  -",
    /* STRING     */ "S  WC S  WS S  S  S  S  S  S  S  S  S  S  S  S  S  -  S  WS S  S  -  -",
    /* WIDESTRING */ "WS WS WS WS WS WS WS WS WS WS WS WS WS WS WS WS WS -  WS WS WS WS -  -",
    /* SHORTINT   */ "C  WC S  WS SI SM IN LI SM IN LI SG FL EX DA TI DT -  -  -  SI CU -  -",
    /* SMALLINT   */ "C  WC S  WS SM SM IN LI SM IN LI SG FL EX DA TI DT -  -  -  SM CU -  -",
    /* INTEGER    */ "C  WC S  WS IN IN IN LI IN IN LI SG FL EX DA TI DT -  -  -  IN CU -  -",
    /* LARGEINT   */ "C  WC S  WS LI LI LI LI LI LI LI SG FL EX DA TI DT -  -  -  LI CU -  -",
    /* BYTE       */ "C  WC S  WS SM SM IN LI BY WO CA SG FL EX DA TI DT -  -  -  BY CU -  -",
    /* WORD       */ "C  WC S  WS IN IN IN LI WO WO CA SG FL EX DA TI DT -  -  -  WO CU -  -",
    /* CARDINAL   */ "C  WC S  WS LI LI LI LI CA CA CA SG FL EX DA TI DT -  -  -  CA CU -  -",
    /* SINGLE     */ "C  WC S  WS SG SG SG SG SG SG SG SG FL EX DA TI DT -  -  -  SG CU -  -",
    /* FLOAT      */ "C  WC S  WS FL FL FL FL FL FL FL FL FL EX DA TI DT -  -  -  FL CU -  -",
    /* EXTENDED   */ "C  WC S  WS EX EX EX EX EX EX EX EX EX EX DA TI DT -  -  -  EX CU -  -",
    /* DATE       */ "C  WC S  WS DA DA DA DA DA DA DA DA DA DA DA DT DT -  -  -  -  -  -  -",
    /* TIME       */ "C  WC S  WS TI TI TI TI TI TI TI TI TI TI DT TI DT -  -  -  -  -  -  -",
    /* DATETIME   */ "C  WC S  WS DT DT DT DT DT DT DT DT DT DT DT DT DT -  -  -  -  -  -  -",
    /* BLOB       */ "-  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -",
    /* MEMO       */ "C  WC S  WS -  -  -  -  -  -  -  -  -  -  -  -  -  -  C  WC -  -  -  -",
    /* WIDEMEMO   */ "WC WC WS WS -  -  -  -  -  -  -  -  -  -  -  -  -  -  WC WC -  -  -  -",
    /* LOGICAL    */ "C  WC S  WS SI SM IN LI BY WO CA SG FL EX -  -  -  -  -  -  LO -  -  -",
    /* CURRENCY   */ "C  WC S  WS CU CU CU CU CU CU CU SG FL EX -  -  -  -  -  -  -  CU -  -",
    /* BYTES      */ "-  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -",
    /* VARBYTES   */ "-  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -",
};

// The comparison mode differs only where a text meets a date type: the date type wins.
//                       C  WC S  WS SI SM IN LI BY WO CA SG FL EX DA TI DT BL ME WM LO CU BS VB
const char* const kMode1[24] = {
    /* CHAR       */ "C  WC S  WS C  C  C  C  C  C  C  C  C  C  DA TI DT -  C  WC C  C  -  -",
    /* WIDECHAR   */ "WC WC WC WS WC WC WC WC WC WC WC WC WC WC DA TI DT -  WC WC WC WC -  -",
    /* STRING     */ "S  WC S  WS S  S  S  S  S  S  S  S  S  S  DA TI DT -  S  WS S  S  -  -",
    /* WIDESTRING */ "WS WS WS WS WS WS WS WS WS WS WS WS WS WS DA TI DT -  WS WS WS WS -  -",
    /* SHORTINT   */ "C  WC S  WS SI SM IN LI SM IN LI SG FL EX DA TI DT -  -  -  SI CU -  -",
    /* SMALLINT   */ "C  WC S  WS SM SM IN LI SM IN LI SG FL EX DA TI DT -  -  -  SM CU -  -",
    /* INTEGER    */ "C  WC S  WS IN IN IN LI IN IN LI SG FL EX DA TI DT -  -  -  IN CU -  -",
    /* LARGEINT   */ "C  WC S  WS LI LI LI LI LI LI LI SG FL EX DA TI DT -  -  -  LI CU -  -",
    /* BYTE       */ "C  WC S  WS SM SM IN LI BY WO CA SG FL EX DA TI DT -  -  -  BY CU -  -",
    /* WORD       */ "C  WC S  WS IN IN IN LI WO WO CA SG FL EX DA TI DT -  -  -  WO CU -  -",
    /* CARDINAL   */ "C  WC S  WS LI LI LI LI CA CA CA SG FL EX DA TI DT -  -  -  CA CU -  -",
    /* SINGLE     */ "C  WC S  WS SG SG SG SG SG SG SG SG FL EX DA TI DT -  -  -  SG CU -  -",
    /* FLOAT      */ "C  WC S  WS FL FL FL FL FL FL FL FL FL EX DA TI DT -  -  -  FL CU -  -",
    /* EXTENDED   */ "C  WC S  WS EX EX EX EX EX EX EX EX EX EX DA TI DT -  -  -  EX CU -  -",
    /* DATE       */ "DA DA DA DA DA DA DA DA DA DA DA DA DA DA DA DT DT -  -  -  -  -  -  -",
    /* TIME       */ "TI TI TI TI TI TI TI TI TI TI TI TI TI TI DT TI DT -  -  -  -  -  -  -",
    /* DATETIME   */ "DT DT DT DT DT DT DT DT DT DT DT DT DT DT DT DT DT -  -  -  -  -  -  -",
    /* BLOB       */ "-  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -",
    /* MEMO       */ "C  WC S  WS -  -  -  -  -  -  -  -  -  -  -  -  -  -  C  WC -  -  -  -",
    /* WIDEMEMO   */ "WC WC WS WS -  -  -  -  -  -  -  -  -  -  -  -  -  -  WC WC -  -  -  -",
    /* LOGICAL    */ "C  WC S  WS SI SM IN LI BY WO CA SG FL EX -  -  -  -  -  -  LO -  -  -",
    /* CURRENCY   */ "C  WC S  WS CU CU CU CU CU CU CU SG FL EX -  -  -  -  -  -  -  CU -  -",
    /* BYTES      */ "-  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -",
    /* VARBYTES   */ "-  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -",
};

std::vector<int> ParseRow(const char* row) {
  std::istringstream in(row);
  std::vector<int> cells;
  std::string token;
  while (in >> token) cells.push_back(kAbbrev.at(token));
  return cells;
}

void CheckMatrix(const char* const (&rows)[24], uint8_t mode) {
  ASSERT_EQ(ParseRow(kColumns).size(), 24u);
  for (int a = 1; a <= 24; ++a) {
    auto expected = ParseRow(rows[a - 1]);
    ASSERT_EQ(expected.size(), 24u) << "row " << a;
    for (int b = 1; b <= 24; ++b)
      EXPECT_EQ(GetResultBaseType(a, b, mode), expected[b - 1])
          << "mode " << int(mode) << ": " << BaseTypeName(a) << " with " << BaseTypeName(b);
  }
}

}  // namespace

TEST(ResultTypeMatrix, ArithmeticMode) { CheckMatrix(kMode0, rtmArithmetic); }

TEST(ResultTypeMatrix, ComparisonMode) { CheckMatrix(kMode1, rtmCompare); }

TEST(ResultTypeMatrix, NoneAndUnknownTypesAreIncompatible) {
  for (int t = 0; t <= 30; ++t) {
    EXPECT_EQ(GetResultBaseType(0, t, 0), 0);
    EXPECT_EQ(GetResultBaseType(t, 0, 1), 0);
    EXPECT_EQ(GetResultBaseType(25, t, 0), 0);
    EXPECT_EQ(GetResultBaseType(t, 200, 1), 0);
  }
}

TEST(ResultTypeMatrix, DeclaredTypesKeepTheOperandsOwnType) {
  EXPECT_EQ(GetResultAdvancedType(aftAutoInc, aftInteger, 0), aftAutoInc);          // A's storage type
  EXPECT_EQ(GetResultAdvancedType(aftSmallInt, aftAutoInc, 0), aftAutoInc);         // B's storage type
  EXPECT_EQ(GetResultAdvancedType(aftSmallInt, aftWord, 0), aftInteger);            // neither: catalog
  EXPECT_EQ(GetResultAdvancedType(aftTimeStamp, aftDate, 0), aftTimeStamp);
  EXPECT_EQ(GetResultAdvancedType(aftDate, aftTime, 0), aftDateTime);
  EXPECT_EQ(GetResultAdvancedType(aftGuid, aftString, 0), aftString);               // CHAR + STRING
  EXPECT_EQ(GetResultAdvancedType(aftBlob, aftString, 0), 0);
}
