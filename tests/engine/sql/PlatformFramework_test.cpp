// Where the engine meets the data-access framework: the framework's parameter markers against
// the engine's lexer, the framework's type numbers against the engine's catalog, and every
// catalog type carried from a framework field through a record buffer and back.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/variant/KMRFieldTypes.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/lexer/KMRLexer.h"
#include "engine/values/definitions/KMRRecordLayoutFieldBuffer.h"
#include "engine/values/lexer/KMRSQLParams.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/FieldClasses.h"
#include "platform/data/FieldType.h"
#include "platform/data/ParamParser.h"
#include "platform/rtl/DateTime.h"
#include "tests/platform/data/support/ParamMarkerCases.h"

namespace {

namespace ft = KMRPlatformFieldType;

TEST(PlatformFramework, ParameterMarkersAreTheOnesTheLexerBinds) {
  for (const auto& c : dbtest::kParamMarkerCases) {
    SCOPED_TRACE(c.sql);
    std::vector<std::string> names;
    for (const auto& m : db::FindParamMarkers(c.sql)) names.push_back(m.Name);
    TKMRSQLParams params;
    for (const auto& n : names) params.AddParam().Name = n;
    // Every marker the framework finds has a parameter; the lexer raises 30358 for any other.
    TKMRLexer lexer(c.sql, false, &params);
    std::vector<std::string> bound;
    while (lexer.NextCommand()) {
      TToken token;
      if (!lexer.GetCurrentToken(token)) continue;
      do {
        if (token.TokenType == tktParameter) bound.emplace_back(token.Text);
      } while (lexer.GetNextToken(token));
    }
    EXPECT_EQ(bound, c.names);
  }
}

TEST(PlatformFramework, FieldTypeNumbersAreTheCatalogs) {
  static_assert(db::ftUnknown == ft::ftUnknown && db::ftString == ft::ftString && db::ftSmallint == ft::ftSmallint);
  static_assert(db::ftInteger == ft::ftInteger && db::ftWord == ft::ftWord && db::ftBoolean == ft::ftBoolean);
  static_assert(db::ftFloat == ft::ftFloat && db::ftCurrency == ft::ftCurrency && db::ftBCD == ft::ftBCD);
  static_assert(db::ftDate == ft::ftDate && db::ftTime == ft::ftTime && db::ftDateTime == ft::ftDateTime);
  static_assert(db::ftBytes == ft::ftBytes && db::ftVarBytes == ft::ftVarBytes && db::ftAutoInc == ft::ftAutoInc);
  static_assert(db::ftBlob == ft::ftBlob && db::ftMemo == ft::ftMemo && db::ftGraphic == ft::ftGraphic);
  static_assert(db::ftFmtMemo == ft::ftFmtMemo && db::ftParadoxOle == ft::ftParadoxOle && db::ftDBaseOle == ft::ftDBaseOle);
  static_assert(db::ftTypedBinary == ft::ftTypedBinary && db::ftCursor == ft::ftCursor && db::ftFixedChar == ft::ftFixedChar);
  static_assert(db::ftWideString == ft::ftWideString && db::ftLargeint == ft::ftLargeint && db::ftADT == ft::ftADT);
  static_assert(db::ftArray == ft::ftArray && db::ftReference == ft::ftReference && db::ftDataSet == ft::ftDataSet);
  static_assert(db::ftOraBlob == ft::ftOraBlob && db::ftOraClob == ft::ftOraClob && db::ftVariant == ft::ftVariant);
  static_assert(db::ftInterface == ft::ftInterface && db::ftIDispatch == ft::ftIDispatch && db::ftGuid == ft::ftGuid);
  static_assert(db::ftTimeStamp == ft::ftTimeStamp && db::ftFMTBcd == ft::ftFMTBcd);
  // Every type the catalog gives a column has a field class of that type.
  std::set<uint8_t> yielded;
  for (TKMRAdvancedFieldType a = aftChar; a <= aftLast; ++a) yielded.insert(AdvancedToFieldType(a));
  EXPECT_EQ(yielded.size(), 22u);
  for (uint8_t t : yielded) {
    SCOPED_TRACE(db::FieldTypeName(db::TFieldType(t)));
    std::unique_ptr<db::TField> f(db::CreateField(nullptr, db::TFieldType(t)));
    EXPECT_EQ(f->DataType(), t);
  }
}

// A sample value per declared type, within every type's range.
rtl::OleVariant Sample(TKMRAdvancedFieldType a) {
  switch (a) {
    case aftChar: case aftString: case aftWideChar: case aftWideString: return rtl::OleVariant::FromString("Ca\xF1" "a");
    case aftGuid: return rtl::OleVariant::FromString("{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
    case aftLogical: return rtl::OleVariant::FromBoolean(true);
    case aftFloat: case aftExtended: case aftCurrency: return rtl::OleVariant::FromDouble(12.25);
    case aftSingle: return rtl::OleVariant::FromDouble(0.5);
    case aftDate: return rtl::OleVariant::FromDate(rtl::EncodeDate(2016, 5, 16));
    case aftTime: return rtl::OleVariant::FromDate(rtl::EncodeTime(13, 45, 10, 500));
    case aftDateTime: case aftTimeStamp: return rtl::OleVariant::FromDate(rtl::EncodeDateTime(1850, 2, 3, 4, 5, 6, 0));
    case aftBytes: case aftVarBytes: {
      const uint8_t b[] = {1, 0, 255, 7};
      return rtl::OleVariant::ByteArray(b, sizeof b);
    }
    case aftShortInt: return rtl::OleVariant::FromInteger(-100);
    default: return rtl::OleVariant::FromInteger(100);  // the integer and autoincrement kinds
  }
}

TEST(PlatformFramework, EveryCatalogTypeRoundTripsThroughARecordBuffer) {
  for (TKMRAdvancedFieldType a = aftChar; a <= aftLast; ++a) {
    if (IsBlobAdvancedType(a)) continue;  // BLOB values travel by stream
    const auto type = db::TFieldType(AdvancedToFieldType(a));
    SCOPED_TRACE(AdvancedTypeName(a) + " as " + db::FieldTypeName(type));
    const int32_t size = (a == aftGuid) ? 38 : (IsStringOrBytesAdvancedType(a) ? 10 : 0);
    TKMRFieldDefs defs;
    defs.AddFieldDef()->Name = "before";
    defs.EditItem(0)->SetDataType(aftInteger, 0);
    TKMRFieldDef* def = defs.AddFieldDef();
    def->Name = "f";
    def->SetDataType(a, size);
    defs.CalculateOffsets();

    db::TClientDataSet ds;
    ds.FieldDefs().Add("f", type, type == db::ftGuid ? 0 : size);
    ds.CreateDataSet();
    ds.Append();
    db::TField& f = ds.FieldByName("f");
    f.SetValue(Sample(a));
    std::vector<uint8_t> native(static_cast<size_t>(f.DataSize()), 0);
    ASSERT_TRUE(f.GetData(native.data()));
    const rtl::OleVariant before = f.Value();

    std::vector<uint8_t> record(static_cast<size_t>(defs.GetMemoryRecordSize()), 0xCD);
    FieldBufferToRecord(1, defs, native.data(), record.data());
    std::vector<uint8_t> back(native.size(), 0);  // zero-filled before every read
    ASSERT_TRUE(RecordToFieldBuffer(1, defs, back.data(), record.data()));
    if (a == aftTimeStamp) {
      // The record keeps a DATETIME (8 bytes): the engine's dataset converts the time stamp
      // record; what the buffer copy itself carries is the record's width.
      EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 8), std::vector<uint8_t>(native.begin(), native.begin() + 8));
      continue;
    }
    f.SetData(back.data());
    EXPECT_EQ(f.Value(), before);
    EXPECT_EQ(back, native);
    // A Null travels as the NULL bit.
    FieldBufferToRecord(1, defs, nullptr, record.data());
    EXPECT_FALSE(RecordToFieldBuffer(1, defs, back.data(), record.data()));
  }
}

}  // namespace
