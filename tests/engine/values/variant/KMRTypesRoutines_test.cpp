/*
 * Checks the helpers that size, copy and case-convert raw values. The byte counts expected from
 * GetDataTypeSize include the terminator for text, while the copies of text are sized by the text
 * itself. CopyDataToNewMemory reports its block through two output arguments, and the block
 * belongs to the engine's memory manager, so a small holder struct gives it back there when a test
 * ends.
 */
#include "engine/values/variant/KMRTypesRoutines.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/values/variant/KMRStrUtils.h"
#include "platform/rtl/Exception.h"

namespace {

TEST(GetDataTypeSize, SizesByStorageType) {
  // The declared size counts characters, without the terminator: 20 gives 20 + 1 = 21 bytes narrow
  // and (20 + 1) * 2 = 42 wide. Fixed types ignore it, as bftInteger shows with 20 declared and 4
  // bytes expected.
  struct Case {
    TKMRBaseFieldType type;
    int32_t declared;
    int32_t bytes;
  } cases[] = {
      {bftString, 20, 21},   {bftChar, 0, 1},        {bftWideString, 20, 42}, {bftWideChar, 1, 4},
      {bftInteger, 20, 4},   {bftLogical, 0, 2},     {bftExtended, 0, 10},    {bftShortInt, 0, 1},
      {bftByte, 0, 1},       {bftSmallInt, 0, 2},    {bftWord, 0, 2},         {bftCardinal, 0, 4},
      {bftSingle, 0, 4},     {bftDate, 0, 4},        {bftTime, 0, 4},         {bftLargeInt, 0, 8},
      {bftFloat, 0, 8},      {bftDateTime, 0, 8},    {bftCurrency, 0, 8},     {bftBlob, 0, 10},
      {bftMemo, 0, 10},      {bftWideMemo, 0, 10},   {bftBytes, 16, 17},      {bftVarBytes, 16, 17},
  };
  for (const Case& c : cases) EXPECT_EQ(GetDataTypeSize(c.type, c.declared), c.bytes) << int(c.type);
}

TEST(GetDataTypeSize, UnknownTypesRaise30050) {
  for (TKMRBaseFieldType t : {TKMRBaseFieldType{0}, TKMRBaseFieldType{25}, TKMRBaseFieldType{255}}) {
    try {
      GetDataTypeSize(t, 0);
      ADD_FAILURE() << int(t);
    } catch (const EKMRException& e) {
      EXPECT_EQ(e.NativeError(), 30050);
      EXPECT_EQ(e.Message().rfind("Unknown DataType: 'Unknown'", 0), 0u) << e.Message();
    }
  }
  // A declared size whose byte count does not fit int32 raises instead of wrapping.
  EXPECT_THROW(GetDataTypeSize(bftWideString, INT32_MAX / 2), rtl::EIntOverflow);
  // The terminator alone tips this one over: 2147483647 + 1. The wide case above reaches
  // (1073741823 + 1) * 2 = 2147483648, one past the limit.
  EXPECT_THROW(GetDataTypeSize(bftString, INT32_MAX), rtl::EIntOverflow);
}

struct Copied {
  void* data = nullptr;
  // An impossible size, so a test can tell an untouched output from one set to 0.
  int32_t size = -7;
  // Also runs with data still nullptr, in the tests that expect no block.
  ~Copied() { EngineMemoryManager().FreeAndNillMem(data); }
};

TEST(CopyDataToNewMemory, Texts) {
  Copied c;
  CopyDataToNewMemory(bftChar, "abc", c.data, c.size);
  ASSERT_NE(c.data, nullptr);
  EXPECT_EQ(c.size, 4);
  EXPECT_EQ(std::memcmp(c.data, "abc", 4), 0);
  EXPECT_EQ(EngineMemoryManager().GetMemSize(c.data), 4);

  Copied w;
  CopyDataToNewMemory(bftWideString, u"\u00F1a", w.data, w.size);
  // Two UTF-16 units and the terminator, 3 * 2 bytes.
  EXPECT_EQ(w.size, 6);
  EXPECT_EQ(std::memcmp(w.data, u"\u00F1a", 6), 0);

  Copied empty;
  CopyDataToNewMemory(bftString, "", empty.data, empty.size);
  EXPECT_EQ(empty.size, 1);
}

TEST(CopyDataToNewMemory, FixedSizeValues) {
  Copied c;
  int64_t big = 0x0102030405060708LL;
  CopyDataToNewMemory(bftLargeInt, &big, c.data, c.size);
  EXPECT_EQ(c.size, 8);
  EXPECT_EQ(std::memcmp(c.data, &big, 8), 0);
  Copied e;
  const uint8_t ext[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  CopyDataToNewMemory(bftExtended, ext, e.data, e.size);
  EXPECT_EQ(e.size, 10);
  EXPECT_EQ(std::memcmp(e.data, ext, 10), 0);
}

TEST(CopyDataToNewMemory, BytesCopyTheWholeValueWhenTheSizeIsGiven) {
  const uint8_t bytes[5] = {9, 8, 7, 6, 5};
  Copied whole;
  CopyDataToNewMemory(bftVarBytes, bytes, whole.data, whole.size, 5);
  EXPECT_EQ(whole.size, 5);
  EXPECT_EQ(std::memcmp(whole.data, bytes, 5), 0);
  Copied one;
  CopyDataToNewMemory(bftBytes, bytes, one.data, one.size);
  // Without an explicit size the length of raw bytes is unknown, and a single byte is copied.
  EXPECT_EQ(one.size, 1);
  Copied none;
  CopyDataToNewMemory(bftBytes, bytes, none.data, none.size, 0);
  EXPECT_EQ(none.data, nullptr);
  EXPECT_EQ(none.size, 0);
}

TEST(CopyDataToNewMemory, UnknownTypeGivesNilWithoutError) {
  Copied c;
  int32_t v = 5;
  // GetDataTypeSize raises for type 0; the copy stays silent, so a caller has to check the
  // pointer.
  CopyDataToNewMemory(0, &v, c.data, c.size);
  EXPECT_EQ(c.data, nullptr);
  EXPECT_EQ(c.size, -7);  // unchanged
}

TEST(WideCase, UpperAndLowerKeepTheLength) {
  EXPECT_EQ(WideUpperCase(u""), u"");
  EXPECT_EQ(WideUpperCase(u"mu\u00F1oz-p\u00E9rez"), u"MU\u00D1OZ-P\u00C9REZ");
  EXPECT_EQ(WideLowerCase(u"\u00D1AND\u00DA 12"), u"\u00F1and\u00FA 12");
  EXPECT_EQ(WideUpperCase(u"stra\u00DFe"), u"STRA\u00DFE");  // one unit each: no "SS"
  EXPECT_EQ(WideUpperCase(u"i"), u"I");
  std::u16string s = u"abc";
  // Maps in place, and only the first two units: the third stays lower case.
  KMRWideUpperMapping()(s.data(), 2);
  EXPECT_EQ(s, u"ABc");
}

}  // namespace
