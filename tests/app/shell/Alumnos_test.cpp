// The pupil register, real, under the offscreen platform, over an in-memory table of pupils
// shaped as table `alumnos` and a store that keeps the pupils' other rows (answers, points,
// observations) by number and runs a transaction of its own: the grid's columns and empty text,
// the course and group filters (a group "'" too), order numbers stored on leaving the row and
// by GRABAR MODIFICACIONES, the order list opened by one click on its button and an entry
// clicked, the "M.A." painting on pixels, BORRAR cancelled and confirmed for
// each course, a failure injected at each step of BORRAR (everything as before, the error shown,
// no "Datos borrados"), and a refused post that is shown and dropped, after which SALIR leaves.
#include "app/shell/Alumnos.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <map>
#include <set>
#include <vector>

#include "app/shell/DataSetFilter.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/ui/DropDownList.h"
#include "platform/ui/EditBox.h"
#include "platform/ui/QtText.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/ScriptedMessages.h"
#include "platform/ui/FocusSink.h"
#include "platform/ui/data/DBGrid.h"
#include "platform/ui/data/DBRadioGroup.h"
#include "tests/app/shell/support/Statements.h"
#include "tests/app/shell/support/FormShots.h"
#include "tests/app/shell/support/RegisterInput.h"
#include "tests/app/shell/support/RunForm.h"
#include "tests/platform/ui/support/KeyInput.h"
#include "tests/platform/ui/support/MessagePrint.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace shell {
namespace {

using ui::MessageIcon;
using ui::MessageKind;
using ui::MessageRequest;
using ui::MessageResult;

const char* const kFields[] = {"numero", "ape1", "ape2", "nomb", "cie", "sexo",
                               "grupo",  "curso", "codigo", "medidas", "norden"};

// Table `alumnos`; a post can be made to fail as the engine refuses a row.
class PupilTable : public db::TClientDataSet {
 public:
  PupilTable() {
    SetName("Talu");
    for (auto [name, size] : {std::pair{"numero", 6}, {"ape1", 30}, {"ape2", 30}, {"nomb", 30}, {"cie", 16},
                              {"sexo", 1}, {"grupo", 1}, {"curso", 1}, {"codigo", 8}, {"medidas", 3}})
      FieldDefs().Add(name, db::ftString, size);
    FieldDefs().Add("norden", db::ftSmallint);
    SetIndexFieldNames("ape1;ape2;nomb");
    CreateDataSet();
  }
  bool refusePost = false;

 protected:
  void InternalPost() override {
    if (refusePost) throw db::EDatabaseError("Kenmora Engine Error # -2 Error updating record");
    db::TClientDataSet::InternalPost();
  }
};

using Row = std::vector<std::string>;  // kFields in order; "~" for Null

// The register's store: the pupils' other rows by table and number, the statements run, and a
// transaction that keeps a copy of everything at its start. `failAt` makes the n-th step of a
// deletion (each statement, the row's deletion, the commit; 1-based) fail.
class MemoryRegister : public PupilRegisterStore {
 public:
  MemoryRegister() {
    source.SetDataSet(&talu);
    talu.BeforeDelete = [this](db::TDataSet&) { Step(); };
  }
  db::TDataSource& Pupils() override { return source; }
  void Open(db::TDataSet&) override { log.push_back("open"); }
  void Close(db::TDataSet&) override { log.push_back("close"); }
  DataSetFilter& Filter() override { return filter; }
  std::vector<std::string> Groups(const std::string& curso) override {
    groupCourses.push_back(curso);
    std::set<std::string> groups;
    for (const Row& r : seeded)
      if (r[7] == curso && r[6] != "~") groups.insert(r[6]);
    return {groups.begin(), groups.end()};
  }
  void Execute(const std::string& statement) override {
    statements.push_back(statement);
    Step();
    const std::string prefix = "delete from ";
    const size_t where = statement.find(" where numero=");
    ASSERT_TRUE(statement.rfind(prefix, 0) == 0 && where != std::string::npos) << statement;
    const std::string table = statement.substr(prefix.size(), where - prefix.size());
    const std::string numero = testsupport::QuotedValue(statement, "numero=");
    ASSERT_TRUE(!table.empty() && !numero.empty()) << statement;
    others[table].erase(numero);
  }
  void StartTransaction() override {
    log.push_back("start");
    saved = {Dump(), others};
  }
  void Commit() override {
    Step();
    log.push_back("commit");
  }
  void Rollback() override {
    log.push_back("rollback");
    talu.DisableControls();
    talu.EmptyDataSet();
    for (const Row& r : saved.first) Add(r);
    talu.EnableControls();
    others = saved.second;
  }
  void EnterPupils() override {
    log.push_back("alta");
    Add({"200099", "ZUBIRI", "~", "ANA", "CIE0000000000099", "M", "A", "6", "~", "X", "~"});
  }

  void Add(const Row& r) {
    talu.Append();
    for (size_t i = 0; i < r.size(); ++i)
      if (r[i] != "~") talu.FieldByName(kFields[i]).SetAsString(r[i]);
    talu.Post();
  }
  // Every row, in the table's order (the filter off).
  std::vector<Row> Dump() {
    std::vector<Row> rows;
    const db::TBookmark here = talu.GetBookmark();
    talu.DisableControls();
    for (talu.First(); !talu.Eof(); talu.Next()) {
      Row r;
      for (const char* f : kFields) r.push_back(talu.FieldByName(f).IsNull() ? "~" : talu.FieldByName(f).AsString());
      rows.push_back(r);
    }
    if (!here.empty()) talu.GotoBookmark(here);
    talu.EnableControls();
    return rows;
  }
  void Step() {
    if (++steps == failAt) throw db::EDatabaseError("Kenmora Engine Error # -3 Error deleting record");
  }

  PupilTable talu;
  db::TDataSource source;
  std::vector<Row> seeded;  // what the group lists are read from
  RecordFilter filter;
  std::map<std::string, std::set<std::string>> others;  // table -> numeros
  std::pair<std::vector<Row>, std::map<std::string, std::set<std::string>>> saved;
  std::vector<std::string> log, statements, groupCourses;
  int steps = 0, failAt = 0;
};

// Pupils in surname order: 200001 Alonso (6 A, ACS), 200002 Blanco (6 B), 200003 Castro (3 A),
// 200004 Diez (3 group "'"), 200005 Estevez (6 A, norden 4).
void Seed(MemoryRegister& store) {
  store.Add({"200003", "CASTRO", "~", "LUIS", "CIE0000000000003", "H", "A", "3", "~", "X", "~"});
  store.Add({"200001", "ALONSO", "RUIZ", "MARTA", "CIE0000000000001", "M", "A", "6", "~", "ACS", "~"});
  store.Add({"200005", "ESTEVEZ", "~", "PABLO", "CIE0000000000005", "H", "A", "6", "~", "X", "4"});
  store.Add({"200002", "BLANCO", "~", "IRENE", "CIE0000000000002", "M", "B", "6", "~", "X", "~"});
  store.Add({"200004", "DIEZ", "~", "SARA", "CIE0000000000004", "M", "'", "3", "~", "X", "~"});
  for (const char* t : {"respuestas", "puntuacion", "observa6"}) store.others[t] = {"200001", "200002", "200005"};
  for (const char* t : {"respu3", "puntu3"}) store.others[t] = {"200003", "200004"};
  store.talu.First();
  store.seeded = store.Dump();
}

MessageRequest Plain(const std::string& text) {
  return {MessageKind::Plain, ui::test::kTitle, text, MessageIcon::None, ui::MessageButtons::Ok};
}

MessageRequest DefaultError(const std::string& text) {
  return {MessageKind::DefaultError, ui::test::kTitle, text, MessageIcon::Error, ui::MessageButtons::Ok};
}

// The numbers of the rows the grid shows, top to bottom.
std::vector<std::string> Shown(TFrmalumnos& form) {
  std::vector<std::string> numbers;
  for (int row = 0; row < form.Galu->RowCount(); ++row) numbers.push_back(form.Galu->CellText(row, TFrmalumnos::kNumero));
  return numbers;
}

using test::Choose;
using test::PickOrder;

class AlumnosTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::test::TheApplication(); }
  void Run(const std::function<void(TFrmalumnos&)>& steps) { test::RunForm<TFrmalumnos>(Frmalumnos, steps, store); }
  std::string Field(const char* name) { return store.talu.FieldByName(name).AsString(); }
  ui::InstalledScriptedMessages messages;
  MemoryRegister store;
};

TEST_F(AlumnosTest, EmptyRegisterShowsItsTextAndItsButtonsDoNothing) {
  Run([&](TFrmalumnos& form) {
    EXPECT_EQ(ui::FromQString(form.windowTitle()), "ALUMNADO");
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xD3, 0xDD, 0xEF));
    EXPECT_FALSE(form.Datosalu->isEnabled());
    EXPECT_EQ(form.RGsel->ItemIndex(), 0);
    EXPECT_FALSE(form.Cbgrupos->isEnabled());
    EXPECT_EQ(form.Galu->RowCount(), 0);
    test::SaveFormShot(form, "alumnos-empty");
    form.BtnBorrar->click();
    form.Btnacceder->click();
    form.RzButton1->click();
    form.RzButton3->click();
  });
  EXPECT_TRUE(messages.Requests().empty());
  EXPECT_TRUE(store.statements.empty());
  EXPECT_EQ(store.log, (std::vector<std::string>{"open", "close"}));
  EXPECT_TRUE(store.Dump().empty());
}

TEST_F(AlumnosTest, ColumnsPanelAndMeasuresPainting) {
  Seed(store);
  Run([&](TFrmalumnos& form) {
    struct Col {
      const char* field;
      const char* title;
      int width;
      bool visible, readOnly, centred;
    } const cols[] = {{"numero", "", 60, false, false, false},      {"cie", "CIE", 140, true, true, false},
                      {"ape1", "1\xBA Apellido", 205, true, true, false}, {"ape2", "2\xBA Apellido", 205, true, true, false},
                      {"nomb", "Nombre", 205, true, true, false},   {"sexo", "Sexo", 30, true, true, true},
                      {"curso", "Curso", 38, true, true, true},     {"grupo", "Grupo", 38, true, true, false},
                      {"medidas", "M.A.", 35, true, true, true},    {"norden", "Orden", 45, true, false, true}};
    ASSERT_EQ(form.Galu->ColumnCount(), 10);
    for (int i = 0; i < 10; ++i) {
      const ui::DBGridColumn& c = form.Galu->Column(i);
      EXPECT_EQ(c.FieldName, cols[i].field);
      EXPECT_EQ(c.Title, cols[i].title);
      EXPECT_EQ(c.Width, cols[i].width);
      EXPECT_EQ(c.Visible, cols[i].visible);
      EXPECT_EQ(c.ReadOnly, cols[i].readOnly) << c.FieldName;
      EXPECT_EQ(bool(c.Alignment & Qt::AlignHCenter), cols[i].centred) << c.FieldName;
    }
    const ui::DBGridColumn& orden = form.Galu->Column(TFrmalumnos::kNorden);
    EXPECT_EQ(orden.PickList.size(), 35u);
    EXPECT_EQ(orden.PickList.front(), "1");
    EXPECT_EQ(orden.PickList.back(), "35");
    EXPECT_TRUE(orden.AlwaysShowEditButton);
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"200001", "200002", "200003", "200004", "200005"}));

    // The panel follows the current row and takes no input.
    EXPECT_TRUE(form.Datosalu->isEnabled());
    EXPECT_EQ(form.ape1->Text(), "ALONSO");
    EXPECT_EQ(form.ape2->Text(), "RUIZ");
    EXPECT_EQ(form.nombre->Text(), "MARTA");
    EXPECT_EQ(form.Grupo->Text(), "A");
    EXPECT_FALSE(form.ape1->isEnabled());
    EXPECT_FALSE(form.RGMedidas->isEnabled());
    EXPECT_EQ(form.RGMedidas->ItemIndex(), 2);  // ACS
    EXPECT_EQ(form.RGsexo->ItemIndex(), 1);
    store.talu.Next();
    EXPECT_EQ(form.ape1->Text(), "BLANCO");
    EXPECT_EQ(form.ape2->Text(), "");
    EXPECT_EQ(form.RGMedidas->ItemIndex(), 0);

    // "X" is drawn in the cell's colour; "ACS" in black.
    const QImage image = form.Galu->viewport()->grab().toImage();
    auto inked = [&](int row) {
      const QRect r = form.Galu->CellRect(row, TFrmalumnos::kMedidas).adjusted(1, 1, -1, -1);
      const QColor bg = image.pixelColor(r.right() - 1, r.top() + 1);
      for (int y = r.top(); y < r.bottom(); ++y)
        for (int x = r.left(); x < r.right(); ++x)
          if (image.pixelColor(x, y) != bg) return true;
      return false;
    };
    EXPECT_TRUE(inked(0)) << "ACS";
    EXPECT_FALSE(inked(1)) << "X";
    EXPECT_FALSE(inked(2)) << "X";
    test::SaveFormShot(form, "alumnos-register");

    // Clicking a display column puts the cell cursor back on "CIE".
    ui::test::ClickAt(form.Galu->viewport(), form.Galu->CellRect(1, TFrmalumnos::kNomb).center());
    EXPECT_EQ(form.Galu->CurrentColumn(), TFrmalumnos::kCie);
  });
}

TEST_F(AlumnosTest, FiltersByCourseAndGroup) {
  Seed(store);
  Run([&](TFrmalumnos& form) {
    Choose(form.RGsel, 2);
    EXPECT_EQ(form.RGsel->ItemIndex(), 2);
    EXPECT_TRUE(form.Cbgrupos->isEnabled());
    EXPECT_EQ(store.groupCourses.back(), "6");
    ASSERT_EQ(form.Cbgrupos->count(), 2);
    EXPECT_FALSE(form.Cbgrupos->HasChoice());
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"200001", "200002", "200005"}));
    EXPECT_EQ(form.RGsel->Item(2)->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0x00));
    EXPECT_NE(form.RGsel->Item(0)->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0x00));

    form.Cbgrupos->setCurrentIndex(0);
    emit form.Cbgrupos->Chosen();
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"200001", "200005"}));
    form.BtnBorrargrupo->click();
    EXPECT_FALSE(form.Cbgrupos->HasChoice());
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"200001", "200002", "200005"}));

    // A group holding a quote.
    Choose(form.RGsel, 1);
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"200003", "200004"}));
    ASSERT_EQ(form.Cbgrupos->count(), 2);
    form.Cbgrupos->SetValue("'");
    emit form.Cbgrupos->Chosen();
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"200004"}));
    test::SaveFormShot(form, "alumnos-filtered");

    Choose(form.RGsel, 0);
    EXPECT_EQ(form.RGsel->ItemIndex(), 0);
    EXPECT_FALSE(form.Cbgrupos->isEnabled());
    EXPECT_EQ(form.Cbgrupos->count(), 0);
    EXPECT_EQ(Shown(form).size(), 5u);
    // "B" with "Todos " does nothing.
    form.BtnBorrargrupo->click();
    EXPECT_EQ(Shown(form).size(), 5u);
  });
  EXPECT_TRUE(messages.Requests().empty());
}

TEST(FilterTextTest, QuotesAreDoubled) {
  EXPECT_EQ(FilterText({{"grupo", "A"}}), "grupo='A'");
  EXPECT_EQ(FilterText({{"curso", "3"}, {"grupo", "'"}}), "curso='3' and grupo=''''");
  EXPECT_EQ(FilterText({{"grupo", ""}}), "grupo=''");
}

TEST_F(AlumnosTest, OrderNumbersAreStoredOnLeavingTheRowAndByGrabar) {
  Seed(store);
  Run([&](TFrmalumnos& form) {
    PickOrder(form, 0, 7);
    EXPECT_EQ(form.Galu->CurrentColumn(), TFrmalumnos::kCie);
    EXPECT_TRUE(form.P4->hasFocus());
    EXPECT_EQ(store.talu.State(), db::TDataSetState::dsEdit);
    form.Galu->setFocus();
    ui::test::PressKey(Qt::Key_Down);
    EXPECT_EQ(store.talu.State(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(Field("numero"), "200002");

    PickOrder(form, 1, 12);
    form.Btnacceder->click();
    EXPECT_EQ(store.talu.State(), db::TDataSetState::dsBrowse);

    // A picked number is also posted by a filter change.
    PickOrder(form, 2, 3);
    Choose(form.RGsel, 1);
  });
  const std::vector<Row> rows = store.Dump();
  EXPECT_EQ(rows[0][10], "7");
  EXPECT_EQ(rows[1][10], "12");
  EXPECT_EQ(rows[1][3], "IRENE");  // GRABAR rewrote the shown names as they were
  EXPECT_EQ(rows[1][2], "~");
  EXPECT_EQ(rows[2][10], "3");
  EXPECT_TRUE(messages.Requests().empty());
}

// One click on the drawn button of an "Orden" cell (of the current row or another) opens its
// list; a click on an entry then stores it, as a user picks with the mouse.
TEST_F(AlumnosTest, OrderListOpensOnOneClickOnItsButton) {
  Seed(store);
  Run([&](TFrmalumnos& form) {
    for (int row : {2, 2, 0}) {
      SCOPED_TRACE(row);
      const QRect cell = form.Galu->CellRect(row, TFrmalumnos::kNorden);
      ui::test::WindowClickAt(form.Galu->viewport(), QPoint(cell.right() - 6, cell.center().y()));
      auto* list = qobject_cast<QComboBox*>(form.Galu->Editor());
      ASSERT_NE(list, nullptr);
      ASSERT_TRUE(list->view()->isVisible()) << "the list did not open";
      if (row == 0) test::SaveFormShot(form, "alumnos-order-list");
      const QModelIndex entry = list->model()->index(row + 4, 0);
      ui::test::WindowClickAt(list->view()->viewport(), list->view()->visualRect(entry).center());
      QApplication::processEvents();
      EXPECT_EQ(form.Galu->Editor(), nullptr);
      EXPECT_EQ(store.talu.FieldByName("norden").AsString(), std::to_string(row + 5));
    }
  });
  const std::vector<Row> rows = store.Dump();
  EXPECT_EQ(rows[0][10], "5");
  EXPECT_EQ(rows[2][10], "7");
  EXPECT_TRUE(messages.Requests().empty());
}

TEST_F(AlumnosTest, RefusedPostIsShownAndDroppedAndSalirStillLeaves) {
  Seed(store);
  const std::vector<Row> before = store.Dump();
  Run([&](TFrmalumnos& form) {
    store.talu.refusePost = true;
    PickOrder(form, 0, 9);
    form.Btnacceder->click();
    EXPECT_EQ(messages.Requests(), (std::vector{DefaultError("Kenmora Engine Error # -2 Error updating record.")}))
        << "shown once, the abort that follows silent";
    EXPECT_EQ(store.talu.State(), db::TDataSetState::dsBrowse);

    // Leaving the row runs into the refusal once, and the row is as it was.
    PickOrder(form, 0, 10);
    form.Galu->setFocus();
    ui::test::PressKey(Qt::Key_Down);
    EXPECT_EQ(messages.Requests().size(), 2u);
    EXPECT_EQ(store.talu.State(), db::TDataSetState::dsBrowse);

    PickOrder(form, 0, 11);  // pending as SALIR is pressed
  });
  EXPECT_EQ(messages.Requests().size(), 3u);
  store.talu.refusePost = false;
  EXPECT_EQ(store.Dump(), before);
  EXPECT_EQ(store.log.back(), "close");
}

TEST_F(AlumnosTest, BorrarCancelledDeletesNothing) {
  Seed(store);
  const std::vector<Row> before = store.Dump();
  const auto others = store.others;
  messages.Answer(MessageResult::Cancel);
  Run([&](TFrmalumnos& form) { form.BtnBorrar->click(); });
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0],
            (MessageRequest{MessageKind::Box, "Borrar profesor/a",
                            "\xBFQuiere BORRAR todos los datos del alumno/a  ALONSO RUIZ,MARTA ?", MessageIcon::Warning,
                            ui::MessageButtons::OkCancel}));
  EXPECT_EQ(store.Dump(), before);
  EXPECT_EQ(store.others, others);
  EXPECT_TRUE(store.statements.empty());
}

TEST_F(AlumnosTest, BorrarDeletesThePupilWithItsRowsPerCourse) {
  struct Case {
    int skip;  // rows to move down from the first
    const char* numero;
    std::vector<std::string> statements;
  } const cases[] = {
      {0, "200001",
       {"delete from respuestas where numero=\"200001\"", "delete from puntuacion where numero=\"200001\"",
        "delete from observa6 where numero=\"200001\""}},
      {2, "200003", {"delete from respu3 where numero=\"200003\"", "delete from puntu3 where numero=\"200003\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.numero);
    MemoryRegister local;
    Seed(local);
    ui::InstalledScriptedMessages answers;
    test::RunForm<TFrmalumnos>(
        Frmalumnos,
        [&](TFrmalumnos& form) {
          local.talu.MoveBy(c.skip);
          form.BtnBorrar->click();
          if (c.skip == 0) test::SaveFormShot(form, "alumnos-after-borrar");
        },
        local);
    EXPECT_EQ(local.statements, c.statements);
    EXPECT_EQ(local.log, (std::vector<std::string>{"open", "start", "commit", "close"}));
    ASSERT_EQ(answers.Requests().size(), 2u);
    EXPECT_EQ(answers.Requests()[1], Plain("Datos borrados"));
    std::vector<std::string> numbers;
    for (const Row& r : local.Dump()) numbers.push_back(r[0]);
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), c.numero), 0);
    EXPECT_EQ(numbers.size(), 4u);
    for (const auto& [table, rows] : local.others) EXPECT_EQ(rows.count(c.numero), 0u) << table;
    EXPECT_EQ(local.others["respuestas"].size() + local.others["respu3"].size(), 4u) << "the others' rows stay";
  }
}

TEST_F(AlumnosTest, FailureAtEachDeletionStepLeavesEverythingAsBefore) {
  // Sixth year: three statements, the row's deletion, the commit.
  for (int failAt = 1; failAt <= 5; ++failAt) {
    SCOPED_TRACE(failAt);
    MemoryRegister local;
    Seed(local);
    const std::vector<Row> before = local.Dump();
    const auto others = local.others;
    ui::InstalledScriptedMessages answers;
    test::RunForm<TFrmalumnos>(
        Frmalumnos,
        [&](TFrmalumnos& form) {
          local.failAt = failAt;
          form.BtnBorrar->click();
          local.failAt = 0;
          EXPECT_EQ(form.Galu->RowCount(), 5) << "the table is read again";
        },
        local);
    EXPECT_EQ(local.Dump(), before);
    EXPECT_EQ(local.others, others);
    EXPECT_EQ(local.log, (std::vector<std::string>{"open", "start", "rollback", "close"}));
    ASSERT_EQ(answers.Requests().size(), 2u);
    EXPECT_EQ(answers.Requests()[1].kind, MessageKind::DefaultError);
    EXPECT_NE(answers.Requests()[1].text.find("Error deleting record"), std::string::npos);
  }
}

TEST_F(AlumnosTest, AltaAndTutores) {
  Run([&](TFrmalumnos& form) {
    EXPECT_FALSE(form.Datosalu->isEnabled());
    form.BtnAlta->click();
    EXPECT_TRUE(form.Datosalu->isEnabled());
    EXPECT_EQ(form.ape1->Text(), "ZUBIRI");
    form.RzButton2->click();
  });
  EXPECT_EQ(messages.Requests(), (std::vector{Plain("En construcci\xF3n")}));
}

// Every title shows whole in the register's font, its column widened where the designed width is
// too narrow, and all columns still fit the grid side by side.
TEST_F(AlumnosTest, ColumnTitlesShowWhole) {
  Seed(store);
  Run([&](TFrmalumnos& form) {
    ui::DBGrid& grid = *form.Galu;
    int right = 0;
    for (int i = 0; i < grid.ColumnCount(); ++i) {
      const ui::DBGridColumn& column = grid.Column(i);
      if (!column.Visible) continue;
      const QFontMetrics metrics(column.TitleFont.value_or(grid.font()));
      const QRect cell = grid.CellRect(0, i);
      // The title between the grid's two-pixel margins, left of the column's grid line.
      EXPECT_LE(metrics.horizontalAdvance(ui::ToQString(column.Title)) + 2 * 2 + 1, cell.width()) << column.Title;
      EXPECT_GE(cell.width(), column.Width) << column.Title;
      right = cell.right();
    }
    EXPECT_LT(right, grid.viewport()->width());
    EXPECT_EQ(grid.font().pixelSize(), 13);
    EXPECT_TRUE(grid.font().bold());
    shell::test::SaveFormShot(form, "alumnos-titles");
  });
}

}  // namespace
}  // namespace shell
