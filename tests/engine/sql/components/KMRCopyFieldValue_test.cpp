// Copying one field's value into another across datasets, by the pair of field types.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/sql/components/KMRCopyFieldValue.h"
#include "platform/data/ClientDataSet.h"

namespace {

// Copies single field values between two datasets of the same shape and reads back what arrived.
// Table builds each dataset with one field per type and leaves it on an appended row that is never
// posted, so the tests can write its fields directly. A test fills a source field, puts something
// else in the destination, calls CopyFieldValue and checks the destination; the same two rows
// serve each case of a test in turn.
std::unique_ptr<db::TClientDataSet> Table(const char* name) {
  auto ds = std::make_unique<db::TClientDataSet>();
  ds->SetName(name);
  ds->FieldDefs().Add("i", db::ftInteger);
  ds->FieldDefs().Add("big", db::ftLargeint);
  ds->FieldDefs().Add("vb", db::ftVarBytes, 8);
  ds->FieldDefs().Add("w", db::ftWideString, 20);
  ds->FieldDefs().Add("s", db::ftString, 20);
  ds->FieldDefs().Add("blob", db::ftBlob);
  ds->FieldDefs().Add("pic", db::ftGraphic);
  ds->FieldDefs().Add("memo", db::ftMemo);
  ds->CreateDataSet();
  ds->Append();
  return ds;
}

std::string Blob(db::TField& f) { return f.AsString(); }

// Eight bytes: 1, 0, 0, 1, then the length in four bytes, low byte first. A length of 8 ends the
// header in 08 00 00 00.
std::string PictureHeader(uint32_t length) {
  std::string h(8, '\0');
  h[0] = 1;
  h[3] = 1;
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return h;
}

TEST(CopyFieldValue, ConvertsBetweenTypePairs) {
  auto from = Table("From");
  auto to = Table("To");
  // The text and blob pairs go through two bytes per character, low byte first: "añ" arrives as 61
  // 00 F1 00. In the other direction the five bytes "h\0i\0!" give "hi", because the odd last byte
  // is half a character and is dropped.
  struct Case {
    const char* source;
    const char* dest;
    std::function<void(db::TField&)> set;
    std::function<void(db::TField&)> check;
  } cases[] = {
      {"i", "big", [](db::TField& f) { f.SetAsInteger(-5); }, [](db::TField& f) { EXPECT_EQ(f.AsLargeInt(), -5); }},
      {"big", "big", [](db::TField& f) { f.SetAsLargeInt(int64_t{1} << 40); },
       [](db::TField& f) { EXPECT_EQ(f.AsLargeInt(), int64_t{1} << 40); }},
      {"big", "s", [](db::TField& f) { f.SetAsLargeInt(123456789012); },
       [](db::TField& f) { EXPECT_EQ(f.AsString(), "123456789012"); }},
      {"vb", "vb", [](db::TField& f) { f.SetAsBytes({1, 0, 2}); },
       [](db::TField& f) {
         const std::vector<uint8_t> bytes = f.AsBytes();
         ASSERT_GE(bytes.size(), 3u);
         // Only the three bytes written are compared, as AsBytes may return more of the eight-byte
         // field.
         EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3), (std::vector<uint8_t>{1, 0, 2}));
       }},
      {"w", "blob", [](db::TField& f) { f.SetAsWideString(u"añ"); },
       [](db::TField& f) { EXPECT_EQ(Blob(f), std::string("a\0\xF1\0", 4)); }},
      {"blob", "w", [](db::TField& f) { f.SetAsString(std::string("h\0i\0!", 5)); },
       [](db::TField& f) { EXPECT_EQ(f.AsWideString(), u"hi"); }},
      {"s", "i", [](db::TField& f) { f.SetAsString("42"); }, [](db::TField& f) { EXPECT_EQ(f.AsInteger(), 42); }},
      {"memo", "memo", [](db::TField& f) { f.SetAsString("línea\r\notra"); },
       [](db::TField& f) { EXPECT_EQ(f.AsString(), "línea\r\notra"); }},
      // A NULL source makes the destination NULL, never 0 or empty.
      {"i", "big", [](db::TField& f) { f.Clear(); }, [](db::TField& f) { EXPECT_TRUE(f.IsNull()); }},
      {"big", "big", [](db::TField& f) { f.Clear(); }, [](db::TField& f) { EXPECT_TRUE(f.IsNull()); }},
      {"s", "i", [](db::TField& f) { f.Clear(); }, [](db::TField& f) { EXPECT_TRUE(f.IsNull()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.dest);
    db::TField& dest = to->FieldByName(c.dest);
    // The destination holds another value before each copy, so that a copy that did nothing, or a
    // NULL that was not carried over, fails the check. The text "7" suits the number fields as
    // well as the string ones.
    if (dest.IsBlob())
      dest.SetAsString("previous");
    else if (dest.DataType() == db::ftVarBytes)
      dest.SetAsBytes({9});
    else
      dest.SetAsString("7");
    c.set(from->FieldByName(c.source));
    CopyFieldValue(from->FieldByName(c.source), dest);
    c.check(dest);
  }
}

TEST(CopyFieldValue, BlobsOfEverySizeArriveWhole) {
  auto from = Table("From");
  auto to = Table("To");
  for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{65537}, size_t{1} << 20}) {
    std::string bytes(size, '\0');
    // The pattern has zero bytes in it (i = 219 gives 1536, whose low byte is 0), so a copy that
    // stopped at a zero would come out short.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    from->FieldByName("blob").SetAsString(bytes);
    to->FieldByName("blob").SetAsString("something else");
    CopyFieldValue(from->FieldByName("blob"), to->FieldByName("blob"));
    EXPECT_EQ(Blob(to->FieldByName("blob")), bytes) << size;
  }
}

TEST(CopyFieldValue, APictureHeaderOfAForeignDatasetIsLeftOutOnlyWhenItFits) {
  auto from = Table("From");
  auto to = Table("To");
  // Eight bytes long, so a header naming 8 fits and is dropped, while one naming 9 stays as part
  // of the data. Seven bytes are too few for a header and are copied as they are.
  const std::string picture = "\x89PNG....";
  struct Case {
    std::string stored, copied;
  } cases[] = {
      {PictureHeader(8) + picture, picture},
      {PictureHeader(9) + picture, PictureHeader(9) + picture},  // length does not fit
      {PictureHeader(0), ""},
      {PictureHeader(8).substr(0, 7), PictureHeader(8).substr(0, 7)},
  };
  for (const Case& c : cases) {
    from->FieldByName("pic").SetAsString(c.stored);
    CopyFieldValue(from->FieldByName("pic"), to->FieldByName("pic"));
    EXPECT_EQ(Blob(to->FieldByName("pic")), c.copied);
  }
}

}  // namespace
