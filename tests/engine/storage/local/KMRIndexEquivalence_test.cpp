// An index never changes a result: a filter, a locate or a range through the local cursor returns
// the same rows, in the cursor's order, whatever indexes the table has and whichever of them
// orders the cursor. The reference is the same condition over a copy of the table without any
// index (every record tested by the condition itself).
//
// The shapes where an index range and a comparison disagree have a row each in a table of cases;
// a seeded generator then covers the rest (set IDX_EQUIVALENCE_SEED and IDX_EQUIVALENCE_CASES to
// replay or widen a run; the seed and the case count are printed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/Collation.h"
#include "tests/engine/storage/support/CursorBackEnds.h"

using storagetest::BackEnd;
using storagetest::CursorBackEnd;
using storagetest::GetInt;
using storagetest::Keys;

namespace {

// Texts with mixed case, accents, an empty one and a long shared prefix (longer than an index
// column keeps: those columns are stored as prefixes). Among the long ones, texts whose kept
// prefixes differ only in an accent, a case or characters the collation ignores (0x90, the soft
// hyphen 0xAD), inside the prefix or just past it, while the whole texts differ further on.
const std::vector<std::string>& Texts() {
  static const std::vector<std::string> all = [] {
    const std::string a19(19, 'a'), a20(20, 'a');
    return std::vector<std::string>{"", "ana", "Ana", "ANA", "\xE1nade", "\xC1ngel", "b", "zeta",
                                    "abcdefghijklmnopqrstuvwxyz-1", "abcdefghijklmnopqrstuvwxyz-2",
                                    "abcdefghijklmnopqrstuvwXYZ-0", "abcdefghijklmnopqrstuvwxyz",
                                    a20 + "b", a20 + "c", a19 + "\xE1" + "b", a19 + "A" + "b", "A" + a19 + "c",
                                    a19 + "\xAD" + "c", std::string(20, '\xAD') + "b",
                                    std::string(10, '\x90') + std::string(10, 'a') + "c", a20 + "\xE1", a19};
  }();
  return all;
}

// The columns: name, and the literals conditions compare them with (their own type, other types,
// NULL).
struct Column {
  const char* name;
  bool text;
  std::vector<std::string> literals;
};

std::vector<std::string> Quoted() {
  std::vector<std::string> out;
  for (const std::string& t : Texts()) out.push_back("'" + t + "'");
  return out;
}

const std::vector<Column>& Columns() {
  static const std::vector<Column> all = [] {
    std::vector<std::string> texts = Quoted();
    texts.insert(texts.end(), {"NULL", "2", "'abcdefghijklmnopqrstuvwxyz-1-and-more-than-the-field-holds'"});
    return std::vector<Column>{
        {"T", true, texts},
        {"W", true, texts},
        {"S", false, {"-1", "0", "1", "2", "3", "1.5", "70000", "'2'", "NULL", "-40000"}},
        {"I", false, {"-1", "0", "2", "3", "2.0", "2.5", "'0'", "NULL", "-3000000000"}},
        {"F", false, {"-1.5", "0", "0.5", "2", "1", "'0.5'", "NULL"}},
        {"D", false, {"DATE '2020-01-01'", "DATE '2020-01-02'", "DATE '2020-02-01'", "'2020-01-02'", "NULL"}},
    };
  }();
  return all;
}

// Every index shape over the columns: ascending, descending, case-insensitive, two columns,
// unique.
struct IndexShape {
  const char* name;
  std::vector<std::string> fields, order, cases;
  bool unique = false;
};

const std::vector<IndexShape>& Indexes() {
  static const std::vector<IndexShape> all = {
      {"K_U", {"K"}, {"ASC"}, {"CASE"}, true},
      {"T_A", {"T"}, {"ASC"}, {"CASE"}},
      {"T_D", {"T"}, {"DESC"}, {"CASE"}},
      {"T_CI", {"T"}, {"ASC"}, {"NO_CASE"}},
      {"T_CID", {"T"}, {"DESC"}, {"NO_CASE"}},
      {"W_A", {"W"}, {"ASC"}, {"CASE"}},
      {"W_CID", {"W"}, {"DESC"}, {"NO_CASE"}},
      {"S_A", {"S"}, {"ASC"}, {"CASE"}},
      {"S_D", {"S"}, {"DESC"}, {"CASE"}},
      {"I_A", {"I"}, {"ASC"}, {"CASE"}},
      {"I_D", {"I"}, {"DESC"}, {"CASE"}},
      {"F_A", {"F"}, {"ASC"}, {"CASE"}},
      {"F_D", {"F"}, {"DESC"}, {"CASE"}},
      {"D_A", {"D"}, {"ASC"}, {"CASE"}},
      {"D_D", {"D"}, {"DESC"}, {"CASE"}},
      {"SI", {"S", "I"}, {"ASC", "ASC"}, {"CASE", "CASE"}},
      {"TI", {"T", "I"}, {"DESC", "ASC"}, {"NO_CASE", "CASE"}},
      {"FD", {"F", "D"}, {"ASC", "DESC"}, {"CASE", "CASE"}},
  };
  return all;
}

uint32_t EnvOr(const char* name, uint32_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

class IndexEquivalenceTest : public testing::TestWithParam<BackEnd> {
 protected:
  IndexEquivalenceTest() : db_(GetParam()) {
    std::mt19937 random(EnvOr("IDX_EQUIVALENCE_SEED", 2024));
    plainName_ = Make("PLAIN", false);
    indexedName_ = Make("INDEXED", true);
    plain_ = db_.Open(plainName_);
    indexed_ = db_.Open(indexedName_);
    for (int32_t k = 0; k < 240; ++k) {
      const auto pick = [&](size_t n) { return random() % n; };
      const bool null = pick(6) == 0;  // about one value in six is NULL
      std::vector<TKMRVariant> row(7);  // NULL until set
      row[0].SetAsInteger(k);
      const std::string& text = Texts()[pick(Texts().size())];
      if (!null) row[1].SetAsString(text);
      if (pick(6) != 0) row[2].SetAsWideString(std::u16string(text.begin(), text.end()));
      if (pick(6) != 0) row[3].SetAsSmallInt(static_cast<int16_t>(static_cast<int>(pick(5)) - 1));
      if (pick(6) != 0) row[4].SetAsInteger(static_cast<int32_t>(pick(5)) - 1);
      if (pick(6) != 0) row[5].SetAsFloat((static_cast<double>(pick(8)) - 3) / 2);
      if (pick(6) != 0) row[6].SetAsDate(43831.0 + static_cast<double>(std::vector<int>{0, 1, 31}[pick(3)]));
      for (TKMRLocalCursor* c : {plain_.get(), indexed_.get()}) {
        c->InitRecord(c->RecordBuffer, false);
        for (int32_t f = 0; f < 7; ++f) c->SetFieldValue(row[static_cast<size_t>(f)], f, nullptr, false);
        c->Post(true);
        EXPECT_EQ(c->LastResult, 0);
      }
    }
  }

  std::string Make(const std::string& base, bool withIndexes) {
    TKMRFieldDefs fields;
    const auto add = [&](const char* name, TKMRAdvancedFieldType type, int32_t size) {
      TKMRFieldDef* f = fields.AddFieldDef();
      f->Name = name;
      f->SetDataType(type, size);
    };
    add("K", aftInteger, 0);
    add("T", aftString, 40);
    add("W", aftWideString, 40);
    add("S", aftSmallInt, 0);
    add("I", aftInteger, 0);
    add("F", aftFloat, 0);
    add("D", aftDate, 0);
    TKMRIndexDefs indexes;
    if (withIndexes) {
      for (const IndexShape& shape : Indexes()) {
        TKMRIndexDef* index = indexes.AddIndexDef();
        index->Name = shape.name;
        index->BuildFromLists(shape.fields, shape.order, shape.cases);
        index->Unique = shape.unique ? 1 : 0;
      }
    }
    return db_.Create(base, fields, indexes);
  }

  // The keys of the records passing the condition, from the table without indexes.
  std::set<int32_t> Reference(const std::string& condition) {
    plain_->SetFilter(condition, false, false);
    const std::vector<int32_t> keys = Keys(*plain_);
    plain_->CancelFilter();
    return {keys.begin(), keys.end()};
  }

  static std::vector<int32_t> Keep(const std::vector<int32_t>& order, const std::set<int32_t>& passing) {
    std::vector<int32_t> kept;
    for (int32_t k : order)
      if (passing.count(k)) kept.push_back(k);
    return kept;
  }

  // The filtered walks of every order, both ways, and the filtered count.
  void ExpectFilter(const std::string& condition) {
    const std::set<int32_t> passing = Reference(condition);
    for (const char* order : Orders()) {
      SCOPED_TRACE(condition + " in order '" + order + "'");
      indexed_->SetIndexName(order);
      const std::vector<int32_t> expected = Keep(Keys(*indexed_), passing);
      indexed_->SetFilter(condition, false, false);
      EXPECT_EQ(Keys(*indexed_), expected);
      EXPECT_EQ(Keys(*indexed_, true), std::vector<int32_t>(expected.rbegin(), expected.rend()));
      EXPECT_EQ(indexed_->GetRecordCount(), static_cast<int64_t>(expected.size()));
      indexed_->CancelFilter();
      ++cases_;
    }
  }

  // A locate of one comparison stands on the first passing record of the order.
  void ExpectLocate(const std::string& field, int op, const TKMRVariant& value, const std::string& condition) {
    const std::set<int32_t> passing = Reference(condition);
    for (const char* order : Orders()) {
      SCOPED_TRACE(condition + " located in order '" + order + "'");
      indexed_->SetIndexName(order);
      const std::vector<int32_t> expected = Keep(Keys(*indexed_), passing);
      indexed_->First();
      const bool found = indexed_->LocateValue(field, static_cast<TKMRExprOperator>(op), value);
      ASSERT_EQ(found, !expected.empty());
      if (found) {
        EXPECT_EQ(GetInt(*indexed_, "K"), expected.front());
      }
      ++cases_;
    }
  }

  // A range on an integer index with a filter on top: the range's own rows, filtered.
  void ExpectRangeAndFilter(const char* order, const char* field, int32_t lo, int32_t hi, bool exclusive,
                            const std::string& condition) {
    SCOPED_TRACE(condition + " in range " + std::to_string(lo) + ".." + std::to_string(hi) + " of " + order);
    const std::set<int32_t> passing = Reference(condition);
    indexed_->SetIndexName(order);
    const int32_t fieldNo = indexed_->VisibleFieldDefs.IndexOfName(field);
    void* start = indexed_->AllocKeyBuffer();
    void* end = indexed_->AllocKeyBuffer();
    indexed_->InitKeyBuffer(start);
    indexed_->InitKeyBuffer(end);
    TKMRVariant v;
    v.SetAsInteger(lo);
    indexed_->SetFieldValue(v, fieldNo, start, true);
    v.SetAsInteger(hi);
    indexed_->SetFieldValue(v, fieldNo, end, true);
    indexed_->SetRange(start, end, 1, 1, exclusive, exclusive);
    const std::vector<int32_t> expected = Keep(Keys(*indexed_), passing);
    indexed_->SetFilter(condition, false, false);
    EXPECT_EQ(Keys(*indexed_), expected);
    EXPECT_EQ(Keys(*indexed_, true), std::vector<int32_t>(expected.rbegin(), expected.rend()));
    indexed_->CancelFilter();
    indexed_->CancelRange();
    indexed_->FreeRecordBuffer(start);
    indexed_->FreeRecordBuffer(end);
    ++cases_;
  }

  static const std::vector<const char*>& Orders() {
    static const std::vector<const char*> all = [] {
      std::vector<const char*> names = {""};
      for (const IndexShape& shape : Indexes()) names.push_back(shape.name);
      return names;
    }();
    return all;
  }

  CursorBackEnd db_;
  std::string plainName_, indexedName_;
  std::unique_ptr<TKMRLocalCursor> plain_, indexed_;
  int64_t cases_ = 0;
};

// The shapes where a scan range can take keys its comparison rejects.
TEST_P(IndexEquivalenceTest, NamedShapes) {
  const std::vector<std::pair<const char*, std::string>> shapes = {
      {"strict comparison below a value: NULL keys sort first", "I < 2"},
      {"strict comparison below a value, small integers", "S <= 0"},
      {"strict comparison below a value on a float", "F < 1"},
      {"strict comparison below a date", "D < DATE '2020-02-01'"},
      {"strict comparison below a text", "T < 'b'"},
      {"descending index, greater than", "I > 0"},
      {"descending index, greater or equal", "S >= 0"},
      {"descending index, less than (runs to the NULL end)", "I < 0"},
      {"descending index, less or equal", "F <= 0"},
      {"a comparison with NULL", "I < NULL"},
      {"case-sensitive comparison, case-insensitive index", "T = 'ana'"},
      {"case-insensitive comparison, case-sensitive index", "UPPER(T) = 'ANA'"},
      {"case-insensitive range", "UPPER(T) < 'B'"},
      {"lower-case comparison", "LOWER(W) >= 'ana'"},
      {"prefix column, equality past the prefix", "T = 'abcdefghijklmnopqrstuvwxyz-1'"},
      {"prefix column, bound past the prefix", "T > 'abcdefghijklmnopqrstuvwxyz-1'"},
      {"prefix column, bound inside the prefix", "W < 'abcdefghijklmnopqrstuvwxyz'"},
      {"partial comparison", "T LIKE 'abc%'"},
      {"prefixes differing in an accent, whole texts further on", "T >= 'aaaaaaaaaaaaaaaaaaaac'"},
      {"prefixes differing in case, whole texts further on", "T < 'aaaaaaaaaaaaaaaaaaaac'"},
      {"a prefix of ignorable characters", "T > 'aaaaaaaaaaaaaaaaaaaaa'"},
      {"equality past a prefix differing in an accent", "T = 'aaaaaaaaaaaaaaaaaaa\xE1" "b'"},
      {"bounds past prefixes differing in an accent and a case",
       "T BETWEEN 'aaaaaaaaaaaaaaaaaaaA' AND 'aaaaaaaaaaaaaaaaaaaab'"},
      {"case-insensitive bound past the prefix", "UPPER(T) <= 'AAAAAAAAAAAAAAAAAAAAB'"},
      {"partial comparison as long as the prefix", "T LIKE 'aaaaaaaaaaaaaaaaaaa\xE1%'"},
      {"wide prefix ending in a case difference", "W > 'aaaaaaaaaA'"},
      {"constant of another type: fraction for an integer", "I < 2.5"},
      {"constant of another type: out of range for a small integer", "S < 70000"},
      {"constant of another type: text for a number", "I <= '0'"},
      {"constant of another type: text for a date", "D > '2020-01-02'"},
      {"constant of another type: number for a text", "T > 2"},
      {"text longer than the field", "T < 'abcdefghijklmnopqrstuvwxyz-1-and-more-than-the-field-holds'"},
      {"two columns: equality then a bound", "S = 1 AND I < 2"},
      {"two bounds of one column", "I > -1 AND I < 3"},
      {"IS NOT NULL with a bound", "I IS NOT NULL AND I <= 2"},
  };
  for (const auto& [shape, condition] : shapes) {
    SCOPED_TRACE(shape);
    ExpectFilter(condition);
  }
}

// A locate compares without strict NULLs: a NULL sorts before every value, so it passes < and <=
// (the reference filter says so with IS NULL).
TEST_P(IndexEquivalenceTest, LocateComparesWithNullsFirst) {
  // Operators as the cursor numbers them: = 1, > 3, < 4, >= 5, <= 6.
  const std::vector<std::pair<int, const char*>> ops = {{1, "="}, {3, ">"}, {4, "<"}, {5, ">="}, {6, "<="}};
  for (const auto& [op, text] : ops)
    for (int32_t value : {-1, 0, 2}) {
      const auto reference = [&, op = op, text = text](const std::string& field, const std::string& literal) {
        const std::string comparison = field + " " + text + " " + literal;
        return op == 4 || op == 6 ? "(" + comparison + " OR " + field + " IS NULL)" : comparison;
      };
      TKMRVariant number, word;
      number.SetAsInteger(value);
      ExpectLocate("I", op, number, reference("I", std::to_string(value)));
      word.SetAsString(value == 0 ? "b" : "Ana");
      ExpectLocate("T", op, word, reference("T", value == 0 ? "'b'" : "'Ana'"));
    }
}

// A text index walks its records in the order of their whole values (NULLs first in an ascending
// index, last in a descending one), whatever the prefixes it keeps hold.
TEST_P(IndexEquivalenceTest, TextIndexesWalkInTheOrderOfTheWholeValues) {
  const struct {
    const char* index;
    bool descending, ignoreCase;
  } orders[] = {{"T_A", false, false}, {"T_D", true, false}, {"T_CI", false, true}, {"T_CID", true, true}};
  for (const auto& order : orders) {
    SCOPED_TRACE(order.index);
    indexed_->SetIndexName(order.index);
    indexed_->First();
    bool first = true, lastNull = false;
    std::string last;
    while (indexed_->GetRecord(grmNext) == grOK) {
      const bool null = storagetest::IsNull(*indexed_, "T");
      const std::string text = storagetest::GetText(*indexed_, "T");
      if (!first) {
        const int byValue = lastNull || null ? (lastNull == null ? 0 : (lastNull ? -1 : 1))
                                             : rtl::CollateCompare(last, text, order.ignoreCase);
        EXPECT_LE(order.descending ? -byValue : byValue, 0) << "'" << last << "' before '" << text << "'";
      }
      first = false;
      last = text;
      lastNull = null;
    }
  }
}

TEST_P(IndexEquivalenceTest, RangesWithFilters) {
  for (const char* order : {"I_A", "I_D"})
    for (bool exclusive : {false, true})
      for (const char* condition : {"I < 2", "I > 0", "I IS NULL", "T < 'b' OR I = 0", "NOT (I >= 1)"})
        ExpectRangeAndFilter(order, "I", -1, 2, exclusive, condition);
}

// A seeded generator of conditions over every column: comparisons with constants of the column's
// type and of others, NULL, IS [NOT] NULL, LIKE prefixes, IN, BETWEEN, AND / OR / NOT.
TEST_P(IndexEquivalenceTest, SeededConditions) {
  const uint32_t seed = EnvOr("IDX_EQUIVALENCE_SEED", 2024);
  const uint32_t count = EnvOr("IDX_EQUIVALENCE_CASES", 60);
  std::mt19937 random(seed);
  const auto pick = [&](size_t n) { return random() % n; };
  const std::vector<const char*> ops = {"=", "<", "<=", ">", ">=", "<>"};
  const auto atom = [&]() -> std::string {
    const Column& c = Columns()[pick(Columns().size())];
    const std::string name = c.name;
    const auto literal = [&] { return c.literals[pick(c.literals.size())]; };
    switch (pick(8)) {
      case 0: return name + (pick(2) ? " IS NULL" : " IS NOT NULL");
      case 1: return name + " BETWEEN " + literal() + " AND " + literal();
      case 2: return name + " IN (" + literal() + ", " + literal() + ")";
      case 3:
        if (c.text) {
          const std::string& t = Texts()[pick(Texts().size())];
          return name + " LIKE '" + t.substr(0, pick(t.size() + 1)) + "%'";
        }
        [[fallthrough]];
      case 4:
        if (c.text) return std::string(pick(2) ? "UPPER(" : "LOWER(") + name + ") " + ops[pick(ops.size())] + " " + literal();
        [[fallthrough]];
      default: return name + " " + ops[pick(ops.size())] + " " + literal();
    }
  };
  for (uint32_t round = 0; round < count && !HasFailure(); ++round) {
    std::string condition = atom();
    switch (pick(5)) {
      case 0: condition += " AND " + atom(); break;
      case 1: condition += " OR " + atom(); break;
      case 2: condition = "NOT (" + condition + ")"; break;
      case 3: condition = "(" + condition + " AND " + atom() + ") AND " + atom(); break;
      default: break;
    }
    ExpectFilter(condition);
  }
  std::cout << "[ index equivalence ] " << storagetest::BackEndName(GetParam()) << ": seed " << seed << ", "
            << cases_ << " cases\n";
}

INSTANTIATE_TEST_SUITE_P(BackEnds, IndexEquivalenceTest,
                         testing::Values(BackEnd::Disk, BackEnd::Memory, BackEnd::Temp),
                         [](const testing::TestParamInfo<BackEnd>& info) { return storagetest::BackEndName(info.param); });

}  // namespace
