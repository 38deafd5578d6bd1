// The school-record form, real, under the offscreen platform, over a store kept in memory: its
// window and boxes, the record loaded into them, typing in capitals and within limits, the tab
// order, the province list's look and focus moves, each saving rule in order (message, caption,
// icon; nothing written), the caret after the region rule, saving, and a save the store refuses.
#include "app/shell/Centro.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QPushButton>
#include <optional>

#include "app/shell/ProgramConfig.h"
#include "platform/rtl/Exception.h"
#include "platform/ui/DropDownList.h"
#include "platform/ui/EditBox.h"
#include "platform/ui/FocusSink.h"
#include "platform/ui/QtText.h"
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

// The table `centro` as the form sees it.
class MemorySchoolStore : public SchoolRecordStore {
 public:
  // An empty optional stands for a table without a record, which the form shows as empty boxes.
  std::optional<SchoolRecord> Load() override { return row; }
  // Counts the attempt before it may refuse, so `saves` includes refused saves, while `row`
  // changes only when a save succeeds.
  void Save(const SchoolRecord& record) override {
    ++saves;
    // The text has no final full stop; the error message shown to the user adds one.
    if (refuse) throw rtl::Exception("Kenmora Engine Error # -2 Error updating record");
    row = record;
  }
  std::optional<SchoolRecord> row;
  int saves = 0;
  bool refuse = false;
};

// The literals are split where a letter from a to f follows an escape: "\xF3d" would be read as
// one longer hex number. An n after \xF3 needs no split.
const char* const kMissingSchool = "No hay datos del c\xF3" "digo oficial/denominaci\xF3n/localidad/provincia.";
const char* const kMissingContact = "No hay datos del Tel\xE9" "fono/correo electr\xF3nico.";
const char* const kShortCode = "El c\xF3" "digo del centro debe tener 8 n\xFAmeros.";
const char* const kForeignCode = "El c\xF3" "digo de centro no se corresponde con un centro de Norvalia.";

// The complete message expected from a broken saving rule. Comparing whole requests checks kind,
// caption, icon and buttons along with the text.
MessageRequest Notice(const char* text) {
  return {MessageKind::Box, "Datos del centro", text, MessageIcon::Information, ui::MessageButtons::Ok};
}

// Differs from a rule's notice in kind, caption and icon, so a confirmation cannot pass for a
// notice.
MessageRequest Saved() { return {MessageKind::Plain, ui::test::kTitle, "Datos grabados", MessageIcon::None, ui::MessageButtons::Ok}; }

// A record every rule accepts.
SchoolRecord Valid() {
  // Tests break single fields of this record, so it has to satisfy all the rules at once: eight
  // characters in the code, an accepted prefix (03), a province from the list, a phone and an
  // e-mail.
  return {"03001234", "CEIP Las Eras", "Villanueva", "DUR\xC1NTEZ", "C/ Mayor, 1", "912345678", "centro@norvalia.es"};
}

// Sets all seven fields directly, without key events. An empty province has to clear the earlier
// choice, since one window is filled several times.
void Fill(TFrmcentro& form, const SchoolRecord& r) {
  form.codigo->SetText(r.codigo);
  form.deno->SetText(r.deno);
  form.loca->SetText(r.loca);
  form.cbprov->SetValue(r.provi);
  form.Direc->SetText(r.domi);
  form.Telefono->SetText(r.telefono);
  form.correo->SetText(r.correo);
}

class CentroTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::test::TheApplication(); }
  // The form reads the store when it opens, so a test must set `store.row` before calling this.
  // Store and messages belong to the fixture and carry over from one window to the next within a
  // test.
  void Run(const std::function<void(TFrmcentro&)>& steps) { test::RunForm<TFrmcentro>(Frmcentro, steps, store); }
  ui::InstalledScriptedMessages messages;
  MemorySchoolStore store;
};

TEST_F(CentroTest, WindowBoxesAndLimits) {
  Run([&](TFrmcentro& form) {
    EXPECT_EQ(ui::FromQString(form.windowTitle()), "DATOS  DEL  CENTRO");
    EXPECT_EQ(form.size(), QSize(801, 303));
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xDF, 0xE4, 0xE6));
    EXPECT_EQ(ui::FromQString(form.Btnacceder->text()), "GRABAR");
    EXPECT_EQ(ui::FromQString(form.BtnSalir->text()), "SALIR");
    // Only the code and the phone turn typing into capitals; the other boxes keep it as typed.
    struct Box {
      ui::EditBox* box;
      int limit;
      bool upper;
    } boxes[] = {{form.codigo, 8, true},   {form.deno, 50, false},    {form.loca, 40, false},
                 {form.Direc, 60, false},  {form.Telefono, 9, true},  {form.correo, 60, false}};
    for (const Box& b : boxes) {
      EXPECT_EQ(b.box->Limit(), b.limit) << b.box->objectName().toStdString();
      EXPECT_EQ(b.box->UpperCase(), b.upper) << b.box->objectName().toStdString();
      EXPECT_TRUE(b.box->text().isEmpty()) << "an empty table shows empty boxes";
    }
    std::vector<std::string> entries;
    for (int i = 0; i < form.cbprov->count(); ++i) entries.push_back(ui::FromQString(form.cbprov->itemText(i)));
    EXPECT_EQ(entries, ProgramConfig().Provinces);
    // Strings compare by unsigned byte values, so an accented capital such as \xC1 sorts after Z.
    // A new province has to be placed by that order, not by the dictionary's.
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
    EXPECT_FALSE(form.cbprov->HasChoice());
    test::SaveFormShot(form, "centro-empty");
  });
  // Opening the form on an empty table must not complain; the rules apply on saving.
  EXPECT_TRUE(messages.Requests().empty());
}

TEST_F(CentroTest, TabOrderAndCapitals) {
  Run([&](TFrmcentro& form) {
    form.codigo->setFocus();
    std::vector<std::string> order;
    // The name is noted before each Tab, so nine rounds list seven fields and two buttons, and the
    // last Tab merely leaves BtnSalir.
    for (int i = 0; i < 9; ++i) {
      order.push_back(QApplication::focusWidget()->objectName().toStdString());
      ui::test::Key(Qt::Key_Tab);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"codigo", "deno", "loca", "cbprov", "Direc", "Telefono", "correo",
                                               "Btnacceder", "BtnSalir"}));
    form.codigo->setFocus();
    // Eleven characters go into a box of eight: 03abñcde is kept in capitals and fgh is dropped.
    ui::test::Type(QStringLiteral("03ab\u00f1cdefgh"));
    EXPECT_EQ(form.codigo->Text(), "03AB\xD1" "CDE");
    form.deno->setFocus();
    ui::test::Type(QStringLiteral("Colegio Peñalba"));
    EXPECT_EQ(form.deno->Text(), "Colegio Pe\xF1" "alba");
    form.Telefono->setFocus();
    // The limit of nine cuts this after the x, which stays as a capital: the box does not restrict
    // typing to digits.
    ui::test::Type(QStringLiteral("91234567x89"));
    EXPECT_EQ(form.Telefono->Text(), "91234567X");
  });
}

TEST_F(CentroTest, ProvinceListLooksAndLetsGoOfTheFocus) {
  Run([&](TFrmcentro& form) {
    const QColor box(0xFD, 0xEA, 0xE1);
    EXPECT_EQ(form.cbprov->Color(), box);
    // Tabbing in from the town box gives the list focus the way a user would, which turns its
    // colour from the resting shade to white.
    form.loca->setFocus();
    ui::test::Key(Qt::Key_Tab);
    ASSERT_TRUE(form.cbprov->hasFocus());
    EXPECT_EQ(form.cbprov->Color(), QColor(Qt::white));
    form.cbprov->showPopup();
    // Lets the popup's pending events run first. Opening it can take the focus from the closed
    // box, and the colour must stay white all the same.
    QApplication::processEvents();
    EXPECT_EQ(form.cbprov->Color(), QColor(Qt::white)) << "the open list lost its focus look";
    test::SaveFormShot(form, "centro-province-focused");
    // Row 4 is the fifth province. Moving the current row only highlights it; Return makes the
    // choice.
    form.cbprov->view()->setCurrentIndex(form.cbprov->model()->index(4, 0));
    ui::test::Key(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(form.cbprov->Value(), ProgramConfig().Provinces[4]);
    // After a choice the focus goes to the panel instead of the next box, so the list returns to
    // its resting colour.
    EXPECT_TRUE(form.Panel->hasFocus());
    EXPECT_EQ(form.cbprov->Color(), box);
  });
}

TEST_F(CentroTest, LoadsTheStoredRecord) {
  // A stored province is matched without regard to case, accented letters included: \xC1 and \xE1
  // both lead to entry 3. An unknown or empty one gives -1, meaning no choice.
  struct Case {
    const char* provi;
    int index;
  } cases[] = {{"DUR\xC1NTEZ", 3}, {"dur\xE1ntez", 3}, {"Tresvial", 8}, {"SORIA", -1}, {"", -1}};
  for (const Case& c : cases) {
    store.row = Valid();
    store.row->provi = c.provi;
    Run([&](TFrmcentro& form) {
      EXPECT_EQ(form.codigo->Text(), "03001234");
      EXPECT_EQ(form.deno->Text(), "CEIP Las Eras");
      EXPECT_EQ(form.loca->Text(), "Villanueva");
      EXPECT_EQ(form.cbprov->currentIndex(), c.index) << c.provi;
      EXPECT_EQ(form.Direc->Text(), "C/ Mayor, 1");
      EXPECT_EQ(form.Telefono->Text(), "912345678");
      EXPECT_EQ(form.correo->Text(), "centro@norvalia.es");
      if (c.index < 0) {
        // A province the list does not know must be chosen again before saving.
        form.Btnacceder->click();
        // Messages pile up over the windows of this loop, so the newest one is checked.
        EXPECT_EQ(messages.Requests().back(), Notice(kMissingSchool));
      }
    });
  }
  // Covers all five windows: loading writes nothing, and neither do the two clicks with an unknown
  // province.
  EXPECT_EQ(store.saves, 0);
}

TEST_F(CentroTest, EachRuleInItsOrderWritesNothing) {
  // Entries that break two rules pin the order: missing school data, missing contact, code length,
  // then prefix. Blanks alone count as missing. " 0300123" has eight characters but seven once
  // trimmed, so it is too short. "3A123456" is long enough and fails on its first two characters.
  struct Case {
    const char* what;
    std::function<void(SchoolRecord&)> change;
    const char* message;
  } cases[] = {
      {"no code", [](SchoolRecord& r) { r.codigo = ""; }, kMissingSchool},
      {"blank code", [](SchoolRecord& r) { r.codigo = "    "; }, kMissingSchool},
      {"no name", [](SchoolRecord& r) { r.deno = " "; }, kMissingSchool},
      {"no town", [](SchoolRecord& r) { r.loca = ""; }, kMissingSchool},
      {"no province", [](SchoolRecord& r) { r.provi = ""; }, kMissingSchool},
      {"no name, no phone", [](SchoolRecord& r) { r.deno = "", r.telefono = ""; }, kMissingSchool},
      {"no phone", [](SchoolRecord& r) { r.telefono = "  "; }, kMissingContact},
      {"no e-mail", [](SchoolRecord& r) { r.correo = ""; }, kMissingContact},
      {"no phone, short code", [](SchoolRecord& r) { r.telefono = "", r.codigo = "031"; }, kMissingContact},
      {"short code", [](SchoolRecord& r) { r.codigo = "0300123"; }, kShortCode},
      {"leading blank", [](SchoolRecord& r) { r.codigo = " 0300123"; }, kShortCode},
      {"trailing blank", [](SchoolRecord& r) { r.codigo = "0300123 "; }, kShortCode},
      {"short foreign code", [](SchoolRecord& r) { r.codigo = "9912345"; }, kShortCode},
      {"foreign prefix", [](SchoolRecord& r) { r.codigo = "99123456"; }, kForeignCode},
      {"prefix of one digit", [](SchoolRecord& r) { r.codigo = "3A123456"; }, kForeignCode},
  };
  Run([&](TFrmcentro& form) {
    for (const Case& c : cases) {
      SchoolRecord record = Valid();
      c.change(record);
      // One window serves all the cases, so every field is filled again; otherwise the value
      // broken by the previous case would remain.
      Fill(form, record);
      // Puts the focus away from the code box, so that finding it there later proves the prefix
      // rule moved it.
      form.deno->setFocus();
      messages.Clear();
      form.Btnacceder->click();
      ASSERT_EQ(messages.Requests().size(), 1u) << c.what;
      EXPECT_EQ(messages.Requests()[0], Notice(c.message)) << c.what;
      EXPECT_EQ(store.saves, 0) << c.what;
      // Compares pointers, not texts. This works because the table holds the constant itself; a
      // literal with the same words might not match.
      if (c.message == kForeignCode) {
        EXPECT_TRUE(form.codigo->hasFocus()) << c.what;
        EXPECT_EQ(form.codigo->cursorPosition(), 0) << c.what;
        EXPECT_FALSE(form.codigo->hasSelectedText()) << c.what;
      }
    }
  });
}

TEST_F(CentroTest, SavesTrimmedAndOverwrites) {
  Run([&](TFrmcentro& form) {
    // The phone with its leading blank has ten characters, one above the typing limit. SetText
    // must take it whole, or trimming would leave a digit short. Letters after the 03 prefix are
    // accepted in the code.
    Fill(form, {"03ABCDEF", "  CEIP Las Eras ", " Villanueva", "TRESVIAL", " C/ Mayor, 1 ", " 912345678", "a@b.es "});
    form.Btnacceder->click();
    EXPECT_EQ(messages.Requests(), (std::vector<MessageRequest>{Saved()}));
    ASSERT_TRUE(store.row);
    EXPECT_EQ(*store.row,
              (SchoolRecord{"03ABCDEF", "CEIP Las Eras", "Villanueva", "TRESVIAL", "C/ Mayor, 1", "912345678", "a@b.es"}));
    // The second save replaces the single record, so the store ends with the new town after two
    // saves.
    form.loca->SetText("Otra");
    form.Btnacceder->click();
    EXPECT_EQ(store.row->loca, "Otra");
    EXPECT_EQ(store.saves, 2);
    EXPECT_TRUE(form.isVisible()) << "the form stays open after saving";
  });
}

// A refused save shows the store's error and no "Datos grabados"; the boxes stay as typed.
TEST_F(CentroTest, RefusedSaveShowsTheErrorOnly) {
  store.refuse = true;
  Run([&](TFrmcentro& form) {
    Fill(form, Valid());
    form.Btnacceder->click();
    // A single request shows that the confirmation did not follow the error.
    ASSERT_EQ(messages.Requests().size(), 1u);
    EXPECT_EQ(messages.Requests()[0].kind, MessageKind::DefaultError);
    EXPECT_EQ(messages.Requests()[0].text, "Kenmora Engine Error # -2 Error updating record.");
    EXPECT_EQ(form.codigo->Text(), "03001234");
    // The same window tries again without refilling, which works only if the refused save left the
    // boxes untouched.
    store.refuse = false;
    form.Btnacceder->click();
    EXPECT_EQ(messages.Requests().back(), Saved());
  });
  // The refused attempt left the table empty, so this record comes from the second click.
  EXPECT_EQ(store.row, Valid());
}

TEST_F(CentroTest, PicturesOfEveryMessage) {
  Run([&](TFrmcentro& form) {
    // Each record passes the rules before the one it is meant to break. The address is empty in
    // the first four, yet the short and foreign codes still reach their own notices, so it is not
    // a required field. The valid record must stay last for the final picture.
    struct Shot {
      const char* name;
      SchoolRecord record;
      MessageRequest shown;
    } shots[] = {
        {"centro-msg-missing-school", {"03001234", "", "Villanueva", "CORVELA", "", "", ""}, Notice(kMissingSchool)},
        {"centro-msg-missing-contact", {"03001234", "CEIP", "Villanueva", "CORVELA", "", "", ""}, Notice(kMissingContact)},
        {"centro-msg-short-code", {"0300", "CEIP", "Villanueva", "CORVELA", "", "912345678", "a@b.es"}, Notice(kShortCode)},
        {"centro-msg-foreign-code", {"99001234", "CEIP", "Villanueva", "CORVELA", "", "912345678", "a@b.es"}, Notice(kForeignCode)},
        {"centro-msg-saved", Valid(), Saved()},
    };
    for (const Shot& s : shots) {
      Fill(form, s.record);
      // The click runs inside the helper, which takes the picture and returns the message it saw.
      MessageRequest seen = test::ShotMessage(form, s.name, [&] { form.Btnacceder->click(); });
      // A box reads its text back as shown.
      EXPECT_EQ(seen, s.shown) << s.name;
    }
    // Shows the valid record from the last entry, still in the boxes because saving does not clear
    // them.
    test::SaveFormShot(form, "centro-filled");
  });
}

}  // namespace
}  // namespace shell
