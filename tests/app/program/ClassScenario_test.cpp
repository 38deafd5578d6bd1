// A whole class graded through the main window, in process and offscreen, over a set-up school
// database: 30 sixth-year pupils in three groups and 25 third-year pupils in two, imported
// (QUORVEL_LONG_TESTS=1: three times as many groups and pupils). The
// test opens each class list from the toolbar, filters it by group, and for every pupil opens
// the answer sheet and types his answers key by key (seeded: small letters, X, gaps, lists
// chosen with the mouse or left unchosen, some saves answered Cancel at the question), saves
// observations, then reopens sheets. Every field of `Respuestas`, `Respu3` and `Observa6` read
// through a database component of the test's own equals what was typed; `Puntuacion` and
// `Puntu3` equal the scoring by the evaluation tests' own key tables; NotasAlumno of each stored
// point row equals exact arithmetic. Pictures: the class list in its three modes, both sheets
// empty and filled, the save's question. It runs offscreen and, as its own CTest entry, on a
// virtual X server (xvfb-run), where windows become active only when the server says so; the
// pictures taken there are named with the platform's name. Also: "B" keeps the row the user
// stands on in each mode of the list.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/Cali00.h"
#include "app/evaluation/Calificar3.h"
#include "app/evaluation/Calificar6.h"
#include "app/evaluation/NotasAlumno.h"
#include "app/evaluation/PointRow.h"
#include "app/program/Datos.h"
#include "app/program/Principal.h"
#include "app/program/ProgramServices.h"
#include "app/program/SchoolDatabase.h"
#include "app/shell/PupilImportStore.h"
#include "app/shell/SchoolRecordStore.h"
#include "engine/sql/components/KMRMain.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/os/Paths.h"
#include "platform/rtl/OleVariant.h"
#include "platform/ui/AnswerCell.h"
#include "platform/ui/ModalProbe.h"
#include "platform/ui/QtMessageBox.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ScoreSelector.h"
#include "platform/ui/ScriptedMessages.h"
#include "platform/ui/data/DBGrid.h"
#include "platform/ui/data/DBMemo.h"
#include "tests/app/evaluation/support/ExactMarks.h"
#include "tests/app/evaluation/support/IndependentKeys.h"
#include "tests/app/program/support/ProgramDriveTest.h"
#include "tests/app/program/support/SheetTyping.h"
#include "tests/app/program/support/StoredRows.h"
#include "tests/app/shell/support/FormShots.h"
#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/ui/support/KeyInput.h"
#include "tests/platform/ui/support/MessagePrint.h"
#include "tests/platform/ui/support/TestApplication.h"
#include "tests/platform/ui/support/Typing.h"

namespace program {
namespace {

using Entry = test::SheetEntry;
using test::Activate;
using test::Focus;
using test::SeededEntries;
using test::TypeSheet;
using test::WaitActive;

using evaltest::IndependentItem;
using evaluation::ClassListMode;
using evaluation::KeyItem;
using evaluation::SheetItems;

// The class's groups: three in the sixth year and two in the third; with QUORVEL_LONG_TESTS=1
// three times as many.
std::vector<std::string> Groups(const char* letters, size_t count) {
  const size_t n = std::getenv("QUORVEL_LONG_TESTS") ? 3 * count : count;
  std::vector<std::string> groups;
  for (size_t g = 0; g < n; ++g) groups.push_back(std::string(1, letters[g]));
  return groups;
}
const std::vector<std::string>& SixthGroups() {
  static const std::vector<std::string> groups = Groups("ABCDEFGHI", 3);
  return groups;
}
const std::vector<std::string>& ThirdGroups() {
  static const std::vector<std::string> groups = Groups("ABCDEF", 2);
  return groups;
}

// One pupil: his entries in the independent table's item order, and what happens at the save.
struct Pupil {
  std::string numero, cie, grupo;
  int norden;
  std::vector<Entry> entries;
  bool cancel = false;        // the save's question answered Cancel: nothing stored
  std::string observation;    // sixth year: typed and saved in the class list ("" none)
};

// The items of the sixth year's competences, by position in item order: science 0-39,
// mathematics 40-74, comprehension 75-110, expression 111-127.
constexpr int kCompetenceEnds[] = {40, 75, 111, 128};

int CompetenceOf(size_t index) {
  int c = 0;
  while (int(index) >= kCompetenceEnds[c]) ++c;
  return c;
}

// Keeps a picture of the form (with the box over it): offscreen under the name given, on another
// platform with the platform's name added.
void Shot(QWidget& form, const std::string& name, QWidget* box = nullptr) {
  const QString platform = QGuiApplication::platformName();
  shell::test::SaveFormShot(form, platform == QLatin1String("offscreen") ? name : name + "-" + platform.toStdString(),
                            box);
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The answer and point an entry stores, by the independent table ("~": Null). A box left empty
// stores a Null answer, and a Null point when open, "0" when keyed; a sixth-year list without a
// choice is incomplete, a third-year one holds "0". (A sixth-year competence with any of these is
// stored as Nulls.)
std::pair<std::string, std::string> Scored(const IndependentItem& item, const Entry& entry, bool thirdYear) {
  if (item.kind == 'G') {
    if (entry.choice < 0) return thirdYear ? std::pair{"0", "0"} : std::pair{"~", "~"};
    return {entry.shown, entry.shown == "X" ? "0" : entry.shown};
  }
  if (entry.typed == 0) return {"~", item.kind == 'K' ? "0" : "~"};
  const std::string answer(1, Upper(entry.typed));
  if (item.kind == 'K') return {answer, answer == item.key ? "1" : "0"};
  return {answer, answer == "X" ? "0" : answer};
}

// Half points of a point text with the decimal comma: "1" 2, "0,5" 1, "0" 0.
int64_t Halves(const std::string& point) {
  const std::string::size_type comma = point.find(',');
  return 2 * std::stoll(point.substr(0, comma)) + (comma != std::string::npos && point.substr(comma + 1) == "5");
}

// Whether a sixth-year pupil left an item empty (his save asks the question).
bool HasGap(const Pupil& p) {
  return std::any_of(p.entries.begin(), p.entries.end(), [](const Entry& e) { return e.typed == 0 && e.choice == -1; });
}

// What the reopened sheet shows for each item equals what was stored ("" for Null).
void ExpectShown(const SheetItems& items, const std::vector<IndependentItem>& keys,
                 const std::vector<std::string>& answers) {
  for (size_t i = 0; i < keys.size(); ++i) {
    const KeyItem* item = items.Key().FindField(keys[i].field);
    const std::string stored = answers[i] == "~" ? "" : answers[i];
    if (ui::AnswerCell* cell = items.Cell(*item)) {
      EXPECT_EQ(ui::FromQString(cell->text()), stored) << keys[i].field;
    } else {
      EXPECT_EQ(items.List(*item)->Value(), stored) << keys[i].field;
    }
  }
}

class ClassScenarioTest : public test::ProgramDriveTest {
 protected:

  // The class's pupils: sixth year from 200001, third year from 200101, imported.
  void Enrol(TDMdatos& module) {
    module.SchoolRecords().Save({"03001234", "CEIP LAS ERAS", "VILLANUEVA", "ALBERQUE", "C/ MAYOR, 1", "912345678",
                                 "a@b.es"});
    module.CloseSchoolTable();
    std::mt19937 random(20261212);
    // Ten pupils or so a group, so that a group fills less than the grid.
    const int sixth = 10 * int(SixthGroups().size()), third = 25 * int(ThirdGroups().size()) / 2;
    for (int i = 0; i < sixth; ++i) {
      Pupil p{std::to_string(200001 + i), "CIE6" + std::to_string(100000000000 + i),
              SixthGroups()[size_t(i) % SixthGroups().size()],
              i + 1, {}, false, ""};
      // Every fourth pupil leaves gaps; every eighth of those cancels at the question.
      p.entries = SeededEntries(evaltest::IndependentSixthYearKeys(), "ABCDabcd", random, i % 4 == 3 ? 1 + i % 3 : 0);
      p.cancel = i % 8 == 7;
      if (i % 3 == 1) p.observation = "Trabaja bien, " + std::to_string(i) + " \xE1\xE9\xED\xF3\xFA\xF1 \xBF?";
      sixth_.push_back(p);
    }
    for (int i = 0; i < third; ++i) {
      Pupil p{std::to_string(200101 + i), "CIE3" + std::to_string(100000000000 + i),
              ThirdGroups()[size_t(i) % ThirdGroups().size()],
              i + 1, {}, false, ""};
      p.entries = SeededEntries(evaltest::IndependentThirdYearKeys(), "ABCabc", random, i % 5 == 2 ? 2 : 0);
      third_.push_back(p);
    }
    for (auto* pupils : {&sixth_, &third_})
      for (const Pupil& p : *pupils)
        ASSERT_EQ(module.Import().Insert({p.numero, "APE" + p.numero, "", "NOMBRE", "M", pupils == &sixth_ ? "6" : "3",
                                          p.grupo, p.cie, int16_t(p.norden)}).kind,
                  shell::InsertOutcome::Inserted);
  }

  // Runs the class list of `button` with `body` inside it, then SALIR.
  void WithClassList(QToolButton* button, const std::function<void(evaluation::TFrmCali00&)>& body) {
    bool ran = false;
    ui::WhenModal([&](QWidget& opened) {
      auto& list = dynamic_cast<evaluation::TFrmCali00&>(opened);
      Activate(list);
      if (HasFatalFailure()) return list.BtnSalir->click();
      body(list);
      ran = true;
      list.BtnSalir->click();
    });
    button->click();
    QApplication::processEvents();
    EXPECT_TRUE(ran);
  }

  // Chooses the group in the list's filter and answers the numbers shown, top to bottom.
  static std::vector<std::string> FilterGroup(evaluation::TFrmCali00& list, const std::string& grupo) {
    list.Cbgruposx->SetValue(grupo);
    list.CbgruposxCloseUp();
    QApplication::processEvents();
    std::vector<std::string> numbers;
    for (int row = 0; row < list.Galu->RowCount(); ++row)
      numbers.push_back(list.Galu->CellText(row, evaluation::TFrmCali00::kNumero));
    return numbers;
  }

  static void ClickRow(evaluation::TFrmCali00& list, int row) {
    ui::test::ClickAt(list.Galu->viewport(), list.Galu->CellRect(row, evaluation::TFrmCali00::kCie).center());
    QApplication::processEvents();
  }

  // Grades one course: every group filtered, every pupil's sheet typed and saved.
  template <class Sheet>
  void GradeCourse(evaluation::TFrmCali00& list, std::vector<Pupil>& pupils, const std::vector<std::string>& groups,
                   const std::vector<IndependentItem>& keys, const std::string& shotPrefix) {
    std::mt19937 random(7);
    for (const std::string& grupo : groups) {
      std::vector<std::string> expected;
      for (const Pupil& p : pupils)
        if (p.grupo == grupo) expected.push_back(p.numero);
      const std::vector<std::string> shown = FilterGroup(list, grupo);
      ASSERT_EQ(shown, expected) << "group " << grupo;
      for (int row = 0; row < int(shown.size()); ++row) {
        Pupil& p = *std::find_if(pupils.begin(), pupils.end(), [&](const Pupil& x) { return x.numero == shown[row]; });
        ClickRow(list, row);
        ASSERT_EQ(list.Galu->DataSource()->DataSet()->FieldByName("numero").AsString(), p.numero);
        if (!p.observation.empty()) {
          Activate(list);  // back from the last sheet
          if (HasFatalFailure()) return;
          Focus(*list.MEMO6);
          if (HasFatalFailure()) return;
          ui::test::Type(ui::ToQString(p.observation));
          list.RzButton1->click();
        }
        const bool first = &p == &pupils.front();
        bool typed = false;
        ui::WhenModal([&](QWidget& opened) {
          auto& sheet = dynamic_cast<Sheet&>(opened);
          Activate(sheet);
          if (HasFatalFailure()) return sheet.BtnSalir->click();
          if (first) Shot(sheet, shotPrefix + "-empty");
          TypeSheet(sheet.Items(), keys, p.entries, random);
          if (first) Shot(sheet, shotPrefix + "-filled");
          if (p.cancel) messages_.Answer(ui::MessageResult::Cancel);
          if (&p == box_) {
            box_ = nullptr;
            ui::QtMessagePresenter boxes;
            ui::ScopedPresenter real(boxes);
            ui::WhenModal([&](QWidget& box) {
              boxShown_ = ui::ReadMessageBox(box);
              Shot(sheet, "scenario-save-question", &box);
              ui::AnswerMessageBox(box, ui::MessageResult::Ok);
            });
            sheet.BtnGrabar6->click();
          } else {
            sheet.BtnGrabar6->click();
          }
          typed = true;
          sheet.BtnSalir->click();
        });
        list.BtnCalificar->click();
        QApplication::processEvents();
        ASSERT_TRUE(typed) << p.numero;
        if (HasFatalFailure()) return;
      }
    }
  }

  // The expected answer and point rows of a pupil (each item's text or "~"), by the independent
  // table; nullopt when nothing was stored.
  static std::optional<std::pair<std::vector<std::string>, std::vector<std::string>>> Expected(
      const Pupil& p, const std::vector<IndependentItem>& keys, bool thirdYear) {
    if (p.cancel) return std::nullopt;
    std::vector<std::string> answers, points;
    bool complete[4] = {true, true, true, true};
    for (size_t i = 0; i < keys.size(); ++i) {
      auto [answer, point] = Scored(keys[i], p.entries[i], thirdYear);
      if (!thirdYear && answer == "~") complete[CompetenceOf(i)] = false;
      answers.push_back(answer);
      points.push_back(point);
    }
    if (!thirdYear)
      for (size_t i = 0; i < keys.size(); ++i)
        if (!complete[CompetenceOf(i)]) answers[i] = points[i] = "~";
    return std::pair{answers, points};
  }

  // The stored rows of a result table by number: the item fields in the independent order.
  std::map<std::string, std::vector<std::string>> Stored(const char* table, const std::vector<IndependentItem>& keys) {
    std::vector<std::string> fields{"numero", "cie"};
    for (const IndependentItem& item : keys) fields.push_back(item.field);
    std::map<std::string, std::vector<std::string>> rows;
    for (const std::string& row : test::StoredRows(file_, table, fields)) {
      std::vector<std::string> texts;
      std::string::size_type from = 0;
      while (true) {
        const std::string::size_type blank = row.find(' ', from);
        texts.push_back(row.substr(from, blank - from));
        if (blank == std::string::npos) break;
        from = blank + 1;
      }
      const std::string numero = texts[0], cie = texts[1];
      texts.erase(texts.begin(), texts.begin() + 2);
      EXPECT_EQ(texts.size(), keys.size()) << table << " " << row;
      rows[numero] = texts;
      rows[numero].push_back(cie);
    }
    return rows;
  }

  std::vector<Pupil> sixth_, third_;
  const Pupil* box_ = nullptr;  // the pupil whose save's question is shown as a real box
  ui::MessageRequest boxShown_;
};

TEST_F(ClassScenarioTest, AWholeClassTypedKeyByKeyIsStoredScoredAndMarked) {
  ASSERT_TRUE(CreateSchoolDatabase(file_));
  ProgramServices services;
  services.SetDataModule(std::make_unique<TDMdatos>());
  Enrol(dynamic_cast<TDMdatos&>(services.Data()));
  if (HasFatalFailure()) return;
  TFrmPrincipal window(services);
  FrmPrincipal = &window;
  window.show();
  QApplication::processEvents();
  window.Activate();
  ASSERT_TRUE(window.TBCAL6->isEnabled());
  const auto& keys6 = evaltest::IndependentSixthYearKeys();
  const auto& keys3 = evaltest::IndependentThirdYearKeys();
  box_ = &*std::find_if(sixth_.begin(), sixth_.end(), [](const Pupil& p) { return !p.cancel && HasGap(p); });

  WithClassList(window.TBCAL6, [&](evaluation::TFrmCali00& list) {
    Shot(list, "scenario-class-list-grading6");
    GradeCourse<evaluation::TFrmcalificar6>(list, sixth_, SixthGroups(), keys6, "scenario-calificar6");
  });
  if (HasFatalFailure()) return;
  WithClassList(window.TBCAL3, [&](evaluation::TFrmCali00& list) {
    Shot(list, "scenario-class-list-grading3");
    GradeCourse<evaluation::TFrmcalificar3>(list, third_, ThirdGroups(), keys3, "scenario-calificar3");
  });
  if (HasFatalFailure()) return;
  WithClassList(window.TBY6, [&](evaluation::TFrmCali00& list) {
    const auto inB = std::count_if(sixth_.begin(), sixth_.end(), [](const Pupil& p) { return p.grupo == "B"; });
    EXPECT_EQ(FilterGroup(list, "B").size(), size_t(inB));
    Shot(list, "scenario-class-list-reports6");
  });

  // The questions: one per sixth-year pupil with a gap, captioned "Grabar datos".
  size_t gapped = 0;
  for (const Pupil& p : sixth_)
    if (HasGap(p)) ++gapped;
  size_t questions = 0;
  for (const ui::MessageRequest& request : messages_.Requests()) {
    EXPECT_EQ(request.caption, "Grabar datos") << request.text;
    ++questions;
  }
  EXPECT_EQ(questions + 1, gapped) << "the real box is not recorded";
  EXPECT_EQ(boxShown_.caption, "Grabar datos");

  // Both years' rows, as typed and scored by the independent tables.
  struct Year {
    std::vector<Pupil>* pupils;
    const std::vector<IndependentItem>* keys;
    const char *answers, *points;
    bool third;
  } const years[] = {{&sixth_, &keys6, "Respuestas", "Puntuacion", false}, {&third_, &keys3, "Respu3", "Puntu3", true}};
  for (const Year& y : years) {
    SCOPED_TRACE(y.answers);
    const auto answers = Stored(y.answers, *y.keys), points = Stored(y.points, *y.keys);
    size_t rows = 0;
    for (const Pupil& p : *y.pupils) {
      SCOPED_TRACE(p.numero);
      const auto expected = Expected(p, *y.keys, y.third);
      if (!expected) {
        EXPECT_EQ(answers.count(p.numero), 0u) << "a cancelled save stored a row";
        EXPECT_EQ(points.count(p.numero), 0u) << "a cancelled save stored a row";
        continue;
      }
      ++rows;
      std::vector<std::string> a = expected->first, pt = expected->second;
      a.push_back(p.cie);
      pt.push_back(p.cie);
      ASSERT_EQ(answers.count(p.numero), 1u);
      ASSERT_EQ(points.count(p.numero), 1u);
      EXPECT_EQ(answers.at(p.numero), a);
      EXPECT_EQ(points.at(p.numero), pt);
    }
    EXPECT_EQ(answers.size(), rows);
    EXPECT_EQ(points.size(), rows);
  }

  // The marks of every stored sixth-year point row against exact arithmetic.
  for (const Pupil& p : sixth_) {
    const auto expected = Expected(p, keys6, false);
    if (!expected) continue;
    SCOPED_TRACE(p.numero);
    evaluation::PointRow row;
    evaltest::HalfPointSums sums;
    std::optional<int64_t>* competences[] = {&sums.ct, &sums.ma, &sums.lc, &sums.le};
    for (size_t i = 0; i < keys6.size(); ++i) {
      const std::string& point = expected->second[i];
      row.SetText(*evaluation::SixthYearKey().FindField(keys6[i].field),
                  point == "~" ? std::nullopt : std::optional<std::string>(point));
      if (point != "~") *competences[CompetenceOf(i)] = competences[CompetenceOf(i)]->value_or(0) + Halves(point);
    }
    const evaluation::PupilMarks marks = evaluation::NotasAlumno(&row);
    const evaltest::ExactMarks exact = evaltest::ComputeExactMarks(sums);
    auto expectTenths = [](const evaluation::Mark& mark, const std::optional<int64_t>& tenths, const char* what) {
      if (!tenths) {
        EXPECT_FALSE(mark.value) << what;
      } else {
        ASSERT_TRUE(mark.value) << what;
        EXPECT_EQ(*mark.value, double(*tenths) / 10) << what;
      }
    };
    expectTenths(marks.CL, exact.clTenths, "CL");
    expectTenths(marks.CLC, exact.clcTenths, "CLC");
    expectTenths(marks.CLE, exact.cleTenths, "CLE");
    expectTenths(marks.CM, exact.cmTenths, "CM");
    expectTenths(marks.CCT, exact.cctTenths, "CCT");
    expectTenths(marks.CALI, exact.cali ? std::optional<int64_t>(*exact.cali * 10) : std::nullopt, "CALI");
  }

  // The observations, exactly as typed, one row each.
  std::vector<std::string> observations;
  for (const Pupil& p : sixth_)
    if (!p.observation.empty()) observations.push_back(p.numero + " " + p.observation);
  std::vector<std::string> stored = test::StoredRows(file_, "Observa6", {"numero", "observa"});
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, observations);

  // Sheets reopened from the lists show what was stored.
  const Pupil& reopened6 = sixth_[1];
  const Pupil& reopened3 = third_[2];
  WithClassList(window.TBCAL6, [&](evaluation::TFrmCali00& list) {
    FilterGroup(list, reopened6.grupo);
    ASSERT_TRUE(list.Galu->DataSource()->DataSet()->Locate("numero", rtl::OleVariant::FromString(reopened6.numero), 0));
    EXPECT_EQ(ui::FromQString(list.MEMO6->toPlainText()), reopened6.observation);
    ui::WhenModal([&](QWidget& opened) {
      auto& sheet = dynamic_cast<evaluation::TFrmcalificar6&>(opened);
      ExpectShown(sheet.Items(), keys6, Expected(reopened6, keys6, false)->first);
      sheet.BtnSalir->click();
    });
    list.BtnCalificar->click();
  });
  WithClassList(window.TBCAL3, [&](evaluation::TFrmCali00& list) {
    FilterGroup(list, reopened3.grupo);
    ASSERT_TRUE(list.Galu->DataSource()->DataSet()->Locate("numero", rtl::OleVariant::FromString(reopened3.numero), 0));
    ui::WhenModal([&](QWidget& opened) {
      auto& sheet = dynamic_cast<evaluation::TFrmcalificar3&>(opened);
      ExpectShown(sheet.Items(), keys3, Expected(reopened3, keys3, true)->first);
      sheet.BtnSalir->click();
    });
    list.BtnCalificar->click();
  });
}

// "B" clears the group filter and leaves the cursor on the pupil the user stands on, whatever the
// list's course and mode; the grid shows that pupil as its current row.
TEST_F(ClassScenarioTest, BKeepsTheRowTheUserStandsOn) {
  ASSERT_TRUE(CreateSchoolDatabase(file_));
  ProgramServices services;
  services.SetDataModule(std::make_unique<TDMdatos>());
  Enrol(dynamic_cast<TDMdatos&>(services.Data()));
  if (HasFatalFailure()) return;
  TFrmPrincipal window(services);
  FrmPrincipal = &window;
  window.show();
  QApplication::processEvents();
  window.Activate();
  struct Case {
    QToolButton* button;
    const char* grupo;
    int row;
    size_t course;  // pupils of the whole course
    const char* shot;
  } const cases[] = {{window.TBCAL6, "A", 3, sixth_.size(), "class-list-b-grading6"},
                     {window.TBCAL3, "B", 4, third_.size(), ""},
                     {window.TBY6, "C", 5, sixth_.size(), ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grupo);
    WithClassList(c.button, [&](evaluation::TFrmCali00& list) {
      const std::vector<std::string> shown = FilterGroup(list, c.grupo);
      ASSERT_GT(shown.size(), size_t(c.row));
      ClickRow(list, c.row);
      db::TDataSet& pupils = *list.Galu->DataSource()->DataSet();
      ASSERT_EQ(pupils.FieldByName("numero").AsString(), shown[size_t(c.row)]);
      ui::test::ClickAt(list.BtnBorrargrupo, list.BtnBorrargrupo->rect().center());
      EXPECT_FALSE(list.Cbgruposx->HasChoice());
      EXPECT_EQ(size_t(pupils.RecordCount()), c.course);
      EXPECT_EQ(pupils.FieldByName("numero").AsString(), shown[size_t(c.row)]);
      ASSERT_GE(list.Galu->CurrentRow(), 0);
      EXPECT_EQ(list.Galu->CellText(list.Galu->CurrentRow(), evaluation::TFrmCali00::kNumero), shown[size_t(c.row)]);
      if (*c.shot) Shot(list, c.shot);
    });
    if (HasFatalFailure()) return;
  }
  EXPECT_TRUE(messages_.Requests().empty()) << ::testing::PrintToString(messages_.Requests());
}

}  // namespace
}  // namespace program
