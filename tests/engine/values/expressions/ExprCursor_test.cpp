// Expressions over an engine cursor: dataset filters, the locate and field-compare builders,
// field references through visible aliases, and the scan conditions that WHERE texts allow for
// index definitions (with the detaching and reattaching of the chosen nodes).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>

#include "engine/foundation/KMRMemoryStream.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/expressions/KMRExprIndexUse.h"
#include "engine/values/expressions/KMRExprNodeField.h"
#include "engine/values/expressions/KMRExprRecordBufferSwap.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/cursor/KMRScanConditionArray.h"
#include "platform/rtl/OleVariant.h"
#include "tests/engine/values/variant/VariantTestUtil.h"
#include "tests/engine/values/support/ExprTreeDump.h"
#include "tests/engine/values/support/KMRTestCursor.h"

namespace {

using Texts = std::vector<std::optional<std::string>>;

// Each test starts from its own newly created table of five rows, open on the cursor and indexed
// six ways. Rows are told apart by the last two digits of numero, so an expected text such as "01
// 23" means the rows 200001 and 200123.
class ExprCursor : public ::testing::Test {
 protected:
  void SetUp() override {
    TKMRFieldDefs defs;
    BuildTestFieldDefs(defs, {{"numero", aftString, 6},
                              {"nomb", aftString, 10},
                              {"curso", aftString, 1},
                              {"grupo", aftString, 1},
                              {"norden", aftSmallInt},
                              {"nota", aftFloat},
                              {"alta", aftDate},
                              {"wide", aftWideString, 5}});
    TKMRIndexDefs indexes;
    // The object ID is given by hand because it is what the scan tests later print: a result
    // starting with "4:" came from byNordenDesc. The three lists run in parallel, one entry per
    // index column.
    auto index = [&](const char* name, int32_t id, std::vector<std::string> fields, std::vector<std::string> dirs,
                     std::vector<std::string> cases) {
      TKMRIndexDef* def = indexes.AddIndexDef();
      def->Name = name;
      def->ObjectID = id;
      def->BuildFromLists(fields, dirs, cases);
      return def;
    };
    index("byNumero", 1, {"numero"}, {"ASC"}, {"CASE"});
    index("byCursoGrupo", 2, {"curso", "grupo", "norden"}, {"ASC", "ASC", "ASC"}, {"CASE", "CASE", "CASE"});
    // This is the one index that ignores case, so it is the one that can serve UPPER(nomb)
    // comparisons.
    index("byNombCI", 3, {"nomb"}, {"ASC"}, {"NO_CASE"});
    index("byNordenDesc", 4, {"norden"}, {"DESC"}, {"CASE"});
    index("byWide", 6, {"wide"}, {"ASC"}, {"CASE"});
    TKMRIndexDef* temp = index("tempOfSession7", 5, {"nota"}, {"ASC"}, {"CASE"});
    // The index is marked as temporary and tied to session 7, so a scan for session 1 finds no
    // index on nota.
    temp->Temporary = TKMRIndexDef::kTemporary;
    temp->SessionID = 7;
    TKMRConstraintDefs constraints;
    cursor.CreateTable(defs, indexes, constraints);
    cursor.OpenTable(nullptr, nullptr, nullptr);
    // The texts follow the order of the field definitions, with nullopt for NULL. The rows differ
    // on purpose in case alone ('Ana' and 'ANA', grupo 'A' and 'a'), and nomb, nota, alta and wide
    // each have a NULL somewhere, which the case and NULL tests depend on.
    cursor.AppendRecord({"200001", "Ana", "6", "A", "1", "7.5", "01/09/2015", "x"});
    cursor.AppendRecord({"200002", "bea", "6", "B", "2", "4.25", std::nullopt, std::nullopt});
    cursor.AppendRecord({"200003", "ANA", "3", "A", "1", std::nullopt, "02/09/2015", "y"});
    cursor.AppendRecord({"200123", std::nullopt, "6", "A", "3", "9", "01/09/2015", std::nullopt});
    cursor.AppendRecord({"200124", "Abel", "6", "a", "4", "5", "03/09/2015", "z"});
  }

  // The numbers of the rows for which the expression holds, in table order.
  std::string Rows(TKMRExpression& e) {
    // The expression takes no row argument: it reads whatever record the cursor holds, so moving
    // the cursor is what feeds it. First() places the cursor before the first row, and the first
    // grmNext then fetches 200001.
    std::string rows;
    cursor.First();
    TKMRVariant numero;
    while (cursor.GetRecord(grmNext) == grOK) {
      if (e.GetBoolean()) {
        cursor.GetFieldValue(numero, 0, true);
        // Cutting four characters leaves the distinguishing digits: "200123" gives "23" and
        // "200001" gives "01".
        rows += (rows.empty() ? "" : " ") + numero.GetAsString().substr(4);
      }
    }
    return rows;
  }

  // ParseFilter parses and binds to the cursor in one call, so the expression can be evaluated at
  // once. It is local, hence each filter starts from an empty expression.
  std::string Filter(const std::string& text, bool ci = false, bool partial = false) {
    TKMRExpression e;
    e.ParseFilter(&cursor, text, ci, partial);
    return Rows(e);
  }

  TKMRTestDatabase database;
  // The cursor is built on the database, so it must stay declared after it: members are
  // constructed in this order and destroyed in reverse.
  TKMRTestCursor cursor{database, "alumnos"};
};

}  // namespace

TEST_F(ExprCursor, Filters) {
  EXPECT_EQ(Filter("curso='6' and grupo='A'"), "01 23");
  // Row 24 has grupo 'a', so it joins the result when the case option is on.
  EXPECT_EQ(Filter("curso='6' and grupo='A'", true), "01 23 24");
  EXPECT_EQ(Filter("numero='200123'"), "23");
  EXPECT_EQ(Filter("nomb = 'ana'"), "");
  EXPECT_EQ(Filter("nomb = 'ana'", true), "01 03");
  // Row 23 has a NULL nomb and still counts as different from 'Ana': a text field against a text
  // constant treats NULL as a value of its own.
  EXPECT_EQ(Filter("nomb <> 'Ana'"), "02 03 23 24");
  EXPECT_EQ(Filter("nomb IS NULL"), "23");
  EXPECT_EQ(Filter("nomb = ''"), "23");
  EXPECT_EQ(Filter("nomb LIKE 'A%'"), "01 03 24");
  // The case option reaches LIKE too: 'ANA' ends in 'A' and matches '%a' along with 'Ana' and
  // 'bea'.
  EXPECT_EQ(Filter("nomb LIKE '%a'", true), "01 02 03");
  EXPECT_EQ(Filter("nota > 5 OR nota IS NULL"), "01 03 23");
  // Row 01 gives 15 >= 9 and row 23 gives 18 >= 11. Rows 02 (8.5 against 10) and 24 (10 against
  // 12) fail, and the NULL nota of row 03 selects nothing.
  EXPECT_EQ(Filter("nota * 2 >= norden + 8"), "01 23");
  EXPECT_EQ(Filter("norden IN (1, 3)"), "01 03 23");
  EXPECT_EQ(Filter("alta = DATE '2015-09-01'"), "01 23");
  // A plain text constant is compared as a date here, so 2 and 3 September qualify and the NULL
  // date of row 02 does not.
  EXPECT_EQ(Filter("alta > '2015-09-01'"), "03 24");
  EXPECT_EQ(Filter("wide = 'x' OR wide = 'Z'"), "01");
  // With the partial option a trailing asterisk turns the constant into a prefix, so 'Ab*' finds
  // 'Abel'. Without the option the asterisk is an ordinary character and nothing matches.
  EXPECT_EQ(Filter("nomb = 'Ab*'", false, true), "24");
  EXPECT_EQ(Filter("nomb = 'Ab*'", false, false), "");
  EXPECT_EQ(Filter("NOT (curso = '6')"), "03");
  // An unknown field and a subquery are both refused with an error of their own instead of giving
  // an empty result.
  EXPECT_KMR_ERROR(30115, Filter("missing = 1"));
  EXPECT_KMR_ERROR(30510, Filter("numero IN (SELECT numero FROM alumnos)"));
}

TEST_F(ExprCursor, FilterKeepsItsLexer) {
  // The text and its lexer are gone once ParseFilter returns; the tree must not need them.
  auto e = std::make_unique<TKMRExpression>();
  {
    std::string text = "curso = '6' AND nomb LIKE '%e%'";
    e->ParseFilter(&cursor, text, false, false);
    // Overwriting the text with the same number of characters makes a token that still pointed
    // into it read x's, so a tree that borrowed from the text would give a different result below.
    text.assign(text.size(), 'x');
  }
  EXPECT_EQ(Rows(*e), "02 24");
}

TEST_F(ExprCursor, LocateCondition) {
  TKMRExpression e;
  // One expression is reused for all the calls, so every build must replace the tree left by the
  // one before; the dumps confirm that just the latest condition is there.
  auto locate = [&](const std::string& names, const rtl::OleVariant& keys, bool ci = false, bool partial = false) {
    e.BuildLocateCondition(&cursor, names, keys, ci, partial);
    return Rows(e);
  };
  using V = rtl::OleVariant;
  EXPECT_EQ(locate("numero", V::FromString("200123")), "23");
  // The [ns] mark denotes a non-strict comparison, one where NULL can equal NULL. The NULL keys
  // further down rely on it.
  EXPECT_EQ(DumpExprTree(e.Root.get()), "=[ns](NUMERO,'200123')");
  EXPECT_EQ(locate("numero;curso", V::ArrayOf({V::FromString("200001"), V::FromString("6")})), "01");
  EXPECT_EQ(DumpExprTree(e.Root.get()), "AND(=[ns](NUMERO,'200001'),=[ns](CURSO,'6'))");
  // Blanks around the names are ignored, and a wide key can be located in an 8-bit text field. The
  // comparison stays case-sensitive, so 'ANA' finds row 03 and not 'Ana' in row 01.
  EXPECT_EQ(locate(" nomb ; grupo", V::ArrayOf({V::FromOleStr(u"ANA"), V::FromString("A")})), "03");
  EXPECT_EQ(locate("nomb", V::FromString("ana"), true), "01 03");
  // Unlike a filter text, a locate key needs no asterisk for a partial match: "An" is itself the
  // prefix. Case still counts unless the other option is set as well, as the next call does.
  EXPECT_EQ(locate("nomb", V::FromString("An"), false, true), "01");
  EXPECT_EQ(locate("nomb", V::FromString("aN"), true, true), "01 03");
  // A NULL key finds the NULL fields.
  EXPECT_EQ(locate("nomb", V::Null()), "23");
  EXPECT_EQ(locate("nota", V::Null()), "03");
  EXPECT_EQ(locate("norden", V::FromInteger(2)), "02");
  // A number located in a DATE field is a date-time value.
  EXPECT_EQ(locate("alta", V::FromDouble(42248.0)), "01 23");
  // The number of keys must equal the number of names. Both directions are tried: two names with a
  // single value, and one name with an array of two.
  EXPECT_KMR_ERROR(30112, locate("numero;curso", V::FromString("200001")));
  EXPECT_KMR_ERROR(30112, locate("numero", V::ArrayOf({V::FromString("1"), V::FromString("2")})));
  EXPECT_KMR_ERROR(30115, locate("nada", V::FromString("1")));
}

TEST_F(ExprCursor, FieldCompare) {
  TKMRExpression e;
  TKMRVariant v;
  v.SetAsInteger(2);
  e.BuildFieldCompare(&cursor, "norden", v, eoGreater);
  EXPECT_EQ(Rows(e), "23 24");
  // This leaves a NULL of type STRING in the variant, and comparing for equality with it finds row
  // 23, whose nomb is NULL.
  v.Clear(bftString);
  e.BuildFieldCompare(&cursor, "nomb", v, eoEqual);
  EXPECT_EQ(Rows(e), "23");
  v.SetAsWideString(u"bea");
  e.BuildFieldCompare(&cursor, "nomb", v, eoEqual);
  EXPECT_EQ(DumpExprTree(e.Root.get()), "=[ns](nomb,'bea')");  // the wide constant became STRING
  EXPECT_EQ(Rows(e), "02");
}

TEST_F(ExprCursor, VisibleAliasBindsToThePhysicalField) {
  cursor.SetProjection({"nomb", "numero"}, {"nombre", ""});
  TKMRExpression e;
  e.ParseFilter(&cursor, "nombre = 'bea' OR numero = '200003'", false, false);
  EXPECT_EQ(Rows(e), "02 03");
  // The casts rely on the shape of the tree: the root is the OR, its first child the comparison
  // with 'bea', and that one's first child the field reference.
  auto* field = static_cast<TKMRExprNodeField*>(e.Root->Child(0)->Child(0));
  // The field number is the physical position of nomb in the table, 1, although the projection
  // lists it first. Record reads need the physical one.
  EXPECT_EQ(field->FieldNo, 1);
  EXPECT_EQ(field->GetResultType(), aftString);
  // The size is one more than the 10 characters of the definition.
  EXPECT_EQ(field->GetResultSize(), 11);
}

TEST_F(ExprCursor, RecordBufferOfAnotherRow) {
  TKMRExpression e;
  e.ParseFilter(&cursor, "numero = '200002'", false, false);
  cursor.First();
  ASSERT_EQ(cursor.GetRecord(grmNext), grOK);
  void* other = cursor.AllocRecordBuffer();
  // The first row is copied before the cursor moves on, because the next GetRecord puts the second
  // row in the cursor's own buffer.
  std::memcpy(other, cursor.RecordBuffer, static_cast<size_t>(cursor.RecordBufferSize));
  ASSERT_EQ(cursor.GetRecord(grmNext), grOK);
  EXPECT_TRUE(e.GetBoolean());
  // From here the expression reads the copy of 200001 while the cursor stays on 200002, so the
  // same condition changes from true to false without any movement.
  e.SetRecordBuffer(other, false);
  EXPECT_FALSE(e.GetBoolean());
  // The expression was told to read this buffer, so it must not be evaluated again once the buffer
  // is freed.
  cursor.FreeRecordBuffer(other);
  {
    // Just the address of the marker is used, to recognise the swapped pointer; no field may be
    // read while it stands in for a record.
    int marker = 0;
    void* own = cursor.RecordBuffer;
    try {
      TKMRRecordBufferSwap swap(&cursor, &marker);
      EXPECT_EQ(cursor.RecordBuffer, &marker);
      // Leaving the block by an exception runs the destructor of the swap, which has to put the
      // original buffer back just as a normal exit does.
      throw std::runtime_error("fails while swapped");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(cursor.RecordBuffer, own);
  }
}

// ---------------------------------------------------------------------------------------------
// Scan conditions

class ExprScan : public ExprCursor {
 protected:
  // The conditions BuildForIndexes finds for the WHERE text, as "index:operator:columns=key"
  // (key values of the key buffer's first columns), in array order after the recorded one.
  std::vector<std::string> Scan(const std::string& where, int32_t session = 1) {
    // Expression and conditions are kept in members, not locals, because the tests go on to detach
    // and reattach nodes of this tree after the scan.
    expression = std::make_unique<TKMRExpression>();
    expression->ParseFilter(&cursor, where, false, false);
    conditions = std::make_unique<TKMRScanSearchConditionArray>();
    // This records the expression itself as condition 0. BuildForIndexes then appends the ones
    // usable with an index, which is why the loop below starts at 1.
    conditions->AddForExpression(expression.get());
    BuildForIndexes(*conditions, cursor.IndexDefs, session);
    std::vector<std::string> found;
    for (int32_t i = 1; i < conditions->Count(); ++i) {
      const TKMRScanSearchCondition* c = conditions->Items(i);
      // The operator is printed as its number. As the tests below show, 1 is equal, 2 less, 3
      // greater, 4 less or equal and 5 greater or equal.
      std::string s = std::to_string(c->IndexID) + ":" + std::to_string(c->Operator) + ":";
      const TKMRIndexDef* index = static_cast<const TKMRIndexDef*>(cursor.IndexDefs.FindByID(c->IndexID));
      // A key buffer has the layout of a record, so making it the cursor's current buffer lets
      // GetFieldValue decode the keys. The swap ends with each turn of the loop.
      TKMRRecordBufferSwap swap(&cursor, c->KeyBuffer);
      for (int32_t k = 0; k < c->KeyColumnCount; ++k) {
        TKMRVariant v;
        // An index column is known by name, so it is first translated to its field number in the
        // table. Columns beyond KeyColumnCount hold no key and are not read.
        cursor.GetFieldValue(v, cursor.FieldDefs.IndexOfName(index->GetColumn(k)->FieldName), true);
        s += (k ? "," : "") + (v.IsNull() ? std::string("NULL") : v.GetAsString());
      }
      found.push_back(s);
    }
    return found;
  }

  std::unique_ptr<TKMRExpression> expression;
  // Declared after the expression, so the conditions are destroyed before the tree they were built
  // from.
  std::unique_ptr<TKMRScanSearchConditionArray> conditions;
};

TEST_F(ExprScan, ConditionsFromWhereTexts) {
  using L = std::vector<std::string>;
  EXPECT_EQ(Scan("numero = '200123'"), L({"1:1:200123"}));
  // With the constant on the left the operator is mirrored: '200123' < numero becomes numero >
  // '200123', operator 3.
  EXPECT_EQ(Scan("'200123' < numero"), L({"1:3:200123"}));
  EXPECT_EQ(Scan("numero >= '2'"), L({"1:5:2"}));
  EXPECT_EQ(Scan("numero <= '2'"), L({"1:4:2"}));
  // Equality extends to the next columns of the index; a range does not.
  EXPECT_EQ(Scan("curso = '6' AND grupo = 'A'"), L({"2:1:6,A"}));
  // One comparison may serve several indexes: norden = 3 completes the key of index 2 and is also
  // the first column of index 4. By contrast grupo gives no condition of its own, as no index
  // starts with it.
  EXPECT_EQ(Scan("curso = '6' AND grupo = 'A' AND norden = 3"), L({"2:1:6,A,3", "4:1:3"}));
  EXPECT_EQ(Scan("curso = '6' AND grupo > 'A'"), L({"2:1:6"}));
  EXPECT_EQ(Scan("curso > '3' AND grupo = 'A'"), L({"2:3:3"}));
  // A descending first column turns the range around.
  EXPECT_EQ(Scan("norden > 2"), L({"4:2:2"}));
  EXPECT_EQ(Scan("norden <= 2"), L({"4:5:2"}));
  // IS NOT NULL is scanned as "greater than NULL", since NULL sorts first. On this descending
  // index that turns into operator 2, and on the ascending numero it stays 3.
  EXPECT_EQ(Scan("norden IS NOT NULL"), L({"4:2:NULL"}));
  EXPECT_EQ(Scan("norden IS NULL"), L({"4:1:NULL"}));
  EXPECT_EQ(Scan("numero IS NOT NULL"), L({"1:3:NULL"}));
  EXPECT_EQ(Scan("curso = '6' AND grupo IS NULL"), L({"2:1:6,NULL"}));
  // Nothing for <>, LIKE (a partial comparison), OR, NOT, IN.
  EXPECT_EQ(Scan("numero <> '1'"), L());
  EXPECT_EQ(Scan("numero LIKE '2001%'"), L());
  EXPECT_EQ(Scan("numero = '1' OR numero = '2'"), L());
  EXPECT_EQ(Scan("NOT numero = '1'"), L());
  EXPECT_EQ(Scan("numero IN ('1')"), L());
  // The case of the comparison must be that of the index column.
  EXPECT_EQ(Scan("UPPER(nomb) = 'ANA'"), L({"3:1:ANA"}));
  // The constant has to be in upper case already: no UPPER(nomb) can equal 'ana', and the text is
  // not converted to make a key of it.
  EXPECT_EQ(Scan("UPPER(nomb) = 'ana'"), L());
  EXPECT_EQ(Scan("nomb = 'Ana'"), L());
  // UPPER over a column indexed with CASE gives nothing either, because the index order
  // distinguishes what the comparison does not.
  EXPECT_EQ(Scan("UPPER(numero) = '200123'"), L());
  // A text constant must fit the field: a 10-character constant does, 11 do not.
  EXPECT_EQ(Scan("UPPER(nomb) = 'ABCDEFGHIJ'"), L({"3:1:ABCDEFGHIJ"}));
  EXPECT_EQ(Scan("UPPER(nomb) = 'ABCDEFGHIJK'"), L());
  EXPECT_EQ(Scan("numero = '2001234'"), L());
  // A temporary index serves only its own session.
  EXPECT_EQ(Scan("nota = 5", 7), L({"5:1:5"}));
  EXPECT_EQ(Scan("nota = 5", 1), L());
}

TEST_F(ExprScan, ConstantsThatDoNotFitTheFieldGiveNoKey) {
  using L = std::vector<std::string>;
  // SMALLINT: 70000 would be keyed as 4464 and 2.5 as 2.
  EXPECT_EQ(Scan("norden = 70000"), L());
  EXPECT_EQ(Scan("norden > 2.5"), L());
  // The test is whether the value survives the conversion, not its type: 2.0 becomes the SMALLINT
  // 2 without loss, while 2.5 does not.
  EXPECT_EQ(Scan("norden = 2.0"), L({"4:1:2"}));
  EXPECT_EQ(Scan("norden = 7"), L({"4:1:7"}));
  // The number is keyed as the text '200123', whose six characters just fit the field.
  EXPECT_EQ(Scan("numero = 200123"), L({"1:1:200123"}));
  // A constant that cannot be converted leaves the condition without an index; building the scan
  // does not raise an error.
  EXPECT_EQ(Scan("alta = 'not a date'"), L());
  // WIDESTRING(5): an 8-bit constant counts by characters; six would be keyed as five.
  EXPECT_EQ(Scan("wide = 'abcde'"), L({"6:1:abcde"}));
  EXPECT_EQ(Scan("wide = 'abcdef'"), L());
}

TEST_F(ExprScan, DetachAndReattachTheChosenNodes) {
  // The condition on index 2 takes the first two comparisons. The one on nota stays, because its
  // index belongs to session 7 and the scan is for session 1.
  Scan("curso = '6' AND grupo = 'A' AND nota > 1");
  ASSERT_EQ(conditions->Count(), 2);
  // The two numbers are positions in the condition array, and -1 means that there is no second
  // chosen condition. Detached comparisons are no longer tested per row; the AND remains, even
  // with one operand.
  DetachChosen(*conditions, 1, -1);
  EXPECT_EQ(DumpExprTree(expression->Root.get()), "AND(>(nota,1))");
  DetachChosen(*conditions, 1, -1);  // twice: nothing more to take
  // With curso and grupo out of the tree only nota > 1 is tested, so rows 02 and 24 appear as
  // well, and row 03 fails on its NULL nota.
  EXPECT_EQ(Rows(*expression), "01 02 23 24");
  ReattachChosen(*conditions, 1, -1);
  ReattachChosen(*conditions, 1, -1);  // twice: nothing to put back
  // Back in their own places: an AND tests its operands in order.
  EXPECT_EQ(DumpExprTree(expression->Root.get()), "AND(=[ns](curso,'6'),=[ns](grupo,'A'),>(nota,1))");
  EXPECT_EQ(Rows(*expression), "01 23");
  // Here the chosen operands are the first and the third, so putting them back at the front or at
  // the end would change the order. Each must return to its former position.
  Scan("curso = '6' AND nota > 1 AND grupo = 'A' AND nota < 9");
  ASSERT_EQ(conditions->Count(), 2);
  DetachChosen(*conditions, 1, -1);
  EXPECT_EQ(DumpExprTree(expression->Root.get()), "AND(>(nota,1),<(nota,9))");
  ReattachChosen(*conditions, 1, -1);
  EXPECT_EQ(DumpExprTree(expression->Root.get()), "AND(=[ns](curso,'6'),>(nota,1),=[ns](grupo,'A'),<(nota,9))");

  // A chosen root comparison leaves the expression without a root until it is put back.
  Scan("numero = '200123'");
  DetachChosen(*conditions, 1, -1);
  EXPECT_EQ(expression->Root, nullptr);
  EXPECT_TRUE(expression->IsEmpty());
  ReattachChosen(*conditions, 1, -1);
  EXPECT_EQ(DumpExprTree(expression->Root.get()), "=[ns](numero,'200123')");

  // Nodes still detached when the expression goes are freed with it (no leak, no double free).
  Scan("curso = '6' AND grupo = 'A'");
  DetachChosen(*conditions, 1, -1);
  conditions.reset();
  // The conditions have already gone at this point, so the detached nodes must be freed by the
  // expression and not by the condition that chose them.
  expression.reset();
}

TEST_F(ExprScan, RemoveUnchosenAfterPlanning) {
  Scan("numero = '200123' AND norden = 3 AND curso = '6'");
  // One recorded condition plus one each for the indexes 1, 2 and 4.
  ASSERT_EQ(conditions->Count(), 4);
  int32_t first = 2, second = -1;
  // The recorded condition and the chosen one survive. The positions are passed by reference
  // because removal shifts them: the chosen condition moves from 2 to 1.
  conditions->RemoveUnchosen(first, second);
  EXPECT_EQ(conditions->Count(), 2);
  EXPECT_EQ(first, 1);
}

// ---------------------------------------------------------------------------------------------
// Memo fields: read whole through a BLOB stream of the cursor, opened on the record buffer the
// reference reads (made the cursor's current one for the opening only).

namespace {

// A cursor whose memo contents come from a map instead of storage, and which counts openings and
// closings so that a test can see whether they balance.
class MemoCursor : public TKMRTestCursor {
 public:
  using TKMRTestCursor::TKMRTestCursor;
  std::map<int32_t, std::string> Contents;  // by record position
  int Opened = 0;
  int Closed = 0;

  TKMRStream* OpenBlob(bool, bool, bool, uint8_t, int32_t) override {
    TKMRRecordID id;
    // The record ID is taken from the current record buffer, so the stream matches the row that is
    // being evaluated only if the caller has made that row's buffer current before opening.
    std::memcpy(&id, static_cast<uint8_t*>(RecordBuffer) + RecordIDOffset, sizeof(id));
    stream_ = std::make_unique<TKMRMemoryStream>();
    const std::string& bytes = Contents[id.PageNo];
    stream_->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Writing leaves the position at the end; without going back to the start the reader would get
    // no bytes.
    stream_->SetPosition(0);
    ++Opened;
    // The cursor keeps ownership and lends the pointer until CloseBlob. A second opening replaces
    // the stream, so just one can be in use at a time.
    return stream_.get();
  }
  void CloseBlob(int32_t) override {
    stream_.reset();
    ++Closed;
  }

 private:
  std::unique_ptr<TKMRMemoryStream> stream_;
};

}  // namespace

TEST(ExprMemo, MemoFieldsAreReadWhole) {
  TKMRTestDatabase database;
  MemoCursor cursor(database, "notes");
  TKMRFieldDefs defs;
  BuildTestFieldDefs(defs, {{"id", aftInteger}, {"text", aftMemo}, {"wide", aftWideMemo}});
  TKMRIndexDefs indexes;
  TKMRConstraintDefs constraints;
  cursor.CreateTable(defs, indexes, constraints);
  cursor.OpenTable(nullptr, nullptr, nullptr);
  cursor.AppendRecord({"1", std::nullopt, std::nullopt});
  cursor.AppendRecord({"2", std::nullopt, std::nullopt});
  // Memo fields hold a reference in the record; here only the NULL bit matters.
  const std::u16string wide = u"\u00e1rbol con \u00f1";
  // The stream delivers bytes, so the 11 UTF-16 units are passed as 22 bytes.
  std::string wideBytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  // The word "end" sits behind 5000 other characters, so a memo that was cut short would fail the
  // LIKE below.
  cursor.Contents = {{0, std::string(5000, 'x') + "end"}, {1, "short"}};
  auto table = database.Find("notes");
  for (auto& record : table->Records) {
    // The rows were appended with NULL memos. Clearing the bits directly in the stored records
    // makes the fields count as present, and the second row's text is then set back to NULL.
    SetNullBit(false, 1, record.Get());
    SetNullBit(false, 2, record.Get());
  }
  SetNullBit(true, 1, table->Records[1].Get());

  TKMRExpression e;
  e.ParseFilter(&cursor, "text LIKE '%end'", false, false);
  cursor.First();
  ASSERT_EQ(cursor.GetRecord(grmNext), grOK);
  void* own = cursor.RecordBuffer;
  EXPECT_TRUE(e.GetBoolean());
  // The buffer is swapped for the opening of the stream, and the cursor must have its own one back
  // after the evaluation.
  EXPECT_EQ(cursor.RecordBuffer, own);
  ASSERT_EQ(cursor.GetRecord(grmNext), grOK);
  const int opened = cursor.Opened;
  EXPECT_FALSE(e.GetBoolean());  // a NULL memo opens no stream
  EXPECT_EQ(cursor.Opened, opened);
  EXPECT_EQ(cursor.Opened, cursor.Closed);

  TKMRExpression length;
  TKMRLexer lexer("LENGTH(text)", true, nullptr);
  // The lexer has to be advanced to its first command before parsing. ParseValue does not bind the
  // field names, unlike ParseFilter, so BindToCursor follows.
  lexer.NextCommand();
  length.ParseValue(nullptr, lexer);
  length.BindToCursor(&cursor, nullptr, nullptr);
  cursor.First();
  cursor.GetRecord(grmNext);
  EXPECT_EQ(length.GetValue(true)->GetAsInteger(), 5003);

  cursor.Contents = {{0, wideBytes}, {1, wideBytes}};
  TKMRExpression w;
  // The condition itself is never evaluated; it is a short way to get a bound reference to the
  // wide memo, whose value is then read directly.
  w.ParseFilter(&cursor, "wide = 'x'", false, false);
  auto* field = static_cast<TKMRExprNodeField*>(w.Root->Child(0));
  cursor.First();
  cursor.GetRecord(grmNext);
  TKMRVariant& v = field->GetValue();
  EXPECT_EQ(v.DataType, bftWideString);
  EXPECT_EQ(v.GetAsWideString(), wide);
}
