// A school's first term on a fresh drive, in process and offscreen, through the main window: the
// school record typed, then 30 pupils typed key by key into the pupil-entry form opened from the
// register; the register filtered by course and group, order numbers picked and stored, one pupil
// deleted with BORRAR, the register left (the file compacted); then the program started again
// over a data module of its own, whose register lists every remaining pupil. Every row is
// checked through a database component of the test's own: as typed (trimmed, in capitals), the
// next free numbers, `ape2` Null when left empty, `medidas` "X", the order numbers picked.
// Also: BORRAR right after an order number was picked, and on a row another connection changed;
// the compaction after the register on a file without write permission.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <map>

#include "app/program/Datos.h"
#include "app/program/Principal.h"
#include "app/program/ProgramServices.h"
#include "app/program/SchoolDatabase.h"
#include "app/shell/Alta.h"
#include "app/shell/Alumnos.h"
#include "app/shell/Centro.h"
#include "app/shell/ProgramConfig.h"
#include "app/shell/PupilImportStore.h"
#include "app/shell/SchoolRecordStore.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/os/File.h"
#include "platform/os/Paths.h"
#include "platform/rtl/OleVariant.h"
#include "platform/ui/DropDownList.h"
#include "platform/ui/EditBox.h"
#include "platform/ui/ModalProbe.h"
#include "platform/ui/QtText.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/ScriptedMessages.h"
#include "platform/ui/data/DBGrid.h"
#include "tests/app/program/support/FormTyping.h"
#include "tests/app/program/support/ProgramDriveTest.h"
#include "tests/app/program/support/StoredRows.h"
#include "tests/app/shell/support/FormShots.h"
#include "tests/app/shell/support/RegisterInput.h"
#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/ui/support/KeyInput.h"
#include "tests/platform/ui/support/MessagePrint.h"
#include "tests/platform/ui/support/TestApplication.h"
#include "tests/platform/ui/support/Typing.h"

namespace program {
namespace {

// One pupil as stored: texts in capitals (Windows-1252), "" for an empty second surname.
struct Pupil {
  std::string ape1, ape2, nomb, curso, grupo, sexo, cie;
};

// 30 pupils, the courses alternating, two groups each, every fifth without a second surname;
// names with accents and Ñ; groups and CIE typed in small letters (their boxes type capitals).
std::vector<Pupil> ThirtyPupils() {
  const char* const surnames[] = {"G\xC1LVEZ", "MU\xD1OZ", "P\xC9REZ", "ORTIZ", "IB\xC1\xD1" "EZ", "RU\xCDZ",
                                  "SANZ",      "BRAVO",    "L\xD3PEZ", "CANO",  "D\xCD" "AZ",     "VIDAL"};
  const char* const names[] = {"ANA", "LUC\xCD" "A", "IV\xC1N", "NO\xC9", "SERGIO", "IRENE", "\xD1" "ARA"};
  std::vector<Pupil> pupils;
  for (int i = 0; i < 30; ++i) {
    char cie[17];
    snprintf(cie, sizeof cie, "CIE%013d", 1000 + i);
    pupils.push_back({surnames[i % 12], i % 5 == 0 ? "" : surnames[(i * 7 + 3) % 12], names[i % 7], i % 2 ? "3" : "6",
                      (i / 2) % 2 ? "B" : "A", i % 3 ? "M" : "H", cie});
  }
  return pupils;
}

// Capitals typed in small letters.
QString Small(const std::string& text) { return ui::ToQString(text).toLower(); }

// The numbers of the rows the register's grid shows, sorted.
std::vector<std::string> Shown(shell::TFrmalumnos& form) {
  std::vector<std::string> numbers;
  for (int row = 0; row < form.Galu->RowCount(); ++row)
    numbers.push_back(form.Galu->CellText(row, shell::TFrmalumnos::kNumero));
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

using shell::test::Choose;
using test::TypeInto;
using shell::test::PickOrder;

class RegisterScenarioTest : public test::ProgramDriveTest {
 protected:
  std::vector<std::string> StoredPupils() {
    return test::StoredRows(file_, "alumnos",
                            {"numero", "ape1", "ape2", "nomb", "curso", "grupo", "sexo", "cie", "medidas", "norden",
                             "codigo"});
  }

};

TEST_F(RegisterScenarioTest, ThirtyPupilsTypedFilteredOrderedOneDeletedAndAllThereAfterARestart) {
  ASSERT_TRUE(CreateSchoolDatabase(file_));
  const std::vector<Pupil> pupils = ThirtyPupils();
  // The stored rows expected, by number.
  std::map<std::string, std::string> expected;
  auto row = [](const std::string& numero, const Pupil& p, const std::string& norden) {
    return numero + " " + p.ape1 + " " + (p.ape2.empty() ? "~" : p.ape2) + " " + p.nomb + " " + p.curso + " " +
           p.grupo + " " + p.sexo + " " + p.cie + " X " + norden + " ~";
  };
  for (size_t i = 0; i < pupils.size(); ++i) {
    const std::string numero = std::to_string(200000 + i);
    expected[numero] = row(numero, pupils[i], "~");
  }
  auto numbersOf = [&](const std::string& curso, const std::string& grupo) {
    std::vector<std::string> numbers;
    for (size_t i = 0; i < pupils.size(); ++i)
      if (pupils[i].curso == curso && (grupo.empty() || pupils[i].grupo == grupo))
        numbers.push_back(std::to_string(200000 + i));
    return numbers;
  };

  std::string deleted;
  {
    ProgramServices services;
    services.SetDataModule(std::make_unique<TDMdatos>());
    TFrmPrincipal window(services);
    FrmPrincipal = &window;
    // The school record, typed.
    ui::WhenModal([&](QWidget& opened) {
      auto& centro = dynamic_cast<shell::TFrmcentro&>(opened);
      test::TypeSchoolRecord(centro, {"03001234", "CEIP LAS ERAS", "VILLANUEVA", "ALBERQUE", "C/ MAYOR, 1", "912345678",
                                      "a@b.es"});
      centro.Btnacceder->click();
      centro.BtnSalir->click();
    });
    window.show();
    QApplication::processEvents();
    window.Activate();
    ASSERT_EQ(test::StoredRows(file_, "centro", {"codigo", "deno", "loca"}),
              (std::vector<std::string>{"03001234 CEIP LAS ERAS VILLANUEVA"}));

    messages_.Clear();
    ui::WhenModal([&](QWidget& opened) {
      auto& register_ = dynamic_cast<shell::TFrmalumnos&>(opened);
      // The pupils, key by key.
      ui::WhenModal([&](QWidget& entry) {
        auto& alta = dynamic_cast<shell::TFrmAlta&>(entry);
        alta.activateWindow();
        QApplication::processEvents();
        for (size_t i = 0; i < pupils.size(); ++i) {
          const Pupil& p = pupils[i];
          EXPECT_EQ(ui::FromQString(alta.Lnumero->text()), std::to_string(200000 + i));
          TypeInto(alta.ape1, ui::ToQString(p.ape1));
          TypeInto(alta.ape2, ui::ToQString(p.ape2) + (i % 4 == 1 ? "  " : ""));
          TypeInto(alta.nomb, ui::ToQString(p.nomb));
          TypeInto(alta.grupo, Small(p.grupo));
          Choose(alta.RGcurso, p.curso == "3" ? 0 : 1);
          Choose(alta.RGsexo, p.sexo == "H" ? 0 : 1);
          TypeInto(alta.cie, Small(p.cie));
          if (i == 0) shell::test::SaveFormShot(alta, "scenario-pupil-entry");
          alta.Btnacceder->click();
          ASSERT_EQ(ui::FromQString(alta.ape1->text()), "") << "pupil " << i << " not saved";
        }
        alta.BtnSalir->click();
      });
      register_.BtnAlta->click();
      EXPECT_EQ(register_.Galu->DataSource()->DataSet()->RecordCount(), 30);

      // Filters: a course, then a group of it, then the group removed.
      Choose(register_.RGsel, 1);
      EXPECT_EQ(Shown(register_), numbersOf("3", ""));
      ASSERT_EQ(register_.Cbgrupos->count(), 2);
      register_.Cbgrupos->SetValue("B");
      emit register_.Cbgrupos->Chosen();
      EXPECT_EQ(Shown(register_), numbersOf("3", "B"));
      shell::test::SaveFormShot(register_, "scenario-register-3-b");
      register_.BtnBorrargrupo->click();
      EXPECT_EQ(Shown(register_), numbersOf("3", ""));

      // Order numbers in the sixth year's group A: stored on leaving the row, by GRABAR and by a
      // filter change.
      Choose(register_.RGsel, 2);
      register_.Cbgrupos->SetValue("A");
      emit register_.Cbgrupos->Chosen();
      ASSERT_EQ(Shown(register_), numbersOf("6", "A"));
      ASSERT_GE(register_.Galu->RowCount(), 4);
      std::map<std::string, int> orders;
      for (int r = 0; r < 3; ++r) {
        PickOrder(register_, r, 10 + r);
        orders[register_.Galu->CellText(r, shell::TFrmalumnos::kNumero)] = 10 + r;
        if (r == 1) register_.Btnacceder->click();
      }
      Choose(register_.RGsel, 0);
      EXPECT_EQ(register_.Galu->RowCount() > 0, true);
      for (const auto& [numero, norden] : orders) {
        const size_t i = std::stoul(numero) - 200000;
        expected[numero] = row(numero, pupils[i], std::to_string(norden));
      }

      // BORRAR on the third year's first pupil of group B, confirmed.
      Choose(register_.RGsel, 1);
      register_.Cbgrupos->SetValue("B");
      emit register_.Cbgrupos->Chosen();
      ui::test::ClickAt(register_.Galu->viewport(),
                        register_.Galu->CellRect(0, shell::TFrmalumnos::kApe1).center());
      deleted = register_.Galu->DataSource()->DataSet()->FieldByName("numero").AsString();
      messages_.Answer(ui::MessageResult::Ok);
      register_.BtnBorrar->click();
      std::vector<std::string> left = numbersOf("3", "B");
      left.erase(std::find(left.begin(), left.end(), deleted));
      EXPECT_EQ(Shown(register_), left);
      register_.BtnSalir->click();
    });
    window.TBverdatos->click();
    QApplication::processEvents();
    ASSERT_FALSE(deleted.empty());
    ASSERT_EQ(messages_.Requests().size(), 2u) << ::testing::PrintToString(messages_.Requests());
    EXPECT_EQ(messages_.Requests()[0].caption, "Borrar profesor/a");
    EXPECT_EQ(messages_.Requests()[1].text, "Datos borrados");
    expected.erase(deleted);
    EXPECT_FALSE(std::filesystem::exists(file_ + ".tmp"));
  }

  std::vector<std::string> rows;
  for (const auto& [numero, text] : expected) rows.push_back(text);
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(StoredPupils()), rows);

  // Started again: a data module and a main window of their own; the register lists them all.
  messages_.Clear();
  {
    ProgramServices services;
    services.SetDataModule(std::make_unique<TDMdatos>());
    TFrmPrincipal window(services);
    FrmPrincipal = &window;
    window.show();
    QApplication::processEvents();
    window.Activate();
    for (QToolButton* button : window.Buttons()) EXPECT_TRUE(button->isEnabled());
    ui::WhenModal([&](QWidget& opened) {
      auto& register_ = dynamic_cast<shell::TFrmalumnos&>(opened);
      db::TDataSet& talu = *register_.Galu->DataSource()->DataSet();
      EXPECT_EQ(talu.RecordCount(), 29);
      std::vector<std::string> listed;
      for (talu.First(); !talu.Eof(); talu.Next()) listed.push_back(talu.FieldByName("numero").AsString());
      std::vector<std::string> numbers;
      for (const auto& [numero, text] : expected) numbers.push_back(numero);
      EXPECT_EQ(sorted(listed), numbers);
      register_.BtnSalir->click();
    });
    window.TBverdatos->click();
    QApplication::processEvents();
  }
  EXPECT_TRUE(messages_.Requests().empty()) << ::testing::PrintToString(messages_.Requests());
  EXPECT_EQ(sorted(StoredPupils()), rows);
}

const shell::SchoolRecord kSchool{"03001234", "CEIP LAS ERAS", "VILLANUEVA", "ALBERQUE", "C/ MAYOR, 1", "912345678",
                                  "a@b.es"};

// Changes a pupil's `cie` through a database connection of its own, as another program would.
void ChangeElsewhere(const std::string& file, const std::string& numero, const std::string& cie) {
  TKMRDatabase database;
  database.SetName("Elsewhere");
  database.SetDatabaseName("elsewhere");
  database.SetDatabaseFileName(file);
  database.SetPassword(ProgramConfig().DatabasePassword);
  TKMRTable pupils;
  pupils.SetDatabaseName("elsewhere");
  pupils.SetTableName("alumnos");
  pupils.Open();
  ASSERT_TRUE(pupils.Locate("numero", rtl::OleVariant::FromString(numero), 0));
  pupils.Edit();
  pupils.FieldByName("cie").SetAsString(cie);
  pupils.Post();
}

// BORRAR on the row whose order number was just picked (still pending, the row being edited)
// deletes the pupil at once; a row another connection changed since the register read it is
// still refused with the engine's own message, and stays.
TEST_F(RegisterScenarioTest, BorrarAfterAnOrderChangeDeletesAndAnotherProgramsChangeIsRefused) {
  ASSERT_TRUE(CreateSchoolDatabase(file_));
  ProgramServices services;
  services.SetDataModule(std::make_unique<TDMdatos>());
  services.Data().SchoolRecords().Save(kSchool);
  services.Data().CloseSchoolTable();
  for (int i = 0; i < 4; ++i) {
    const std::string numero = std::to_string(200001 + i);
    ASSERT_EQ(services.Data().Import().Insert({numero, "APE" + numero, "", "NOMBRE", "M", "6", "A",
                                               "CIE0000000" + numero, 1}).kind,
              shell::InsertOutcome::Inserted);
  }
  TFrmPrincipal window(services);
  FrmPrincipal = &window;
  window.show();
  QApplication::processEvents();
  window.Activate();

  const std::string changedElsewhere = "Kenmora Engine Error # -5 Error deleting record - record was modified by "
                                       "other process.";
  struct Case {
    const char* what;
    bool elsewhere;    // the row changed by another connection, nothing picked
    bool deleted;
  } const cases[] = {{"order number picked", false, true}, {"changed by another connection", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.Clear();
    std::string numero;
    ui::WhenModal([&](QWidget& opened) {
      auto& register_ = dynamic_cast<shell::TFrmalumnos&>(opened);
      db::TDataSet& talu = *register_.Galu->DataSource()->DataSet();
      if (c.elsewhere) {
        ui::test::ClickAt(register_.Galu->viewport(),
                          register_.Galu->CellRect(1, shell::TFrmalumnos::kApe1).center());
        numero = talu.FieldByName("numero").AsString();
        ChangeElsewhere(file_, numero, "CIE0000000999999");
      } else {
        PickOrder(register_, 1, 5);
        numero = talu.FieldByName("numero").AsString();
        EXPECT_EQ(talu.State(), db::TDataSetState::dsEdit);
        shell::test::SaveFormShot(register_, "register-order-picked");
      }
      messages_.Answer(ui::MessageResult::Ok);
      register_.BtnBorrar->click();
      EXPECT_EQ(talu.State(), db::TDataSetState::dsBrowse);
      register_.BtnSalir->click();
    });
    window.TBverdatos->click();
    QApplication::processEvents();
    ASSERT_FALSE(numero.empty());
    const std::vector<ui::MessageRequest>& shown = messages_.Requests();
    ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[0].caption, "Borrar profesor/a");
    if (c.deleted) {
      EXPECT_EQ(shown[1].text, "Datos borrados");
    } else {
      EXPECT_EQ(shown[1].kind, ui::MessageKind::DefaultError);
      EXPECT_EQ(shown[1].text, changedElsewhere);
    }
    const std::vector<std::string> stored = test::StoredRows(file_, "alumnos", {"numero", "cie"});
    const bool there = std::any_of(stored.begin(), stored.end(),
                                   [&](const std::string& row) { return row.rfind(numero + " ", 0) == 0; });
    EXPECT_EQ(there, !c.deleted) << ::testing::PrintToString(stored);
  }
}

// A database file without write permission (as a user's chmod 444 leaves it; the engine reads the
// mode bits, so this holds for root too): the register opens and lists the pupils, and the
// compaction after it says that the file is read-only, not that another program holds it; the
// file stays as it was.
TEST_F(RegisterScenarioTest, ReadOnlyFileCompactionSaysTheFileIsReadOnly) {
  ASSERT_TRUE(CreateSchoolDatabase(file_));
  {
    TDMdatos module;
    module.SchoolRecords().Save(kSchool);
    module.CloseSchoolTable();
    ASSERT_EQ(module.Import().Insert({"200001", "APE", "", "NOMBRE", "M", "6", "A", "CIE0000000200001", 1}).kind,
              shell::InsertOutcome::Inserted);
  }
  ASSERT_TRUE(os::MakeReadOnly(file_));
  const auto sizeBefore = std::filesystem::file_size(file_);
  {
    ProgramServices services;
    services.SetDataModule(std::make_unique<TDMdatos>());
    TFrmPrincipal window(services);
    FrmPrincipal = &window;
    window.show();
    QApplication::processEvents();
    window.Activate();
    messages_.Clear();
    ui::WhenModal([&](QWidget& opened) {
      auto& register_ = dynamic_cast<shell::TFrmalumnos&>(opened);
      EXPECT_EQ(register_.Galu->RowCount(), 1);
      register_.BtnSalir->click();
    });
    window.TBverdatos->click();
    QApplication::processEvents();
  }
  const std::vector<ui::MessageRequest>& shown = messages_.Requests();
  ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
  EXPECT_EQ(shown[0].kind, ui::MessageKind::DefaultError);
  EXPECT_EQ(shown[0].text, "Database file '" + file_ +
                               "' is read-only and cannot be replaced by its compacted copy - Native error: 20994.");
  EXPECT_FALSE(std::filesystem::exists(file_ + ".tmp"));
  EXPECT_EQ(std::filesystem::file_size(file_), sizeBefore);
  EXPECT_TRUE(os::MakeWritable(file_));
  EXPECT_EQ(test::StoredRows(file_, "alumnos", {"numero"}), (std::vector<std::string>{"200001"}));
}

}  // namespace
}  // namespace program
