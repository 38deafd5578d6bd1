// The pupil-entry form, real, under the offscreen platform, over a table of pupils kept in
// memory: its window and boxes, the tab order and capitals, each rule in order (plain message,
// nothing written), the stored row, the numbers (first, next, one taken behind the form's back,
// none left past 999999, a largest number that is not one), the form emptied after a save, and
// an insert the store refuses, after which the boxes and the number stay.
#include "app/shell/Alta.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "app/shell/PupilNumber.h"
#include "platform/rtl/Exception.h"
#include "platform/ui/Guard.h"
#include "platform/ui/EditBox.h"
#include "platform/ui/QtText.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/ScriptedMessages.h"
#include "tests/app/shell/support/FormShots.h"
#include "tests/app/shell/support/RunForm.h"
#include "tests/platform/ui/support/MessagePrint.h"
#include "tests/platform/ui/support/TestApplication.h"
#include "tests/platform/ui/support/Typing.h"

namespace shell {
namespace {

using ui::MessageIcon;
using ui::MessageKind;
using ui::MessageRequest;

// Table `alumnos` with its unique index on `numero`; `before` runs before each read of the
// largest number (another program's insert).
class MemoryPupils : public PupilEntryStore {
 public:
  // Gives "" for an empty table, which the form turns into 200000, its first number.
  std::string LargestNumber() override {
    ++reads;
    if (before) before();
    std::string largest;
    // The comparison is of texts, not of values. It agrees with numeric order as long as the
    // numbers have the same length, as the six-digit ones here do; "99999" would rank above
    // "200000".
    for (const NewPupil& p : rows) largest = std::max(largest, p.numero);
    return largest;
  }
  // Both refusals throw before the push_back, so a failed insert leaves the rows exactly as they
  // were. The refusal switch is looked at first and hides a duplicate key.
  void Insert(const NewPupil& pupil) override {
    if (refuse) throw rtl::Exception("Kenmora Engine Error # -1 Error adding record");
    for (const NewPupil& p : rows)
      if (p.numero == pupil.numero) throw rtl::Exception("Kenmora Engine Error # -8 Key violation");
    rows.push_back(pupil);
  }
  // Puts in a row with just its number, past the refusal switch and the duplicate check. Tests use
  // it to set up the table and to play the other program that takes a number while the form is
  // open.
  void Add(const std::string& numero) {
    NewPupil p;
    p.numero = numero;
    rows.push_back(p);
  }
  std::vector<NewPupil> rows;
  std::function<void()> before;
  int reads = 0;
  bool refuse = false;
};

MessageRequest Plain(const std::string& text) {
  return {MessageKind::Plain, ui::test::kTitle, text, MessageIcon::None, ui::MessageButtons::Ok};
}

// The defaults satisfy every rule of the form, so a case spoils just the values it is about. Index
// 1 is the second button of each group: "6" for the course, "M" for the sex.
struct Typed {
  const char* ape1 = "Mu\xF1oz";
  const char* ape2 = "";
  // The literal is split because a hex escape takes every hex digit that follows: "\xEDa" would be
  // read as one escape, not as the byte ED and an "a".
  const char* nomb = "Luc\xED" "a";
  const char* grupo = "a";
  int curso = 1;
  int sexo = 1;
  const char* cie = "ABCDEFGH12345678";
};

// Sets every box and both groups, so nothing of an earlier case is left over; -1 leaves a group
// with no choice. SetText does not cut to the box's limit, which is how a CIE of 17 characters can
// reach the form's own length rule.
void Fill(TFrmAlta& form, const Typed& t) {
  form.ape1->SetText(t.ape1);
  form.ape2->SetText(t.ape2);
  form.nomb->SetText(t.nomb);
  form.grupo->SetText(t.grupo);
  form.RGcurso->SetItemIndex(t.curso);
  form.RGsexo->SetItemIndex(t.sexo);
  form.cie->SetText(t.cie);
}

// The label is hidden from the user, yet it holds the number the next pupil is expected to get, or
// "" when none is left.
std::string Number(const TFrmAlta& form) { return ui::FromQString(form.Lnumero->text()); }

class AltaTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is built.
  void SetUp() override { ui::test::TheApplication(); }
  // The form works out its first number on opening, so rows meant to count for it must be in the
  // store before this call.
  void Run(const std::function<void(TFrmAlta&)>& steps) { test::RunForm<TFrmAlta>(FrmAlta, steps, store); }
  ui::InstalledScriptedMessages messages;
  MemoryPupils store;
};

TEST_F(AltaTest, WindowBoxesAndTabOrder) {
  Run([&](TFrmAlta& form) {
    EXPECT_EQ(ui::FromQString(form.windowTitle()), "ALTA DE ALUMNOS");
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xD5, 0xF0, 0xDA));
    EXPECT_FALSE(form.Lnumero->isVisible());
    EXPECT_EQ(form.RGcurso->ItemIndex(), -1);
    EXPECT_EQ(form.RGsexo->ItemIndex(), -1);
    EXPECT_EQ(form.RGsexo->Columns(), 2);
    EXPECT_EQ(ui::FromQString(form.RGcurso->Item(0)->text()), "3\xBA primaria");
    EXPECT_EQ(ui::FromQString(form.RGcurso->Item(1)->text()), "6\xBA Primaria");
    EXPECT_EQ(ui::FromQString(form.RGsexo->Item(1)->text()), "MUJER");
    EXPECT_EQ(ui::FromQString(form.Aviso->text()),
              "METODO    NO  ACONSEJABLE     DE DAR DE ALTA A LOS ALUMNOS\n\n"
              " EN LAS PRUEBAS DE LA EVALUACI\xD3N QUORVELIZADA,\n\n"
              " POR LA DIFICULTAD EN LA TRANSCRIPCI\xD3N DEL CIE DEL ALUMNADO.");
    // Masks out the horizontal flag, as the alignment may carry a vertical one as well.
    EXPECT_EQ(form.grupo->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    struct Box {
      ui::EditBox* box;
      int limit;
      bool upper;
    } boxes[] = {{form.ape1, 30, false}, {form.ape2, 30, false}, {form.nomb, 30, false}, {form.grupo, 1, true},
                 {form.cie, 16, true}};
    for (const Box& b : boxes) {
      EXPECT_EQ(b.box->Limit(), b.limit) << b.box->objectName().toStdString();
      EXPECT_EQ(b.box->UpperCase(), b.upper) << b.box->objectName().toStdString();
    }
    form.ape1->setFocus();
    std::vector<std::string> order;
    // Eleven stops: four boxes, two buttons in each of the two groups, the CIE box and two push
    // buttons. The name is taken before Tab is pressed, so the first entry is the box focused
    // above.
    for (int i = 0; i < 11; ++i) {
      QWidget* focused = QApplication::focusWidget();
      // Focus rests on a radio button, not on its group, so the parent's name is recorded. That is
      // why each group appears twice in the expected order.
      QWidget* named = qobject_cast<QRadioButton*>(focused) ? focused->parentWidget() : focused;
      order.push_back(named->objectName().toStdString());
      ui::test::Key(Qt::Key_Tab);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"ape1", "ape2", "nomb", "grupo", "RGcurso", "RGcurso", "RGsexo",
                                               "RGsexo", "cie", "Btnacceder", "BtnSalir"}));
    form.grupo->setFocus();
    // Two letters go to a box that holds one: the first is kept as a capital, byte D1, and the "b"
    // is dropped.
    ui::test::Type(QStringLiteral("\u00f1b"));
    EXPECT_EQ(form.grupo->Text(), "\xD1");
    form.cie->setFocus();
    // Eighteen characters are typed; the limit of 16 drops the "zz" and the letters become
    // capitals.
    ui::test::Type(QStringLiteral("abcdefgh12345678zz"));
    EXPECT_EQ(form.cie->Text(), "ABCDEFGH12345678");
    form.ape1->setFocus();
    ui::test::Type(QStringLiteral("de la Peña"));
    EXPECT_EQ(form.ape1->Text(), "de la Pe\xF1" "a");
    test::SaveFormShot(form, "alta-typed");
  });
}

TEST_F(AltaTest, EachRuleInItsOrderWritesNothing) {
  // Cases with two faults fix the order of the rules: the message must be that of the earlier one.
  // With "ABC" and no course, for example, the length of the CIE is reported, not the course.
  struct Case {
    std::function<void(Typed&)> change;
    // Null marks input that must be accepted and stored.
    const char* message;
  } cases[] = {
      {[](Typed& t) { t.ape1 = "  "; }, "Falta el dato del 1\xBA apellido"},
      {[](Typed& t) { t.ape1 = "", t.nomb = ""; }, "Falta el dato del 1\xBA apellido"},
      {[](Typed& t) { t.nomb = " "; }, "Falta el dato del nombre"},
      {[](Typed& t) { t.nomb = "", t.cie = ""; }, "Falta el dato del nombre"},
      {[](Typed& t) { t.cie = "   "; }, "Falta el dato del CIE"},
      {[](Typed& t) { t.cie = "ABCDEFGH1234567"; }, "El dato del CIE debe tener 16 caracteres"},
      {[](Typed& t) { t.cie = "ABCDEFGH123456789"; }, "El dato del CIE debe tener 16 caracteres"},
      {[](Typed& t) { t.cie = "ABCDEFGH 1234567"; }, nullptr},  // a blank inside counts
      {[](Typed& t) { t.cie = "ABC", t.curso = -1; }, "El dato del CIE debe tener 16 caracteres"},
      {[](Typed& t) { t.curso = -1; }, "Falta el dato del curso"},
      {[](Typed& t) { t.curso = -1, t.grupo = ""; }, "Falta el dato del curso"},
      {[](Typed& t) { t.grupo = " "; }, "Falta el dato del grupo"},
      {[](Typed& t) { t.grupo = "", t.sexo = -1; }, "Falta el dato del grupo"},
      {[](Typed& t) { t.sexo = -1; }, "Falta el dato del sexo"},
  };
  // One form serves all the cases, so each starts from fresh defaults, refills everything and
  // clears the messages of the case before.
  Run([&](TFrmAlta& form) {
    for (const Case& c : cases) {
      Typed typed;
      c.change(typed);
      Fill(form, typed);
      messages.Clear();
      // The accepted case adds a row on the way, so later cases compare with the count just before
      // their click, not with zero.
      const size_t before = store.rows.size();
      form.Btnacceder->click();
      if (!c.message) {
        EXPECT_TRUE(messages.Requests().empty());
        EXPECT_EQ(store.rows.size(), before + 1);
        continue;
      }
      // Must be an ASSERT: the next line reads the first request, which does not exist if no
      // message came.
      ASSERT_EQ(messages.Requests().size(), 1u) << c.message;
      EXPECT_EQ(messages.Requests()[0], Plain(c.message));
      EXPECT_EQ(store.rows.size(), before) << c.message;
      // Compared with the text as typed, blanks included: a refused save must not write trimmed
      // text back to the box.
      EXPECT_EQ(form.ape1->Text(), typed.ape1) << "the boxes were emptied";
    }
  });
}

TEST_F(AltaTest, StoresTheTrimmedRowAndEmptiesTheForm) {
  Run([&](TFrmAlta& form) {
    EXPECT_EQ(Number(form), "200000");
    // The CIE has 18 characters with its outer blanks and 16 without, so the save succeeds only if
    // trimming comes before the length rule. The second surname, all blanks, is stored as "".
    Fill(form, {" Mu\xF1oz ", "  ", " Luc\xED" "a", "B", 0, 0, " ABCDEFGH12345678 "});
    form.Btnacceder->click();
    // The second pupil is entered without reopening the form, so its number comes from the reading
    // made after the first save.
    Fill(form, {"Garc\xED" "a", "L\xF3pez", "Ana", "C", 1, 1, "ZZZZZZZZ00000000"});
    form.Btnacceder->click();
    EXPECT_TRUE(messages.Requests().empty()) << "a save shows no message";
    ASSERT_EQ(store.rows.size(), 2u);
    // Index 0 of the groups is stored as "H" and "3"; index 1, in the second row, as "M" and "6".
    NewPupil first{"200000", "Mu\xF1oz", "", "Luc\xED" "a", "ABCDEFGH12345678", "H", "B", "3", "X"};
    NewPupil second{"200001", "Garc\xED" "a", "L\xF3pez", "Ana", "ZZZZZZZZ00000000", "M", "C", "6", "X"};
    EXPECT_EQ(store.rows[0], first);
    EXPECT_EQ(store.rows[1], second);
    EXPECT_EQ(Number(form), "200002");
    for (ui::EditBox* box : {form.ape1, form.ape2, form.nomb, form.grupo, form.cie}) EXPECT_EQ(box->Text(), "");
    EXPECT_EQ(form.RGcurso->ItemIndex(), -1);
    EXPECT_EQ(form.RGsexo->ItemIndex(), -1);
    EXPECT_TRUE(form.isVisible()) << "the form stays open for the next pupil";
    test::SaveFormShot(form, "alta-after-save");
  });
}

TEST_F(AltaTest, NumbersReadJustBeforeEachInsert) {
  struct Case {
    // The next number is the largest plus one, whatever the order of the rows, and gaps are not
    // filled: 300001, 300004 and 300002 give 300005, not 300003.
    std::vector<std::string> stored;
    const char* shown;       // at opening
    // With 300004 stored the form shows 300005. If that is taken meanwhile, the save must read
    // again and use 300006; inserting the number shown would break the unique key.
    const char* takenBehind; // inserted by someone else after opening, or null
    // With 999997 stored the form still shows 999998, but once 999999 is taken behind it the save
    // finds no number, even though 999998 is free.
    const char* given;       // the number the pupil gets, or null when none is left
  } cases[] = {
      {{}, "200000", nullptr, "200000"},
      {{"300001", "300004", "300002"}, "300005", nullptr, "300005"},
      {{"300004"}, "300005", "300005", "300006"},
      {{}, "200000", "200000", "200001"},
      {{"999998"}, "999999", nullptr, "999999"},
      {{"999999"}, "", nullptr, nullptr},
      {{"999997"}, "999998", "999999", nullptr},
  };
  for (const Case& c : cases) {
    // The store is replaced between forms, while none is open on it, and each case then opens a
    // new one.
    store = MemoryPupils();
    for (const std::string& n : c.stored) store.Add(n);
    messages.Clear();
    Run([&](TFrmAlta& form) {
      EXPECT_EQ(Number(form), c.shown);
      if (c.takenBehind) store.Add(c.takenBehind);
      // Counted after the other program's row, so the difference is the form's own insert alone.
      const size_t before = store.rows.size();
      Fill(form, Typed());
      form.Btnacceder->click();
      if (c.given) {
        ASSERT_EQ(store.rows.size(), before + 1) << c.shown;
        EXPECT_EQ(store.rows.back().numero, c.given);
        EXPECT_TRUE(messages.Requests().empty());
      } else {
        EXPECT_EQ(store.rows.size(), before) << "a number past 999999 was written";
        EXPECT_EQ(messages.Requests(), (std::vector<MessageRequest>{Plain(kNoPupilNumberLeft)}));
        EXPECT_EQ(form.ape1->Text(), "Mu\xF1oz") << "the boxes were emptied";
      }
    });
  }
}

TEST_F(AltaTest, LargestNumberThatIsNoNumberReachesTheErrorMessage) {
  // The number is computed while the form opens, so the failed conversion surfaces there, before
  // any click.
  store.Add("30000A");
  // As the register opens it, from a guarded handler: the form is never shown.
  EXPECT_FALSE(ui::RunGuarded([&] { ui::RunModal(FrmAlta, [](TFrmAlta&) {}, store); }));
  // The global pointer must be null again after the failed opening, or it would point to a form
  // that no longer exists.
  EXPECT_EQ(FrmAlta, nullptr);
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].kind, MessageKind::DefaultError);
  EXPECT_EQ(messages.Requests()[0].text, "'30000A' is not a valid integer value.");
}

// A refused insert shows the error; the boxes and the number stay, and the next save goes through.
TEST_F(AltaTest, RefusedInsertKeepsTheBoxesAndTheNumber) {
  store.Add("300004");
  Run([&](TFrmAlta& form) {
    Fill(form, Typed());
    // Switched on after opening, so just the insert fails; reading the largest number keeps
    // working.
    store.refuse = true;
    form.Btnacceder->click();
    ASSERT_EQ(messages.Requests().size(), 1u);
    EXPECT_EQ(messages.Requests()[0].kind, MessageKind::DefaultError);
    // The exception's text has no final full stop; the error message adds it.
    EXPECT_EQ(messages.Requests()[0].text, "Kenmora Engine Error # -1 Error adding record.");
    EXPECT_EQ(form.ape1->Text(), "Mu\xF1oz");
    EXPECT_EQ(form.cie->Text(), "ABCDEFGH12345678");
    EXPECT_EQ(form.RGcurso->ItemIndex(), 1);
    EXPECT_EQ(form.RGsexo->ItemIndex(), 1);
    // Nothing was inserted, so the largest number is still 300004 and the next one still 300005.
    EXPECT_EQ(Number(form), "300005");
    store.refuse = false;
    // Clicked again without refilling: this save can pass the rules only because the boxes and
    // choices were kept.
    form.Btnacceder->click();
    EXPECT_EQ(store.rows.back().numero, "300005");
    EXPECT_EQ(Number(form), "300006");
  });
}

TEST_F(AltaTest, PicturesOfEveryMessage) {
  // Leaves exactly one free number, 999999, so that a single save brings the form to the "none
  // left" message.
  store.Add("999998");
  Run([&](TFrmAlta& form) {
    test::SaveFormShot(form, "alta-empty");
    // Each entry fills just enough to pass the rules before the one pictured. All of them are
    // refused, so the loop does not use up the last number.
    struct Shot {
      const char* name;
      Typed typed;
      const char* text;
    } shots[] = {
        {"alta-msg-ape1", {"", "", "", "", -1, -1, ""}, "Falta el dato del 1\xBA apellido"},
        {"alta-msg-nombre", {"Mu\xF1oz", "", "", "", -1, -1, ""}, "Falta el dato del nombre"},
        {"alta-msg-cie", {"Mu\xF1oz", "", "Luc\xED" "a", "", -1, -1, ""}, "Falta el dato del CIE"},
        {"alta-msg-cie-length", {"Mu\xF1oz", "", "Luc\xED" "a", "", -1, -1, "ABC"}, "El dato del CIE debe tener 16 caracteres"},
        {"alta-msg-curso", {"Mu\xF1oz", "", "Luc\xED" "a", "", -1, -1, "ABCDEFGH12345678"}, "Falta el dato del curso"},
        {"alta-msg-grupo", {"Mu\xF1oz", "", "Luc\xED" "a", "", 0, -1, "ABCDEFGH12345678"}, "Falta el dato del grupo"},
        {"alta-msg-sexo", {"Mu\xF1oz", "", "Luc\xED" "a", "A", 0, -1, "ABCDEFGH12345678"}, "Falta el dato del sexo"},
    };
    for (const Shot& s : shots) {
      Fill(form, s.typed);
      EXPECT_EQ(test::ShotMessage(form, s.name, [&] { form.Btnacceder->click(); }), Plain(s.text)) << s.name;
    }
    Fill(form, Typed());
    form.Btnacceder->click();  // takes 999999, the last
    // The save emptied the form, so it is filled again; otherwise the first surname's rule would
    // answer before the lack of numbers could.
    Fill(form, Typed());
    EXPECT_EQ(test::ShotMessage(form, "alta-msg-no-number", [&] { form.Btnacceder->click(); }),
              Plain(kNoPupilNumberLeft));
  });
}

}  // namespace
}  // namespace shell
