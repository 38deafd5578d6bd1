// Key layouts of record indexes: building from definitions (and what is refused), stored keys,
// the comparison against the key-order oracle, prefix ties, partial keys, NULL order and
// record id order; and condition searches among values that share a long prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/KMRReservedCodes.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariantCompare.h"
#include "engine/storage/btree/KMRRecordKeyRef.h"
#include "tests/engine/storage/btree/support/RecordTreeModel.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::NativeErrorOf;
using storagetest::TestTable;

std::unique_ptr<TKMRIndexDef> IndexOn(std::initializer_list<std::tuple<const char*, bool, bool, int32_t>> columns) {
  auto index = std::make_unique<TKMRIndexDef>();
  TKMRIndexDef& ix = *index;
  for (const auto& [name, desc, noCase, maxLength] : columns) {
    ix.SetColumnCount(ix.GetColumnCount() + 1);
    TKMRIndexColumn& c = *ix.GetColumn(ix.GetColumnCount() - 1);
    c.FieldName = name;
    c.Descending = desc;
    c.CaseInsensitive = noCase;
    c.MaxIndexedSize = maxLength;
  }
  return index;
}

TEST(RecordKeyRef, PrepareBuildsPartsAndRefusesWhatCannotBeIndexed) {
  TestTable t;
  t.AddField("NAME", aftString, 50);
  t.AddField("N", aftInteger);
  t.AddField("DATA", aftBlob);
  TKMRRecordKeyRef k;
  k.Prepare(*IndexOn({{"name", false, false, 20}, {"N", true, false, 20}}), &t);
  ASSERT_EQ(k.GetColumnCount(), 2);
  EXPECT_EQ(k.Columns[0].PartSize, 23);
  EXPECT_EQ(k.Columns[0].TailSize, 2);
  EXPECT_EQ(k.Columns[0].FullPartSize, 52);
  EXPECT_EQ(k.Columns[1].KeyOffset, 23);
  EXPECT_EQ(k.Columns[1].PartSize, 5);
  EXPECT_EQ(k.KeySize, 28);
  EXPECT_EQ(k.FullKeySize, 57);
  EXPECT_EQ(NativeErrorOf([&] { k.Prepare(*IndexOn({{"NOPE", false, false, 20}}), &t); }), 20043);
  EXPECT_EQ(NativeErrorOf([&] { k.Prepare(*IndexOn({{"DATA", false, false, 20}}), &t); }), 20295);
  // A prefix of a number would be compared as a whole number read past its part.
  EXPECT_EQ(NativeErrorOf([&] { k.Prepare(*IndexOn({{"N", false, false, 2}}), &t); }),
            kIndexPrefixNotTextCode);
  TestTable bare;
  bare.FieldManager.reset();
  EXPECT_EQ(NativeErrorOf([&] { k.Prepare(*IndexOn({{"N", false, false, 20}}), &bare); }), 20044);
}

TEST(RecordKeyRef, NullPartsAreZeroFilledAndKeysAreNeverWritten) {
  TestTable t;
  t.AddField("NAME", aftString, 30);
  TKMRRecordKeyRef k;
  k.Prepare(*IndexOn({{"NAME", false, false, 20}}), &t);
  std::vector<uint8_t> r = t.NewRecord();
  t.SetText(r, 0, "leftover bytes in the buffer");
  t.SetNull(r, 0);
  r[static_cast<size_t>(t.Field(0).MemoryOffset)] = 'x';  // junk behind a NULL
  std::vector<uint8_t> key(static_cast<size_t>(k.KeySize), 0xAA);
  k.BuildKey(r.data(), key.data());
  std::vector<uint8_t> expected(static_cast<size_t>(k.KeySize), 0);
  expected[0] = 1;
  EXPECT_EQ(key, expected);
  // Comparing long equal prefixes, with and without resolving, leaves both keys as they were.
  std::vector<uint8_t> a = t.NewRecord(), b = t.NewRecord();
  t.SetText(a, 0, "the same twenty bytes: a");
  t.SetText(b, 0, "the same twenty bytes: b");
  ASSERT_TRUE(t.Records().InsertWithID({1, 0}, a.data()));
  ASSERT_TRUE(t.Records().InsertWithID({2, 0}, b.data()));
  std::vector<uint8_t> ka(static_cast<size_t>(k.KeySize)), kb(ka.size());
  k.BuildKey(b.data(), kb.data());
  k.BuildKey(a.data(), ka.data());
  const std::vector<uint8_t> ka0 = ka, kb0 = kb;
  const TKMRRecordID ida{1, 0}, idb{2, 0};
  const auto* pa = reinterpret_cast<const uint8_t*>(&ida);
  const auto* pb = reinterpret_cast<const uint8_t*>(&idb);
  EXPECT_EQ(k.CompareKeys(ka.data(), kb.data(), false, 0, pa, pb), 0);
  EXPECT_EQ(k.CompareKeys(ka.data(), kb.data(), true, 0, pa, pb), -1);
  EXPECT_EQ(k.CompareKeys(kb.data(), ka.data(), true, 0, pb, pa), 1);
  EXPECT_EQ(ka, ka0);
  EXPECT_EQ(kb, kb0);
}

TEST(RecordKeyRef, PrefixTiesAreSettledWithoutRecordsOnlyWhenBothValuesEndInside) {
  TestTable t;
  t.AddField("NAME", aftString, 30);
  TKMRRecordKeyRef k;
  k.Prepare(*IndexOn({{"NAME", false, false, 20}}), &t);
  struct Case {
    const char* a;
    const char* b;
    bool resolve;
    int expected;
    bool reads;
  };
  // The collation ignores control characters: "abc\x01" and "abc" are equal texts, so a tie is
  // settled only by where the values end, never by a test byte written after the prefix.
  const std::vector<Case> cases = {
      {"abc", "abd", true, -1, false},
      {"abc", "abc", true, 0, false},
      {"abc", "abc", false, 0, false},
      {"abc\x01", "abc", true, 0, false},
      {"twenty characters ab", "twenty characters ab", true, 0, true},  // 20 bytes: no end inside
      {"twenty characters abX", "twenty characters abY", true, -1, true},
      {"twenty characters abY", "twenty characters abX", true, 1, true},
      {"twenty characters abY", "twenty characters abX", false, 0, false},
      // Prefixes differing in an accent, a case or ignorable characters (0x90, the soft hyphen)
      // while the whole texts differ past them: a tie, which the records settle.
      {"aaaaaaaaaaaaaaaaaaa\xE1" "b", "aaaaaaaaaaaaaaaaaaaac", true, -1, true},
      {"aaaaaaaaaaaaaaaaaaa\xE1" "b", "aaaaaaaaaaaaaaaaaaaac", false, 0, false},
      {"aaaaaaaaaaaaaaaaaaaAb", "aaaaaaaaaaaaaaaaaaaac", true, -1, true},
      {"\xAD\xAD\xAD\xAD\xAD\xAD\xAD\xAD\xAD\xAD\x90\x90\x90\x90\x90\x90\x90\x90\x90\x90" "b",
       "aaaaaaaaaaaaaaaaaaaac", true, 1, true},
      {"aaaaaaaaaaaaaaaaaaa\xAD" "b", "aaaaaaaaaaaaaaaaaaaa", true, 1, true},
      // A letter of another primary weight inside the prefixes decides.
      {"baaaaaaaaaaaaaaaaaaa\xE1", "aaaaaaaaaaaaaaaaaaaab", true, 1, false},
      {"aaaaaaaaaaaaaaaaaaa\xE1", "aaaaaaaaaaaaaaaaaab", true, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b + (c.resolve ? " resolving" : ""));
    TestTable& table = t;
    table.Records().Records.clear();
    std::vector<uint8_t> a = table.NewRecord(), b = table.NewRecord();
    table.SetText(a, 0, c.a);
    table.SetText(b, 0, c.b);
    const TKMRRecordID ida{1, 0}, idb{2, 0};
    table.Records().InsertWithID(ida, a.data());
    table.Records().InsertWithID(idb, b.data());
    std::vector<uint8_t> ka(static_cast<size_t>(k.KeySize)), kb(ka.size());
    k.BuildKey(b.data(), kb.data());
    k.BuildKey(a.data(), ka.data());
    const int32_t reads = table.Records().Reads;
    EXPECT_EQ(k.CompareKeys(ka.data(), kb.data(), c.resolve, 0, nullptr, reinterpret_cast<const uint8_t*>(&idb)),
              c.expected);
    EXPECT_EQ(table.Records().Reads > reads, c.reads);
  }
}

TEST(RecordKeyRef, PartialNullAndRecordIdOrder) {
  TestTable t;
  t.AddField("NAME", aftString, 30);
  t.AddField("N", aftInteger);
  TKMRRecordKeyRef k;
  k.Prepare(*IndexOn({{"NAME", false, true, 20}, {"N", true, false, 20}}), &t);
  auto key = [&](const char* name, int32_t n, bool nullName = false) {
    std::vector<uint8_t> r = t.NewRecord();
    if (nullName) {
      t.SetNull(r, 0);
    } else {
      t.SetText(r, 0, name);
    }
    t.SetInteger(r, 1, n);
    std::vector<uint8_t> kk(static_cast<size_t>(k.KeySize));
    k.BuildKey(r.data(), kk.data());
    return std::make_pair(r, kk);
  };
  auto [r1, ab] = key("AB", 0);
  auto [r2, abc] = key("abcdef", 1);
  auto [r3, ac] = key("ac", 1);
  auto [r4, none] = key("", 5, true);
  // Partial: "AB" matches every value beginning with it, case folded.
  k.SetPartialLengths(r1.data(), true);
  k.CompareColumnCount = 1;
  EXPECT_EQ(k.CompareKeys(abc.data(), ab.data(), true, 0, nullptr, nullptr), 0);
  EXPECT_EQ(k.CompareKeys(ac.data(), ab.data(), true, 0, nullptr, nullptr), 1);
  k.SetPartialLengths(r1.data(), false);
  EXPECT_EQ(k.CompareKeys(abc.data(), ab.data(), true, 0, nullptr, nullptr), 1);
  // NULL first ascending; the descending second column reverses.
  EXPECT_EQ(k.CompareKeys(none.data(), ab.data(), false, 0, nullptr, nullptr), -1);
  k.CompareColumnCount = 2;
  auto [r5, ab9] = key("ab", 9);
  EXPECT_EQ(k.CompareKeys(ab9.data(), ab.data(), false, 0, nullptr, nullptr), -1);
  // Record ids: (1, 65535) before (2, 0); slots unsigned.
  const TKMRRecordID x{1, 65535}, y{2, 0}, z{-1, 3};
  auto ref = [](const TKMRRecordID& id) { return reinterpret_cast<const uint8_t*>(&id); };
  EXPECT_EQ(k.CompareRefs(ref(x), ref(y), 6), -1);
  EXPECT_EQ(k.CompareRefs(ref(z), ref(x), 6), -1);
  EXPECT_EQ(k.CompareRefs(ref(y), ref(y), 6), 0);
}

// Whole-number columns compare without the general type dispatch: every type, at the edges of its
// range, NULL and descending, must order exactly as the general comparison of the values does.
TEST(RecordKeyRef, WholeNumberColumnsOrderAsTheGeneralComparison) {
  const TKMRAdvancedFieldType types[] = {aftShortInt, aftByte, aftSmallInt, aftWord, aftInteger,
                                         aftDate,     aftTime, aftCardinal, aftLargeInt};
  const uint64_t patterns[] = {0,           1,          0x7F,       0x80,       0xFF,       0x7FFF, 0x8000,
                               0xFFFF,      0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x7FFFFFFFFFFFFFFFull,
                               0x8000000000000000ull,   ~0ull,      0x0102030405060708ull};
  for (const TKMRAdvancedFieldType type : types) {
    for (const bool descending : {false, true}) {
      TestTable t;
      t.AddField("N", type);
      TKMRRecordKeyRef k;
      k.Prepare(*IndexOn({{"N", descending, false, 20}}), &t);
      const TKMRFieldDef& f = t.Field(0);
      SCOPED_TRACE("type " + std::to_string(type) + (descending ? " descending" : ""));
      std::vector<std::vector<uint8_t>> records;
      for (const uint64_t v : patterns) {
        records.push_back(t.NewRecord());
        std::memcpy(records.back().data() + f.MemoryOffset, &v, static_cast<size_t>(f.MemorySize));
      }
      records.push_back(t.NewRecord());
      t.SetNull(records.back(), 0);
      std::vector<uint8_t> k1(static_cast<size_t>(k.KeySize)), k2(k1.size());
      for (const auto& a : records) {
        for (const auto& b : records) {
          k.BuildKey(a.data(), k1.data());
          k.BuildKey(b.data(), k2.data());
          const bool nullA = IsNullBit(0, a.data()), nullB = IsNullBit(0, b.data());
          const int expected = CompareBuffersSign(a.data() + f.MemoryOffset, b.data() + f.MemoryOffset, f.BaseType,
                                                  f.BaseType, nullA, nullB, -1, false);
          ASSERT_EQ(k.CompareKeys(k1.data(), k2.data(), false, 0, nullptr, nullptr), descending ? -expected : expected);
          ASSERT_EQ(k.CompareFullKeys(k1.data(), k2.data()), descending ? -expected : expected);
        }
      }
    }
  }
}

TEST(RecordKeyRef, TextColumnsOrderAsTheGeneralComparison) {
  // Equal and unequal prefixes, case and accents, texts filling the part, and bytes left behind a
  // terminator; each column type with and without case, ascending and descending, whole and cut
  // to a few characters.
  const char* texts[] = {"",        "a",          "A",          "ab",       "aB",       "abc",       "abd",
                         "\xE1rbol", "arbol",      "\xC1RBOL",   "ll",       "l\xB7l",    "SURNAME 1", "SURNAME 12",
                         "SURNAME 2", "0123456789", "012345678A", "zzzzzzzzzz"};
  for (const TKMRAdvancedFieldType type : {aftString, aftChar, aftBytes}) {
    for (const bool noCase : {false, true}) {
      for (const bool descending : {false, true}) {
        for (const int32_t limit : {-1, 2}) {
          TestTable t;
          t.AddField("S", type, 10);
          TKMRRecordKeyRef k;
          k.Prepare(*IndexOn({{"S", descending, noCase, 20}}), &t);
          const TKMRFieldDef& f = t.Field(0);
          SCOPED_TRACE("type " + std::to_string(type) + (noCase ? " no case" : "") + (descending ? " descending" : "") +
                       " limit " + std::to_string(limit));
          std::vector<std::vector<uint8_t>> records;
          for (const char* text : texts) {
            records.push_back(t.NewRecord());
            std::vector<uint8_t>& r = records.back();
            std::memset(r.data() + f.MemoryOffset, 'q', static_cast<size_t>(f.MemorySize));  // junk behind the end
            const size_t n = std::min(std::strlen(text), static_cast<size_t>(f.MemorySize));
            std::memcpy(r.data() + f.MemoryOffset, text, n);
            if (n < static_cast<size_t>(f.MemorySize)) r[static_cast<size_t>(f.MemoryOffset) + n] = 0;
            SetNullBit(false, 0, r.data());
          }
          records.push_back(t.NewRecord());
          t.SetNull(records.back(), 0);
          k.PartialLengths[0] = limit;
          std::vector<uint8_t> k1(static_cast<size_t>(k.KeySize)), k2(k1.size());
          for (const auto& a : records) {
            for (const auto& b : records) {
              k.BuildKey(a.data(), k1.data());
              k.BuildKey(b.data(), k2.data());
              const int expected =
                  CompareBuffersSign(a.data() + f.MemoryOffset, b.data() + f.MemoryOffset, f.BaseType, f.BaseType,
                                     IsNullBit(0, a.data()), IsNullBit(0, b.data()), limit, noCase, kLocaleUserDefault,
                                     f.MemorySize, f.MemorySize);
              ASSERT_EQ(k.CompareKeys(k1.data(), k2.data(), false, 0, nullptr, nullptr), descending ? -expected : expected);
              ASSERT_EQ(k.CompareFullKeys(k1.data(), k2.data()), descending ? -expected : expected);
            }
          }
        }
      }
    }
  }
}

TEST(RecordKeyRef, OneCharacterTextsOrderAsTheGeneralComparisonEveryTime) {
  // Every text of at most one character (each byte value, the empty text first), and texts one
  // character longer that start alike, in fields of one character and of several, both case
  // modes. Each pair is compared twice in each mode, the modes one after the other in this
  // process: an order remembered for a pair must be the one worked out for it, in that mode.
  std::vector<std::string> texts;
  for (int c = 0; c < 256; ++c) texts.push_back(c == 0 ? std::string() : std::string(1, static_cast<char>(c)));
  for (const char* longer : {"ab", "aB", "b\xE1", "Ab", "\xC1" "a", "l\xB7", "ch", "0 "}) texts.push_back(longer);
  for (const int32_t size : {1, 3}) {
    for (const bool noCase : {false, true}) {
      TestTable t;
      t.AddField("S", aftString, size);
      TKMRRecordKeyRef k;
      k.Prepare(*IndexOn({{"S", false, noCase, 20}}), &t);
      const TKMRFieldDef& f = t.Field(0);
      SCOPED_TRACE("size " + std::to_string(size) + (noCase ? " no case" : ""));
      std::vector<std::vector<uint8_t>> keys;
      std::vector<std::vector<uint8_t>> records;
      for (const std::string& text : texts) {
        if (text.size() > static_cast<size_t>(size)) continue;
        records.push_back(t.NewRecord());
        std::vector<uint8_t>& r = records.back();
        std::memset(r.data() + f.MemoryOffset, 0, static_cast<size_t>(f.MemorySize));
        std::memcpy(r.data() + f.MemoryOffset, text.data(), text.size());
        SetNullBit(false, 0, r.data());
        keys.emplace_back(static_cast<size_t>(k.KeySize));
        k.BuildKey(r.data(), keys.back().data());
      }
      for (size_t i = 0; i < records.size(); ++i) {
        for (size_t j = 0; j < records.size(); ++j) {
          const int expected = CompareBuffersSign(records[i].data() + f.MemoryOffset, records[j].data() + f.MemoryOffset,
                                                  f.BaseType, f.BaseType, false, false, -1, noCase, kLocaleUserDefault,
                                                  f.MemorySize, f.MemorySize);
          for (int pass = 0; pass < 2; ++pass) {
            ASSERT_EQ(k.CompareKeys(keys[i].data(), keys[j].data(), false, 0, nullptr, nullptr), expected)
                << "texts " << i << " and " << j << " pass " << pass;
          }
        }
      }
    }
  }
}

// n random records with ids, stored in the model's table (comparisons may read them).
std::vector<std::pair<TKMRRecordID, std::vector<uint8_t>>> StoredRandomRows(btreetest::RecordTreeModel& m, int32_t n) {
  std::vector<std::pair<TKMRRecordID, std::vector<uint8_t>>> rows;
  for (int32_t i = 0; i < n; ++i) {
    rows.emplace_back(m.RandomID(), m.RandomRecord());
    m.Table.Records().InsertWithID(rows.back().first, rows.back().second.data());
  }
  return rows;
}

TEST(RecordKeyRef, AgreesWithTheKeyOrderOracle) {
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (const btreetest::LayoutSpec& layout : btreetest::ModelLayouts()) {
    SCOPED_TRACE(layout.Name);
    storagetest::MemoryPageManager pm(4, 256);
    btreetest::RecordTreeModel m(layout, pm, seed);
    const auto rows = StoredRandomRows(m, 60);
    std::vector<uint8_t> k1(static_cast<size_t>(m.KeyRef.KeySize)), k2(k1.size());
    for (const auto& [id1, r1] : rows) {
      for (const auto& [id2, r2] : rows) {
        m.KeyRef.BuildKey(r2.data(), k2.data());
        m.KeyRef.BuildKey(r1.data(), k1.data());
        EXPECT_EQ(k1, m.Oracle.StoredKey(r1.data()));
        int c = m.KeyRef.CompareKeys(k1.data(), k2.data(), true, 0, nullptr, reinterpret_cast<const uint8_t*>(&id2));
        if (c == 0) c = m.KeyRef.CompareRefs(reinterpret_cast<const uint8_t*>(&id1), reinterpret_cast<const uint8_t*>(&id2), 6);
        ASSERT_EQ(c, m.Oracle.CompareRecords(r1.data(), &id1, r2.data(), &id2));
      }
    }
  }
}

TEST(RecordKeyRef, PartialLengthsAndColumnCountAgreeWithTheOracle) {
  // A search key compares its first CompareColumnCount columns; with partial lengths an entry's
  // text matches a probe it begins with. The oracle: the entry's texts cut to the probe's
  // lengths, the first columns only, by value alone.
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (const btreetest::LayoutSpec& layout : btreetest::ModelLayouts()) {
    SCOPED_TRACE(layout.Name);
    storagetest::MemoryPageManager pm(4, 256);
    btreetest::RecordTreeModel m(layout, pm, seed);
    const auto rows = StoredRandomRows(m, 40);
    std::vector<uint8_t> k1(static_cast<size_t>(m.KeyRef.KeySize)), k2(k1.size());
    for (int32_t count = 1; count <= m.KeyRef.GetColumnCount(); ++count) {
      btreetest::KeyOracle first = m.Oracle;
      first.Columns.resize(static_cast<size_t>(count));
      for (const bool partial : {false, true}) {
        for (const auto& [probeID, probe] : rows) {
          m.KeyRef.CompareColumnCount = count;
          m.KeyRef.SetPartialLengths(probe.data(), partial);
          m.KeyRef.BuildKey(probe.data(), k2.data());
          for (const auto& [id, entry] : rows) {
            std::vector<uint8_t> cut = entry;
            for (const btreetest::OracleColumn& c : first.Columns) {
              if (!partial || !IsStringBaseType(c.Type) || IsNullBit(c.FieldNo, probe.data())) continue;
              const size_t n = std::strlen(reinterpret_cast<const char*>(probe.data() + c.RecordOffset));
              for (size_t j = n; j < static_cast<size_t>(c.MemorySize); ++j) cut[static_cast<size_t>(c.RecordOffset) + j] = 0;
            }
            m.KeyRef.BuildKey(entry.data(), k1.data());
            const int32_t got = m.KeyRef.CompareKeys(k1.data(), k2.data(), true, 0,
                                                     reinterpret_cast<const uint8_t*>(&id),
                                                     reinterpret_cast<const uint8_t*>(&probeID));
            ASSERT_EQ(got, first.CompareRecords(cut.data(), nullptr, probe.data(), nullptr))
                << count << " columns, partial " << partial;
          }
        }
      }
    }
  }
}

// Leading columns whose stored bytes are the same tie without their own comparison, so a key
// compares from its first different byte on: a text that differs only behind its end (junk left
// in the record) still ties there and hands over to the next column, and a difference in any byte
// of a number decides at once. Keys of every width around the word sizes, both column orders,
// NULLs and a descending column; the whole keys' comparison, column by column, is the reference.
TEST(RecordKeyRef, KeysCompareFromTheirFirstDifferentByteAsColumnByColumn) {
  struct Layout {
    TKMRAdvancedFieldType first, second;
    int32_t firstSize, secondSize;
  };
  const Layout layouts[] = {{aftString, aftInteger, 1, 0},   {aftString, aftInteger, 3, 0},
                            {aftString, aftSmallInt, 9, 0},  {aftChar, aftLargeInt, 6, 0},
                            {aftInteger, aftString, 0, 5},   {aftSmallInt, aftBytes, 0, 2},
                            {aftLargeInt, aftString, 0, 12}};
  std::mt19937 rng(11);
  for (const Layout& l : layouts) {
    for (const bool descending : {false, true}) {
      TestTable t;
      t.AddField("A", l.first, l.firstSize);
      t.AddField("B", l.second, l.secondSize);
      TKMRRecordKeyRef k;
      k.Prepare(*IndexOn({{"A", false, false, 100}, {"B", descending, false, 100}}), &t);
      SCOPED_TRACE("types " + std::to_string(l.first) + "/" + std::to_string(l.second) +
                   (descending ? " descending" : ""));
      // Few distinct values, so that most pairs tie on the first column; junk behind every text.
      auto fill = [&](std::vector<uint8_t>& r, int32_t field) {
        const TKMRFieldDef& f = t.Field(field);
        uint8_t* p = r.data() + f.MemoryOffset;
        if (rng() % 8 == 0) {
          t.SetNull(r, field);
          return;
        }
        if (IsStringBaseType(f.BaseType) || f.BaseType == bftBytes) {
          for (int32_t i = 0; i < f.MemorySize; ++i) p[i] = static_cast<uint8_t>(rng());
          const int32_t n = static_cast<int32_t>(rng() % 3) % std::max(f.MemorySize, 1);
          for (int32_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>('a' + rng() % 2);
          p[n] = 0;
        } else {
          const uint64_t values[] = {0, 1, 0x100, 0x101, 0x10000, ~0ull, 0x8000000000000000ull};
          const uint64_t v = values[rng() % 7];
          std::memcpy(p, &v, static_cast<size_t>(f.MemorySize));
        }
        SetNullBit(false, field, r.data());
      };
      std::vector<std::vector<uint8_t>> records;
      for (int32_t i = 0; i < 40; ++i) {
        records.push_back(t.NewRecord());
        fill(records.back(), 0);
        fill(records.back(), 1);
      }
      std::vector<uint8_t> k1(static_cast<size_t>(k.KeySize)), k2(k1.size());
      std::vector<uint8_t> f1(static_cast<size_t>(k.FullKeySize)), f2(f1.size());
      for (const int32_t count : {2, 1}) {
        k.CompareColumnCount = count;
        for (const auto& a : records) {
          for (const auto& b : records) {
            k.BuildKey(a.data(), k1.data());
            k.BuildKey(b.data(), k2.data());
            k.BuildFullKey(a.data(), f1.data());
            k.BuildFullKey(b.data(), f2.data());
            ASSERT_EQ(k.CompareKeys(k1.data(), k2.data(), false, 0, nullptr, nullptr),
                      k.CompareFullKeys(f1.data(), f2.data()))
                << count << " columns";
          }
        }
      }
    }
  }
}

TEST(RecordKeyRef, WideColumnWithOddMaxLengthStaysInsideItsPart) {
  TestTable t;
  t.AddField("W", aftWideString, 10);
  TKMRRecordKeyRef k;
  k.Prepare(*IndexOn({{"W", false, false, 7}}), &t);
  EXPECT_EQ(k.Columns[0].PartSize, 10);
  std::vector<uint8_t> a = t.NewRecord(), b = t.NewRecord();
  for (std::vector<uint8_t>* r : {&a, &b}) {
    uint8_t* p = r->data() + t.Field(0).MemoryOffset;
    for (int i = 0; i < 9; ++i) p[2 * i] = static_cast<uint8_t>('a' + i);
    SetNullBit(false, 0, r->data());
  }
  std::vector<uint8_t> ka(static_cast<size_t>(k.KeySize)), kb(ka.size());
  k.BuildKey(a.data(), ka.data());
  k.BuildKey(b.data(), kb.data());
  EXPECT_EQ(k.CompareKeys(ka.data(), kb.data(), false, 0, nullptr, nullptr), 0);
}

TEST(BTreeConditionSearch, PrefixTiedSeparatorsDoNotHideEntries) {
  // Many long values share a 20-byte prefix P; node separators tie with every search key that
  // starts with P. First greater than P+"b" and last less than P+"c" lie before or after tied
  // separators, and every kind must still find them.
  storagetest::MemoryPageManager pm(4, 256);
  btreetest::RecordTreeModel m(btreetest::ModelLayouts()[2], pm, 11);
  const std::string prefix = "prefijo compartido l";  // 20 bytes
  ASSERT_EQ(prefix.size(), 20u);
  int32_t id = 0;
  for (const char* tail : {"c", "d", "bb", "a", "e", "ba", "bc", "cc", "f", "b"}) {
    for (int32_t i = 0; i < 6; ++i) {
      std::vector<uint8_t> r = m.Table.NewRecord();
      m.Table.SetText(r, 0, prefix + tail + std::string(static_cast<size_t>(i), 'z'));
      m.Insert(r, {id++, 0});
    }
  }
  m.Check(true);
  ASSERT_GE(m.Depth, 3);
  for (const char* tail : {"b", "bb", "c", "a", "f", "g", "", "bz"}) {
    std::vector<uint8_t> probe = m.Table.NewRecord();
    m.Table.SetText(probe, 0, prefix + tail);
    m.CheckConditionSearches(probe);
  }
}

}  // namespace
