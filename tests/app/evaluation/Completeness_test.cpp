// The save's pure half: the completeness check of each competence, the question for each of the
// sixteen combinations of incomplete competences, and the answer and point writes of both years,
// down to the points the marks read back.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/evaluation/Completeness.h"
#include "app/evaluation/NotasAlumno.h"
#include "app/evaluation/PointRow.h"
#include "app/evaluation/PointSums.h"
#include "app/evaluation/ResultWrites.h"

namespace evaluation {
namespace {

// Every keyed item holds its key, every open item "1", every list "1".
SheetEntries FullMarksSheet(const AnswerKey& key) {
  SheetEntries sheet(key);
  // The entry depends only on the item's kind, so the same helper serves the sixth-year and the
  // third-year key.
  for (const KeyItem& item : key.items)
    sheet.SetEntry(item, item.kind == ItemKind::Keyed ? std::string(1, item.key) : std::string("1"));
  return sheet;
}

// One unanswered item per competence, of a different sort each: a list without a choice, a box of
// blanks, the empty box of comprehension item 23 (lc3a), an expression list without a choice.
void LeaveUnanswered(SheetEntries& sheet, Competence competence) {
  // Both arrays are indexed by the number of the competence, so their order must follow the
  // enumeration. The controls belong to the sixth-year key, and the lookup below is dereferenced
  // unchecked, so the sheet must be built on that key.
  const char* controls[] = {"ctx38", "cm3", "cl23", "lex1"};
  const char* entries[] = {"", "  ", "", ""};
  const int c = static_cast<int>(competence);
  sheet.SetEntry(*sheet.Key().FindControl(controls[c]), entries[c]);
}

// Membership is decided by address, not by value: the item must be an element of the sixth-year
// key itself. A copy of an item would give -1.
int CompetenceOf(const KeyItem& item) {
  for (int c = 0; c < kCompetenceCount; ++c) {
    const auto items = CompetenceItems(static_cast<Competence>(c));
    if (&item >= items.data() && &item < items.data() + items.size()) return c;
  }
  return -1;
}

const char* const kLines[] = {
    "Falta de corregir alguna pregunta de la competencia de ciencia y tecnolog\xED" "a",
    "Falta de corregir alguna pregunta de la competencia en matem\xE1tica",
    "Falta de corregir alguna pregunta de la competencia comunicaci\xF3n ling\xFC\xEDstica (COMUNICACI\xD3N)",
    "Falta de corregir alguna pregunta de la competencia comunicaci\xF3n ling\xFC\xEDstica (EXPRESI\xD3N)",
};

TEST(Completeness, EachOfTheSixteenCombinations) {
  for (int mask = 0; mask < 16; ++mask) {
    SheetEntries sheet = FullMarksSheet(SixthYearKey());
    std::string expected;
    for (int c = 0; c < kCompetenceCount; ++c) {
      if (!(mask & (1 << c))) continue;
      LeaveUnanswered(sheet, static_cast<Competence>(c));
      expected += (expected.empty() ? "" : "\r") + std::string(kLines[c]);
    }
    if (mask) expected += "\r\xBFGrabamos los datos?";
    const CompetenceStates states = CheckCompetences(sheet);
    for (int c = 0; c < kCompetenceCount; ++c)
      EXPECT_EQ(states[c], (mask & (1 << c)) ? Completeness::Incomplete : Completeness::Complete) << mask << " " << c;
    EXPECT_EQ(SaveQuestionText(states), expected) << mask;

    // Both rows: an incomplete competence is Null in every field, a complete one written whole.
    for (const auto& writes : {SixthYearAnswerWrites(sheet, states), SixthYearPointWrites(sheet, states)}) {
      ASSERT_EQ(writes.size(), 128u);
      // The set drops repeats, so 128 writes with 128 distinct fields mean that no field is
      // written twice or left out.
      std::set<std::string_view> fields;
      for (const FieldWrite& write : writes) {
        fields.insert(write.field);
        // FindField leads back to the key's own element, which the address test in CompetenceOf
        // needs.
        const KeyItem& item = *SixthYearKey().FindField(write.field);
        EXPECT_EQ(write.text.has_value(), !(mask & (1 << CompetenceOf(item)))) << mask << " " << write.field;
      }
      EXPECT_EQ(fields.size(), 128u);
    }
  }
  EXPECT_EQ(std::string(kSaveQuestionCaption), "Grabar datos");
}

TEST(Completeness, EveryItemOfACompetenceCounts) {
  // Emptying any single item makes exactly its competence incomplete.
  for (const KeyItem& item : SixthYearKey().items) {
    // A new full sheet for each item keeps the gaps from adding up, so any incomplete competence
    // is due to this item alone.
    SheetEntries sheet = FullMarksSheet(SixthYearKey());
    sheet.SetEntry(item, "");
    const CompetenceStates states = CheckCompetences(sheet);
    for (int c = 0; c < kCompetenceCount; ++c)
      EXPECT_EQ(states[c] == Completeness::Incomplete, c == CompetenceOf(item)) << item.field;
  }
}

TEST(ResultWrites, FullMarksSheetScoresEveryMaximum) {
  const SheetEntries sheet = FullMarksSheet(SixthYearKey());
  const CompetenceStates states = CheckCompetences(sheet);
  PointRow row;
  row.Apply(SixthYearPointWrites(sheet, states));
  const PointSums sums = SumPoints(row);
  // Each item is worth at most one point, so the maxima are the item counts of the competences:
  // 40, 35, 36 and 17, 128 in all.
  const long double maxima[] = {40, 35, 36, 17};
  for (int c = 0; c < kCompetenceCount; ++c) {
    EXPECT_TRUE(sums[c].presented);
    EXPECT_EQ(sums[c].sum, maxima[c]);
  }
  const PupilMarks marks = NotasAlumno(&row);
  EXPECT_EQ(marks.CALI.Text(), "10");
  EXPECT_EQ(marks.CALI.GradeWord(), "SOBRESALIENTE");

  // The answers stored are the entries: the key letters and "1".
  for (const FieldWrite& write : SixthYearAnswerWrites(sheet, states))
    EXPECT_EQ(write.text, sheet.Entry(*SixthYearKey().FindField(write.field))) << write.field;
}

TEST(ResultWrites, ACompetenceIncompleteNowBecomesNull) {
  SheetEntries sheet = FullMarksSheet(SixthYearKey());
  PointRow row;
  row.Apply(SixthYearPointWrites(sheet, CheckCompetences(sheet)));
  LeaveUnanswered(sheet, Competence::LCC);
  // The row already holds full points from the first Apply. The Null writes have to overwrite
  // them; if the incomplete fields were merely skipped, the old points would remain and still be
  // marked.
  row.Apply(SixthYearPointWrites(sheet, CheckCompetences(sheet)));
  for (const KeyItem& item : CompetenceItems(Competence::LCC)) EXPECT_EQ(row.Text(item), std::nullopt) << item.field;
  const PupilMarks marks = NotasAlumno(&row);
  EXPECT_EQ(marks.CLC.Text(), "---");
  // The mark CL is missing as soon as comprehension is, although expression on its own still
  // reaches 10.
  EXPECT_EQ(marks.CL.Text(), "---");
  EXPECT_EQ(marks.CLE.Text(), "10");
  EXPECT_EQ(marks.CM.Text(), "10");
}

TEST(ResultWrites, HalfPointsAndXOnLists) {
  SheetEntries sheet = FullMarksSheet(SixthYearKey());
  sheet.SetEntry(*SixthYearKey().FindControl("ctx38"), "0,5");
  sheet.SetEntry(*SixthYearKey().FindControl("cmx7"), "X");
  // X is an answer worth nothing: it keeps the competence complete and scores "0". The lower case
  // letter is stored as "X", as the answer writes below show.
  sheet.SetEntry(*SixthYearKey().FindControl("ct1"), "x");
  const CompetenceStates states = CheckCompetences(sheet);
  PointRow row;
  row.Apply(SixthYearPointWrites(sheet, states));
  EXPECT_EQ(row.Text(*SixthYearKey().FindField("ct82")), "0,5");
  EXPECT_EQ(row.Text(*SixthYearKey().FindField("ma22")), "0");
  EXPECT_EQ(row.Text(*SixthYearKey().FindField("ct11")), "0");
  const PointSums sums = SumPoints(row);
  // Science loses half a point on ctx38 and one on ct1, 40 - 1.5 = 38.5. Mathematics loses one on
  // cmx7, 35 - 1 = 34.
  EXPECT_EQ(sums[0].sum, 38.5L);
  EXPECT_EQ(sums[1].sum, 34.0L);
  std::vector<FieldWrite> answers = SixthYearAnswerWrites(sheet, states);
  EXPECT_EQ(answers[0], (FieldWrite{"ct11", "X"}));
  EXPECT_EQ(answers[37], (FieldWrite{"ct82", "0,5"}));
}

TEST(ResultWrites, ThirdYearWritesEveryField) {
  const AnswerKey& three = ThirdYearKey();
  const SheetEntries empty(three);
  // The third-year writes take no completeness states, so even an empty sheet gives a text for
  // each of the 59 fields instead of Null.
  const std::vector<FieldWrite> answers = ThirdYearAnswerWrites(empty);
  const std::vector<FieldWrite> points = ThirdYearPointWrites(empty);
  ASSERT_EQ(answers.size(), 59u);
  ASSERT_EQ(points.size(), 59u);
  for (size_t i = 0; i < three.items.size(); ++i) {
    const KeyItem& item = three.items[i];
    EXPECT_EQ(answers[i].field, item.field);
    // An unanswered list is stored as "0", a box as empty text. In the points only open items stay
    // empty, while an unanswered keyed item already counts as "0".
    EXPECT_EQ(answers[i].text, item.kind == ItemKind::Graded ? "0" : "") << item.field;
    EXPECT_EQ(points[i].text, item.kind == ItemKind::Open ? "" : "0") << item.field;
  }
  const SheetEntries full = FullMarksSheet(three);
  for (const FieldWrite& write : ThirdYearPointWrites(full)) EXPECT_EQ(write.text, "1") << write.field;
}

}  // namespace
}  // namespace evaluation
