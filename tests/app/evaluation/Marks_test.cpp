// Marks: rounding, grade words, the six marks of a pupil against exact integer arithmetic for
// every combination of half-point sums, presence, the marks of a set of pupils (also against a
// second, independent rendering of their computation), and the decimal comma whatever the process
// locale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/LiteralNota.h"
#include "app/evaluation/Mark.h"
#include "app/evaluation/NotasAlumno.h"
#include "app/evaluation/NotasConjunto.h"
#include "app/evaluation/PointSums.h"
#include "app/evaluation/Redondear.h"
#include "app/evaluation/ValueLists.h"
#include "platform/rtl/Exception.h"
#include "tests/app/evaluation/support/ExactMarks.h"
#include "tests/platform/rtl/support/ProcessLocale.h"

namespace evaluation {
namespace {

using evaltest::RoundHalfEven;

// The text of tenths / 10 as the program writes a mark: "5,2", "10", "0".
std::string TenthsText(int64_t tenths) {
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "," + std::to_string(tenths % 10);
  return text;
}

// Sums in half points, all four competences presented.
PointSums Sums(int ct, int ma, int lc, int le) {
  PointSums sums;
  const int halves[] = {ct, ma, lc, le};
  for (int c = 0; c < kCompetenceCount; ++c) sums[c] = {true, halves[c] / 2.0L};
  return sums;
}

void ExpectTenths(const Mark& mark, int64_t tenths, const char* what) {
  ASSERT_TRUE(mark.value) << what;
  ASSERT_EQ(*mark.value, static_cast<double>(tenths) / 10) << what << " " << tenths;
  ASSERT_EQ(mark.Text(), TenthsText(tenths)) << what;
}

TEST(Redondear, RoundsHalvesToEven) {
  struct Case {
    int decimals;
    double x, expected;
  } cases[] = {
      {0, 52.5, 52},  {0, 57.5, 58}, {0, 6.5, 6},     {0, 7.5, 8},     {0, 0.5, 0},   {0, -2.5, -2},
      {0, 6.49, 6},   {0, 6.51, 7},  {1, 5.25, 5.2},  {1, 5.75, 5.8},  {1, 0.25, 0.2}, {1, 0.75, 0.8},
      {1, 6.5, 6.5},  {1, 10, 10},   {1, 0, 0},       {2, 1.125, 1.12}, {2, 1.375, 1.38},
      {-1, 25, 20},   {-1, 35, 40},
  };
  for (const Case& c : cases) EXPECT_EQ(Redondear(c.decimals, c.x), c.expected) << c.decimals << " " << c.x;
}

TEST(LiteralNota, WordsAtEveryBound) {
  struct Case {
    double mark;
    const char* word;
  } cases[] = {
      {0, "INSUFICIENTE"}, {4.9, "INSUFICIENTE"}, {5, "SUFICIENTE"}, {5.9, "SUFICIENTE"},
      {6, "BIEN"},         {6.9, "BIEN"},         {7, "NOTABLE"},    {8.9, "NOTABLE"},
      {9, "SOBRESALIENTE"}, {10, "SOBRESALIENTE"}, {-0.1, ""},        {10.1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LiteralNota(c.mark), c.word) << c.mark;
  EXPECT_EQ(Mark{}.GradeWord(), "------");
  EXPECT_EQ(Mark{}.Text(), "---");
  EXPECT_EQ(Mark{6.7}.GradeWord(), "BIEN");
}

TEST(NotasAlumno, CompetenceMarksMatchExactArithmeticForEverySum) {
  // Half-point sums: science 0..80, mathematics 0..70, comprehension 0..72, expression 0..34.
  for (int h = 0; h <= 80; ++h) ExpectTenths(PupilMarksFromSums(Sums(h, 0, 0, 0)).CCT, RoundHalfEven(5 * h, 4), "CCT");
  for (int h = 0; h <= 70; ++h) ExpectTenths(PupilMarksFromSums(Sums(0, h, 0, 0)).CM, RoundHalfEven(10 * h, 7), "CM");
  for (int h = 0; h <= 72; ++h)
    ExpectTenths(PupilMarksFromSums(Sums(0, 0, h, 0)).CLC, RoundHalfEven(25 * h, 18), "CLC");
  for (int h = 0; h <= 34; ++h)
    ExpectTenths(PupilMarksFromSums(Sums(0, 0, 0, h)).CLE, RoundHalfEven(50 * h, 17), "CLE");
  for (int l = 0; l <= 72; ++l)
    for (int e = 0; e <= 34; ++e)
      ExpectTenths(PupilMarksFromSums(Sums(0, 0, l, e)).CL, RoundHalfEven(85 * l + 120 * e, 102), "CL");
}

TEST(NotasAlumno, FinalMarkMatchesExactArithmeticForEverySum) {
  // CALI = 3m/70 + 3c/80 + l/30 + 4e/85 with m, c, l, e in half points = N / 28560.
  int64_t checked = 0;
  for (int m = 0; m <= 70; ++m)
    for (int c = 0; c <= 80; ++c)
      for (int l = 0; l <= 72; ++l)
        for (int e = 0; e <= 34; ++e) {
          const int64_t n = 1224LL * m + 1071LL * c + 952LL * l + 1344LL * e;
          const int64_t expected = RoundHalfEven(n, 28560);
          const Mark cali = PupilMarksFromSums(Sums(c, m, l, e)).CALI;
          ASSERT_TRUE(cali.value);
          ASSERT_EQ(*cali.value, static_cast<double>(expected)) << m << " " << c << " " << l << " " << e;
          ++checked;
        }
  EXPECT_EQ(checked, 71 * 81 * 73 * 35);
}

TEST(NotasAlumno, ExamplesAndTies) {
  struct Case {
    int ctHalves;
    const char* cct;
    const char* word;
  } cases[] = {{42, "5,2", "SUFICIENTE"}, {46, "5,8", "SUFICIENTE"}, {2, "0,2", "INSUFICIENTE"},
               {6, "0,8", "INSUFICIENTE"}, {80, "10", "SOBRESALIENTE"}, {0, "0", "INSUFICIENTE"}};
  for (const Case& c : cases) {
    const Mark cct = PupilMarksFromSums(Sums(c.ctHalves, 0, 0, 0)).CCT;
    EXPECT_EQ(cct.Text(), c.cct) << c.ctHalves;
    EXPECT_EQ(cct.GradeWord(), c.word) << c.ctHalves;
  }
  // Final marks on a tie: MA 35, CT 40 and LC 7.5 give 3 + 3 + 0.5 = 6.5 -> 6; with LC 22.5,
  // 7.5 -> 8; CT 20 alone gives 1.5 -> 2 and CT 20, LC 7.5 give 2 -> 2.
  EXPECT_EQ(PupilMarksFromSums(Sums(80, 70, 15, 0)).CALI.Text(), "6");
  EXPECT_EQ(PupilMarksFromSums(Sums(80, 70, 45, 0)).CALI.Text(), "8");
  EXPECT_EQ(PupilMarksFromSums(Sums(40, 0, 0, 0)).CALI.Text(), "2");
  EXPECT_EQ(PupilMarksFromSums(Sums(40, 0, 15, 0)).CALI.Text(), "2");
}

PointRow RowWith(double ct, double ma, double lc, double le) {
  // Each presented competence gets its sum spread over its items as whole and half points; a
  // negative sum leaves the competence Null.
  PointRow row;
  const double sums[] = {ct, ma, lc, le};
  for (int c = 0; c < kCompetenceCount; ++c) {
    if (sums[c] < 0) continue;
    double left = sums[c];
    for (const KeyItem& item : CompetenceItems(static_cast<Competence>(c))) {
      const char* text = left >= 1 ? "1" : left >= 0.5 ? "0,5" : "0";
      left -= left >= 1 ? 1 : left >= 0.5 ? 0.5 : 0;
      row.SetText(item, std::string(text));
    }
  }
  return row;
}

TEST(NotasAlumno, PresenceDecidesWhichMarksExist) {
  struct Case {
    double ct, ma, lc, le;  // -1: not presented
    const char *cl, *clc, *cle, *cm, *cct, *cali;
  } cases[] = {
      {40, 35, 36, 17, "10", "10", "10", "10", "10", "10"},
      {21, -1, 18, 8.5, "5", "5", "5", "---", "5,2", "---"},
      {-1, 35, 36, -1, "---", "10", "---", "10", "---", "---"},
      {-1, -1, -1, 17, "---", "---", "10", "---", "---", "---"},
      {-1, -1, -1, -1, "---", "---", "---", "---", "---", "---"},
      {0, 0, 0, 0, "0", "0", "0", "0", "0", "0"},
  };
  for (const Case& c : cases) {
    const PointRow row = RowWith(c.ct, c.ma, c.lc, c.le);
    const PupilMarks marks = NotasAlumno(&row);
    EXPECT_EQ(marks.CL.Text(), c.cl);
    EXPECT_EQ(marks.CLC.Text(), c.clc);
    EXPECT_EQ(marks.CLE.Text(), c.cle);
    EXPECT_EQ(marks.CM.Text(), c.cm);
    EXPECT_EQ(marks.CCT.Text(), c.cct);
    EXPECT_EQ(marks.CALI.Text(), c.cali) << c.ct << " " << c.ma << " " << c.lc << " " << c.le;
  }
  const PupilMarks none = NotasAlumno(nullptr);
  for (const Mark* m : {&none.CL, &none.CLC, &none.CLE, &none.CM, &none.CCT, &none.CALI}) {
    EXPECT_EQ(m->Text(), "---");
    EXPECT_EQ(m->GradeWord(), "------");
  }
}

TEST(NotasAlumno, OnlyTheFirstItemDecidesPresence) {
  PointRow row = RowWith(40, 35, 36, 17);
  const KeyItem& ma11 = CompetenceItems(Competence::MA).front();
  row.SetText(ma11, std::string());  // an empty first item: not presented, whatever the rest holds
  EXPECT_EQ(NotasAlumno(&row).CM.Text(), "---");
  row.SetText(ma11, std::nullopt);
  EXPECT_EQ(NotasAlumno(&row).CALI.Text(), "---");
  // A Null further item of a presented competence counts 0; a text that is no number is an error.
  row = RowWith(40, 35, 36, 17);
  row.SetText(CompetenceItems(Competence::CT)[5], std::nullopt);
  EXPECT_EQ(NotasAlumno(&row).CCT.Text(), "9,8");
  row.SetText(CompetenceItems(Competence::CT)[5], std::string("A"));
  EXPECT_THROW(NotasAlumno(&row), rtl::EConvertError);
  row.SetText(CompetenceItems(Competence::CT)[5], std::string("0.5"));  // a point, not a comma
  EXPECT_THROW(NotasAlumno(&row), rtl::EConvertError);
}

TEST(NotasConjunto, AveragesOverEachCompetencesOwnSet) {
  // Twenty pupils presented mathematics (35 each), eighteen of them both language tests (18 and
  // 8.5), science nobody: science and the global mark are "---".
  std::vector<PointRow> rows;
  for (int i = 0; i < 20; ++i) rows.push_back(RowWith(-1, 35, i < 18 ? 18 : -1, i < 18 ? 8.5 : -1));
  rows.push_back(RowWith(-1, -1, 36, -1));  // comprehension alone counts in no language mark
  SetMarks marks = NotasConjunto(rows);
  EXPECT_EQ(marks.mathematics.Text(), "10");
  EXPECT_EQ(marks.science.Text(), "---");
  EXPECT_EQ(marks.comprehension.Text(), "5");
  EXPECT_EQ(marks.expression.Text(), "5");
  EXPECT_EQ(marks.language.Text(), "5");
  EXPECT_EQ(marks.global.Text(), "---");

  // Two pupils add science (10 and 20 points).
  rows.push_back(RowWith(10, -1, -1, -1));
  rows.push_back(RowWith(20, -1, -1, -1));
  marks = NotasConjunto(rows);
  EXPECT_EQ(marks.science.Text(), "3,8");  // 30 / 80 * 10 = 3.75 -> 3.8
  // 3 + 30/80*3 + 0.5*2.4 + 0.5*1.6 = 3 + 1.125 + 1.2 + 0.8 = 6.125 -> 6.1 (one decimal)
  EXPECT_EQ(marks.global.Text(), "6,1");
  EXPECT_EQ(NotasConjunto(std::vector<PointRow>{}), SetMarks{});
}

TEST(NotasConjunto, AgreesWithExactArithmeticExceptAtExactTies) {
  // Sets of 1 to 12 pupils, every mathematics sum: the mark is the exact average rounded half to
  // even, or at an exact tie one of its two neighbours.
  for (int n = 1; n <= 12; ++n)
    for (int h = 0; h <= 70 * n; ++h) {
      SetSums sums;
      sums.a = n;
      sums.MA = h / 2.0L;
      const Mark mark = NotasConjunto(sums).mathematics;
      // tenths = 100 h / (70 n)
      const int64_t num = 100LL * h, den = 70LL * n;
      ASSERT_TRUE(mark.value);
      const double got = *mark.value * 10;
      if (2 * (num % den) == den) {
        ASSERT_TRUE(got == static_cast<double>(num / den) || got == static_cast<double>(num / den + 1));
      } else {
        ASSERT_EQ(got, static_cast<double>(RoundHalfEven(num, den))) << n << " " << h;
      }
    }
}

// The marks of a set of pupils written out a second time, from the description of the
// computation alone: each mark's terms in extended precision in the written order, the value
// handed on as a double, then p × x with p = 10^1 in extended precision, rounded to the nearest
// integer with ties to the even one (the processor's default), divided by p, returned as a double.
double RoundOneDecimal(long double value) {
  const double x = static_cast<double>(value);
  const long double p = std::pow(10.0L, 1);
  const long double r = std::nearbyint(p * x);
  return static_cast<double>(r / p);
}

struct ReferenceSetMarks {
  std::optional<double> mathematics, science, comprehension, expression, language, global;
};

// Sums in half points; a, b, c the sizes of the mathematics, science and language sets.
ReferenceSetMarks SecondHandSetMarks(int64_t ma, int64_t ct, int64_t lc, int64_t le, int64_t a, int64_t b, int64_t c) {
  const long double MA = ma / 2.0L, CT = ct / 2.0L, LC = lc / 2.0L, LE = le / 2.0L;
  ReferenceSetMarks m;
  if (a > 0) m.mathematics = RoundOneDecimal(MA / (a * 35) * 10);
  if (b > 0) m.science = RoundOneDecimal(CT / (b * 40) * 10);
  if (c > 0) {
    m.comprehension = RoundOneDecimal(LC / (c * 36) * 10);
    m.expression = RoundOneDecimal(LE / (c * 17) * 10);
    m.language = RoundOneDecimal(LC / (c * 36) * 6 + LE / (c * 17) * 4);
  }
  if (a > 0 && b > 0 && c > 0)
    m.global = RoundOneDecimal(MA / (a * 35) * 3 + CT / (b * 40) * 3 + LC / (c * 36) * 2.4L + LE / (c * 17) * 1.6L);
  return m;
}

TEST(NotasConjunto, AgreesWithASecondRenderingOfItsComputation) {
  auto check = [](int64_t ma, int64_t ct, int64_t lc, int64_t le, int64_t a, int64_t b, int64_t c) {
    SetSums sums;
    sums.MA = ma / 2.0L, sums.CT = ct / 2.0L, sums.LC = lc / 2.0L, sums.LE = le / 2.0L;
    sums.a = a, sums.b = b, sums.c = c;
    const SetMarks got = NotasConjunto(sums);
    const ReferenceSetMarks want = SecondHandSetMarks(ma, ct, lc, le, a, b, c);
    const std::string at = "sums " + std::to_string(ma) + " " + std::to_string(ct) + " " + std::to_string(lc) + " " +
                           std::to_string(le) + " (halves), sets " + std::to_string(a) + " " + std::to_string(b) +
                           " " + std::to_string(c);
    ASSERT_EQ(got.mathematics.value, want.mathematics) << at;
    ASSERT_EQ(got.science.value, want.science) << at;
    ASSERT_EQ(got.comprehension.value, want.comprehension) << at;
    ASSERT_EQ(got.expression.value, want.expression) << at;
    ASSERT_EQ(got.language.value, want.language) << at;
    ASSERT_EQ(got.global.value, want.global) << at;
  };
  // Every sum of every competence mark and every language pair for sets of 1 to 6 pupils (the
  // other sums 0), each set of the global mark empty in turn.
  for (int64_t n = 1; n <= 6; ++n) {
    for (int64_t h = 0; h <= 80 * n; ++h) {
      check(std::min(h, 70 * n), h, std::min(h, 72 * n), std::min(h, 34 * n), n, n, n);
      if (HasFatalFailure()) return;
    }
    for (int64_t lc = 0; lc <= 72 * n; ++lc)
      for (int64_t le = 0; le <= 34 * n; ++le) {
        check(0, 0, lc, le, n, n, n);
        if (HasFatalFailure()) return;
      }
  }
  check(10, 10, 10, 10, 0, 1, 1);
  check(10, 10, 10, 10, 1, 0, 1);
  check(10, 10, 10, 10, 1, 1, 0);
  // The global mark over sets of different sizes: a seeded sample of all four sums.
  std::mt19937_64 random(2106);
  for (int i = 0; i < 300000 && !HasFatalFailure(); ++i) {
    const int64_t a = 1 + int64_t(random() % 30), b = 1 + int64_t(random() % 30), c = 1 + int64_t(random() % 30);
    check(int64_t(random() % uint64_t(70 * a + 1)), int64_t(random() % uint64_t(80 * b + 1)),
          int64_t(random() % uint64_t(72 * c + 1)), int64_t(random() % uint64_t(34 * c + 1)), a, b, c);
  }
}

TEST(Marks, DecimalCommaWhateverTheProcessLocale) {
  const PointRow row = RowWith(21, 0, 0.5, 0);
  for (const char* name : {"C", "en_US", "es_ES"}) {
    std::unique_ptr<testsupport::ScopedProcessLocale> locale;
    if (std::string(name) != "C") {
      locale = std::make_unique<testsupport::ScopedProcessLocale>(name, "UTF-8");
      if (!locale->Active()) GTEST_SKIP() << "locale " << name << " could not be built";
    }
    EXPECT_EQ(NotasAlumno(&row).CCT.Text(), "5,2") << name;
    EXPECT_EQ(NotasAlumno(&row).CLC.Text(), "0,1") << name;
    EXPECT_EQ(PointValue(std::string("0,5")), 0.5L) << name;
    EXPECT_EQ(ValueListEntries(ValueList::Sixth), (std::vector<std::string>{"0", "0,5", "1", "X"})) << name;
  }
}

}  // namespace
}  // namespace evaluation
