// Tree operations of the SQL executor against fake relational operators: binding, push-down of
// conjuncts into a join tree, extraction of join conditions, AND flattening and conjuncts, select-
// list aliases; the field tests of the expression object and the default-value test.
#include <gtest/gtest.h>

#include "engine/values/expressions/KMRExprNodeField.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/definitions/KMRFieldDef.h"
#include "tests/engine/values/variant/VariantTestUtil.h"
#include "tests/engine/values/support/ExprFakeOperator.h"
#include "tests/engine/values/support/ExprTreeDump.h"

namespace {

// The three operators are members, so each test starts with fresh ones. Within one test their
// condition lists grow with every push-down into them. The join lists the fields of t1 and then
// t2, so a field of either side can also be found at the join.
class ExprTreeOps : public ::testing::Test {
 protected:
  ExprFakeOperator t1{{{"t1", "a", aftInteger, 4}, {"t1", "b", aftInteger, 4}}};
  ExprFakeOperator t2{{{"t2", "c", aftInteger, 4}}};
  ExprFakeOperator join{{{"t1", "a", aftInteger, 4}, {"t1", "b", aftInteger, 4}, {"t2", "c", aftInteger, 4}}};

  void SetUp() override {
    // The join holds the addresses of its two sides, which live as long as the fixture. A test
    // that wants an outer join has only to set Outer as well.
    join.Join = true;
    join.First = &t1;
    join.Second = &t2;
  }
};

// Gives fixed answers in place of a parsed select list. Its expression is always null, so alias
// replacement in these tests can rest only on the table, field, computed flag and alias.
class Item : public TKMRExprSelectItem {
 public:
  Item(std::string table, std::string field, bool computed, std::string alias)
      : table_(std::move(table)), field_(std::move(field)), computed_(computed), alias_(std::move(alias)) {}
  std::string GetTableName() const override { return table_; }
  std::string GetFieldName() const override { return field_; }
  bool IsComputed() const override { return computed_; }
  TKMRExpression* GetExpression() const override { return nullptr; }
  std::string GetAlias() const override { return alias_; }

 private:
  std::string table_, field_;
  bool computed_;
  std::string alias_;
};

}  // namespace

TEST_F(ExprTreeOps, PushDownIntoAJoinTree) {
  // The first conjunct needs only t1 and the second needs both sides. The third names no field,
  // and it ends up with the first side.
  ExprParsed p = ParseExprCondition("t1.a = 1 AND t1.b = t2.c AND 2 > 1");
  p.Expression->PushDownConditions(&join, nullptr, false, true, nullptr);
  // Both conjuncts for t1 arrive as one AND in their written order. The join receives its single
  // conjunct bare, with no AND around it.
  EXPECT_EQ(t1.ConditionDumps(), std::vector<std::string>({"AND(=(t1.a,1),>(2,1))"}));
  EXPECT_TRUE(t2.ConditionDumps().empty());
  EXPECT_EQ(join.ConditionDumps(), std::vector<std::string>({"=(t1.b,t2.c)"}));
  // Once every conjunct has been taken, the tree is gone, not left as an AND without operands.
  EXPECT_EQ(p.Expression->Root, nullptr);
  EXPECT_TRUE(p.Expression->IsEmpty());
}

TEST_F(ExprTreeOps, NothingDescendsBelowAnOuterJoin) {
  // A filter applied to one side before an outer join changes which rows are filled up with nulls.
  // So even t1.a = 1, which reached t1 in the test above, must stay at the join.
  join.Outer = true;
  ExprParsed p = ParseExprCondition("t1.a = 1 AND t1.b = t2.c");
  p.Expression->PushDownConditions(&join, nullptr, false, true, nullptr);
  EXPECT_TRUE(t1.ConditionDumps().empty());
  EXPECT_EQ(join.ConditionDumps(), std::vector<std::string>({"AND(=(t1.a,1),=(t1.b,t2.c))"}));
}

TEST_F(ExprTreeOps, PushDownKeepsWhatNoOperatorCanTake) {
  ExprParsed p = ParseExprCondition("t1.a = 1 AND zz = 2");
  p.Expression->PushDownConditions(&join, nullptr, false, true, nullptr);
  // The conjunct on t1 has left and zz is known to no operator. The AND stays around the one
  // operand that remains, so code reading the rest must accept an AND of one.
  EXPECT_EQ(p.Dump(), "AND(=(zz,2))");
  EXPECT_FALSE(p.Expression->IsEmpty());
  ExprParsed single = ParseExprCondition("t2.c > 3");
  // Here the comparison is the root itself, with no AND above it, and the target is no join. The
  // whole tree moves to t2.
  single.Expression->PushDownConditions(&t2, nullptr, false, false, nullptr);
  EXPECT_EQ(single.Expression->Root, nullptr);
  EXPECT_EQ(t2.ConditionDumps(), std::vector<std::string>({">(t2.c,3)"}));
  // A reference to an outer query's column binds through the outer operator.
  ExprFakeOperator outer{{{"o", "x", aftInteger, 4}}};
  ExprParsed correlated = ParseExprCondition("t2.c = o.x");
  correlated.Expression->PushDownConditions(&t2, &outer, false, false, nullptr);
  // t2 still holds the condition from the previous push-down, so the correlated one is its second.
  ASSERT_EQ(t2.Conditions.size(), 2u);
  EXPECT_EQ(t2.ConditionDumps()[1], "=(t2.c,^o.x)");
}

TEST_F(ExprTreeOps, ExtractJoinConditions) {
  ExprFakeFields left, right;
  ExprParsed p = ParseExprCondition("t1.a = 1 AND t1.b = t2.c AND t2.c = t1.a");
  // Only conjuncts that equate a field of one side with a field of the other are taken. t1.a = 1
  // has a constant and stays behind.
  EXPECT_EQ(p.Expression->ExtractJoinConditions(&t1, &t2, left, right), 2);
  // Entries at the same index form a pair, and the lists follow the written order of each
  // equality, not the order of the operators: t2.c = t1.a puts t2.c into the left list although t2
  // is the second operator.
  EXPECT_EQ(left.Items, std::vector<std::string>({"t1.b", "t2.c"}));
  EXPECT_EQ(right.Items, std::vector<std::string>({"t2.c", "t1.a"}));
  EXPECT_EQ(p.Dump(), "AND(=(t1.a,1))");

  ExprFakeFields l2, r2;
  // An equality that is the root itself is extracted too and leaves no tree. The names carry no
  // table, so the entry is the field with nothing before its dot.
  ExprParsed root = ParseExprCondition("b = c");
  EXPECT_EQ(root.Expression->ExtractJoinConditions(&t1, &t2, l2, r2), 1);
  EXPECT_EQ(root.Expression->Root, nullptr);
  EXPECT_EQ(l2.Items, std::vector<std::string>({".b"}));

  ExprFakeFields l3, r3;
  // An equality below an OR need not hold for a joined row, so it cannot serve as a join
  // condition.
  ExprParsed none = ParseExprCondition("t1.a = t1.b OR t1.a = t2.c");
  EXPECT_EQ(none.Expression->ExtractJoinConditions(&t1, &t2, l3, r3), 0);
  // The first comparison has both fields in t1 and the second is no equality. Both calls share l3
  // and r3, so one check afterwards shows that neither added anything.
  ExprParsed same = ParseExprCondition("t1.a = t1.b AND t1.a > t2.c");
  EXPECT_EQ(same.Expression->ExtractJoinConditions(&t1, &t2, l3, r3), 0);
  EXPECT_TRUE(l3.Items.empty());

  ExprFakeOperator t3{{{"t3", "a", aftInteger, 4}, {"t3", "c", aftInteger, 4}}};
  ExprParsed ambiguous = ParseExprCondition("a = c");
  // The left field a exists in both t1 and t3, which raises 10404. An ambiguous right field has a
  // code of its own, 10405: c is in both t3 and t4 below, and it is reported although b is in
  // neither.
  EXPECT_KMR_ERROR(10404, ambiguous.Expression->ExtractJoinConditions(&t1, &t3, l3, r3));
  ExprParsed ambiguous2 = ParseExprCondition("b = c");
  ExprFakeOperator t4{{{"t4", "c", aftInteger, 4}}};
  EXPECT_KMR_ERROR(10405, ambiguous2.Expression->ExtractJoinConditions(&t3, &t4, l3, r3));
}

TEST_F(ExprTreeOps, FlattenAndAddConjunct) {
  // Moves the tree out of the parsed object, which dies on return, so that a plain expression can
  // own it.
  auto root = [](const std::string& text) {
    ExprParsed p = ParseExprCondition(text);
    return std::move(p.Expression->Root);
  };
  TKMRExpression x(root("a = 1"));
  TKMRExpression y(root("b = 2"));
  // The bare comparison in y becomes the first operand of a new AND and the tree of x follows it.
  // The tree is moved, not copied, so x is left without a root.
  y.AddConjunct(x);
  EXPECT_EQ(DumpExprTree(y.Root.get()), "AND(=(b,2),=(a,1))");
  EXPECT_EQ(x.Root, nullptr);
  TKMRExpression z(root("(c = 3 AND d = 4) OR e = 5"));
  TKMRExpression w(root("f = 6 AND (g = 7 AND h = 8)"));
  // The nested AND is dissolved: w adds three operands to y, not one AND holding another.
  y.AddConjunct(w);
  EXPECT_EQ(DumpExprTree(y.Root.get()), "AND(=(b,2),=(a,1),=(f,6),=(g,7),=(h,8))");
  // The OR goes in as one operand. The AND inside it keeps its place, because lifting it out would
  // change the meaning.
  y.AddConjunct(z);
  EXPECT_EQ(DumpExprTree(y.Root.get()), "AND(=(b,2),=(a,1),=(f,6),=(g,7),=(h,8),OR(AND(=(c,3),=(d,4)),=(e,5)))");
  TKMRExpression empty;
  TKMRExpression other(root("a = 1"));
  // An expression without a tree takes over the other one unchanged, with no AND around it.
  empty.AddConjunct(other);
  EXPECT_EQ(DumpExprTree(empty.Root.get()), "=(a,1)");
  TKMRExpression nothing;
  // Adding nothing still wraps the existing root in an AND, here with one operand.
  empty.AddConjunct(nothing);
  EXPECT_EQ(DumpExprTree(empty.Root.get()), "AND(=(a,1))");
}

TEST_F(ExprTreeOps, BindingErrorsAndFieldTests) {
  ExprParsed p = ParseExprValue("t1.zz");
  // The table name matches t1, but neither operator has a field zz, so binding itself fails.
  EXPECT_KMR_ERROR(30197, p.Expression->BindToOperators(&t1, &t2, nullptr));
  ExprParsed unbound = ParseExprValue("a");
  // Reading the value, asking for the type and binding to no cursor each fail with a code of their
  // own. IsField needs no binding, since it depends on the shape of the tree.
  EXPECT_KMR_ERROR(30196, unbound.Expression->GetValue(true));
  EXPECT_KMR_ERROR(30284, unbound.Expression->GetResultType());
  EXPECT_KMR_ERROR(30202, unbound.Expression->BindToCursor(nullptr, nullptr, nullptr));
  EXPECT_TRUE(unbound.Expression->IsField());
  std::string table, field;
  ExprParsed qualified = ParseExprValue("t1.*");
  qualified.Expression->GetFieldName(table, field);
  EXPECT_EQ(table + "|" + field, "t1|*");
  ExprParsed sum = ParseExprValue("a + 1");
  EXPECT_FALSE(sum.Expression->IsField());
  EXPECT_TRUE(sum.Expression->ContainsFields());
  // The sum contains a field but is not one, so there is no single name to return.
  EXPECT_KMR_ERROR(30198, sum.Expression->GetFieldName(table, field));
  ExprParsed constant = ParseExprValue("1 + 2");
  EXPECT_FALSE(constant.Expression->ContainsFields());
  // The second operator serves when the first lacks the field.
  ExprParsed second = ParseExprValue("c * 2");
  // With 21 as the row's only value, c * 2 gives 42, which shows that the field reads its value
  // from t2.
  t2.SetRow({"21"});
  second.Expression->BindToOperators(&t1, &t2, nullptr);
  EXPECT_EQ(second.Expression->GetValue(true)->GetAsInteger(), 42);
  // An aggregate binds only to the grouping operator.
  ExprParsed count = ParseExprCondition("COUNT(a) > 1");
  EXPECT_FALSE(count.Expression->Root->CanBindTo(&t1, nullptr, false, nullptr));
  t1.GroupBy = true;
  EXPECT_TRUE(count.Expression->Root->CanBindTo(&t1, nullptr, false, nullptr));
}

TEST_F(ExprTreeOps, SelectListAliasesAndReferencedFields) {
  Item nameItem("alumnos", "nomb", false, "nombre");
  Item computed("", "", true, "total");
  Item renamed("alumnos", "ape1", false, "NOMBRE");
  ExprParsed p = ParseExprCondition("nombre = 'x' AND total > 1 AND alumnos.nombre IS NULL AND o.nombre = 1");
  // Plain nombre and alumnos.nombre both become alumnos.nomb, as the qualifier is the item's own
  // table. total names a computed item without a field and stays, and o.nombre stays because its
  // table is another one.
  p.Expression->ApplySelectListAliases({&nameItem, &computed});
  EXPECT_EQ(p.Dump(), "AND(=[ns](alumnos.nomb,'x'),>(total,1),ISNULL(alumnos.nomb),=(o.nombre,1))");
  ExprParsed later = ParseExprValue("nombre");
  // Both aliases spell the same name apart from case. The first in the list wins, so the result is
  // nomb and not ape1.
  later.Expression->ApplySelectListAliases({&nameItem, &renamed});
  EXPECT_EQ(later.Dump(), "alumnos.nomb");

  ExprParsed q = ParseExprValue("a + SUM(zz) * b");
  // zz is not in the list, yet the answer is true: fields inside an aggregate are not counted.
  // Case and blanks in the list do not matter.
  EXPECT_TRUE(q.Expression->ReferencesOnlyFields("A; b"));
  EXPECT_FALSE(q.Expression->ReferencesOnlyFields("a"));
  TKMRExpression none;
  EXPECT_TRUE(none.ReferencesOnlyFields(""));
}

TEST(ExprServices, SplitFieldNames) {
  // Names are trimmed and upper-cased. An empty place between two separators is kept, while the
  // separator at the end adds none, so this text gives four names and not five.
  EXPECT_EQ(SplitFieldNames(" a ; b;;c;"), std::vector<std::string>({"A", "B", "", "C"}));
  EXPECT_EQ(SplitFieldNames(""), std::vector<std::string>());
  EXPECT_EQ(SplitFieldNames("numero"), std::vector<std::string>({"NUMERO"}));
  EXPECT_EQ(SplitFieldNames("\tape1;ape2 ;nomb"), std::vector<std::string>({"APE1", "APE2", "NOMB"}));
}

TEST(ExprServices, DefaultExpressions) {
  auto isExpression = [](const std::string& text) {
    TKMRVariant v;
    v.SetAsString(text);
    return TKMRExpression::IsDefaultExpression(v);
  };
  EXPECT_TRUE(isExpression("SYSDATE"));
  EXPECT_TRUE(isExpression("1+1"));
  // The leading zero makes the difference: 05 counts as an expression and 5 as a plain value.
  EXPECT_TRUE(isExpression("05"));
  EXPECT_FALSE(isExpression("5"));
  // Texts that name fields, and one with a semicolon, are treated as plain values.
  EXPECT_FALSE(isExpression("abc"));
  EXPECT_FALSE(isExpression("a + 1"));
  EXPECT_FALSE(isExpression("1; 2"));
  TKMRVariant wide;
  wide.SetAsWideString(u"CURRENT_DATE");
  EXPECT_TRUE(TKMRExpression::IsDefaultExpression(wide));
  TKMRVariant number;
  number.SetAsInteger(5);
  // Only text can hold a default expression here: neither a number nor a string variant without a
  // text counts as one.
  EXPECT_FALSE(TKMRExpression::IsDefaultExpression(number));
  EXPECT_FALSE(TKMRExpression::IsDefaultExpression(TKMRVariant(bftString)));

  TKMRFieldDef field;
  field.SetDataType(aftDateTime, 0);
  field.DefaultValue.SetAsString("SYSDATE");
  UpdateDefaultExpression(field);
  ASSERT_NE(field.DefaultExpression, nullptr);
  EXPECT_EQ(field.DefaultExpression->GetValue(true)->DataType, bftDateTime);
  // A plain value must also remove the expression built earlier, or the field would go on using
  // SYSDATE.
  field.DefaultValue.Clear(bftString);
  field.DefaultValue.SetAsString("7");
  UpdateDefaultExpression(field);
  EXPECT_EQ(field.DefaultExpression, nullptr);
}
