// The program on a fresh drive, in process and offscreen, over the real data module: the set-up
// creates the school's database; the first activation of the main window opens the school-record
// form before the toolbar is usable; the record typed there is in the file (read back through a
// fresh database component) and enables all ten buttons; the school report opens over the file,
// prints through the report sink (kept as a PDF in the test's folder) and saves a course's
// observation into that course's row; a pupil entered from the register is in the file after the
// compaction that follows the register; the
// sixth-year class list lists that pupil, keeps an observation for him and opens his answer
// sheet, whose save writes both rows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <filesystem>

#include "app/evaluation/Cali00.h"
#include "app/evaluation/Calificar6.h"
#include "app/evaluation/Informecentro.h"
#include "app/program/Datos.h"
#include "app/program/Principal.h"
#include "app/program/ProgramServices.h"
#include "app/program/SchoolDatabase.h"
#include "app/shell/Alta.h"
#include "app/shell/Alumnos.h"
#include "app/shell/Centro.h"
#include "app/shell/ProgramConfig.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "platform/os/Paths.h"
#include "platform/report/Output.h"
#include "platform/data/DataSource.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/data/DBGrid.h"
#include "platform/ui/data/DBMemo.h"
#include "tests/platform/ui/support/KeyInput.h"
#include "tests/platform/ui/support/Typing.h"
#include "platform/ui/DropDownList.h"
#include "platform/ui/EditBox.h"
#include "platform/ui/ModalProbe.h"
#include "platform/ui/ScriptedMessages.h"
#include "tests/app/program/support/ProgramDriveTest.h"
#include "tests/app/program/support/StoredRows.h"
#include "tests/app/shell/support/FormShots.h"
#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/ui/support/MessagePrint.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace program {
namespace {

const shell::SchoolRecord kRecord{"03001234", "CEIP LAS ERAS", "VILLANUEVA", "ALBERQUE", "C/ MAYOR, 1", "912345678",
                                  "secretaria@laseras.es"};

class FreshDriveTest : public test::ProgramDriveTest {
 protected:
  // The row of `centro` through a database component of its own.
  std::optional<shell::SchoolRecord> StoredRecord() {
    TKMRDatabase database;
    Check(database);
    TKMRTable centro;
    centro.SetDatabaseName("check");
    centro.SetTableName("centro");
    centro.Open();
    if (centro.IsEmpty()) return std::nullopt;
    auto text = [&](const char* field) { return centro.FieldByName(field).AsString(); };
    return shell::SchoolRecord{text("codigo"), text("deno"),     text("loca"),  text("provi"),
                               text("domi"),   text("telefono"), text("correo")};
  }

  void Check(TKMRDatabase& database) {
    database.SetName("Check");
    database.SetDatabaseName("check");
    database.SetDatabaseFileName(file_);
    database.SetPassword(ProgramConfig().DatabasePassword);
  }
  // The observation of the school report for a course, through a database component of its own.
  std::string StoredObservation(const std::string& id) {
    TKMRDatabase database;
    Check(database);
    TKMRTable table;
    table.SetDatabaseName("check");
    table.SetTableName("Observacentro");
    table.Open();
    std::string text;
    for (table.First(); !table.Eof(); table.Next())
      if (table.FieldByName("id").AsString() == id) text += table.FieldByName("observacen").AsString() + "|";
    return text;
  }

  std::vector<std::string> StoredPupils() {
    return test::StoredRows(file_, "alumnos", {"numero", "ape1", "ape2", "nomb", "curso", "grupo", "sexo", "medidas"});
  }

};

TEST_F(FreshDriveTest, FirstRunSchoolRecordThenTheWholeToolbar) {
  ASSERT_TRUE(CreateSchoolDatabase(file_));
  ProgramServices services;
  services.SetDataModule(std::make_unique<TDMdatos>());
  TFrmPrincipal window(services);
  FrmPrincipal = &window;

  bool typed = false;
  ui::WhenModal([&](QWidget& opened) {
    auto& centro = dynamic_cast<shell::TFrmcentro&>(opened);
    for (QToolButton* button : window.Buttons()) EXPECT_FALSE(button->isEnabled());
    centro.codigo->SetText(kRecord.codigo);
    centro.deno->SetText(kRecord.deno);
    centro.loca->SetText(kRecord.loca);
    centro.cbprov->SetValue(kRecord.provi);
    centro.Direc->SetText(kRecord.domi);
    centro.Telefono->SetText(kRecord.telefono);
    centro.correo->SetText(kRecord.correo);
    shell::test::SaveFormShot(window, "fresh-drive-school-record", &centro);
    centro.Btnacceder->click();
    typed = true;
    centro.BtnSalir->click();
  });
  window.show();
  QApplication::processEvents();
  window.Activate();
  ASSERT_TRUE(typed) << "the school-record form did not open first";
  for (QToolButton* button : window.Buttons()) EXPECT_TRUE(button->isEnabled());
  shell::test::SaveFormShot(window, "fresh-drive-main-window");
  ASSERT_FALSE(messages_.Requests().empty());
  EXPECT_EQ(messages_.Requests()[0].text, "Datos grabados");
  EXPECT_EQ(StoredRecord(), kRecord);

  // The school report over the file: printed to PDF, an observation saved for the third year.
  std::vector<std::filesystem::path> pdfs;
  const report::ReportSink previous = report::SetReportSink([&](const report::Document& document) {
    pdfs.push_back(dir_.File("school-report.pdf"));
    report::ExportPdf(document, pdfs.back());
  });
  ui::WhenModal([&](QWidget& opened) {
    auto& form = dynamic_cast<evaluation::TFrmInformeCentro&>(opened);
    form.BtnInfocentro->click();
    form.RGcursos->Item(0)->click();
    form.activateWindow();
    QApplication::processEvents();
    form.RzDBMemo1->setFocus();
    ui::test::Type(QStringLiteral("Buen curso"));
    form.RzButton2->click();
    shell::test::SaveFormShot(form, "fresh-drive-school-report");
    form.BtnSalir->click();
  });
  window.TB9->click();
  QApplication::processEvents();
  report::SetReportSink(previous);
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_GT(std::filesystem::file_size(pdfs[0]), 1000u);
  EXPECT_EQ(StoredObservation("3"), "Buen curso|");
  EXPECT_EQ(StoredObservation("6"), "|");

  // A pupil entered from the register: the next free number, the row in the file.
  ui::WhenModal([&](QWidget& opened) {
    auto& register_ = dynamic_cast<shell::TFrmalumnos&>(opened);
    ui::WhenModal([&](QWidget& entry) {
      auto& alta = dynamic_cast<shell::TFrmAlta&>(entry);
      alta.ape1->SetText("GARC\xCD" "A");
      alta.nomb->SetText("ANA");
      alta.grupo->SetText("A");
      alta.RGcurso->SetItemIndex(1);
      alta.RGsexo->SetItemIndex(1);
      alta.cie->SetText("CIE0000000000001");
      alta.Btnacceder->click();
      alta.BtnSalir->click();
    });
    register_.BtnAlta->click();
    // The sixth year chosen: its groups listed, the pupil shown.
    ui::test::ClickAt(register_.RGsel->Item(2), QPoint(8, register_.RGsel->Item(2)->height() / 2));
    QApplication::processEvents();
    EXPECT_EQ(register_.Cbgrupos->count(), 1);
    EXPECT_EQ(register_.Galu->DataSource()->DataSet()->RecordCount(), 1);
    shell::test::SaveFormShot(register_, "fresh-drive-register");
    register_.BtnSalir->click();
  });
  messages_.Clear();
  window.TBverdatos->click();
  QApplication::processEvents();
  EXPECT_EQ(StoredPupils(), (std::vector<std::string>{"200000 GARC\xCD" "A ~ ANA 6 A M X"}))
      << ::testing::PrintToString(messages_.Requests());
  // Closing the register compacted the file, which keeps the rows.
  for (const ui::MessageRequest& request : messages_.Requests())
    EXPECT_NE(request.kind, ui::MessageKind::DefaultError) << request.text;
  EXPECT_FALSE(std::filesystem::exists(file_ + ".tmp"));

  // The sixth-year class list on the file: the pupil listed, an observation saved, the sheet
  // saved as it stands (every competence incomplete: the question answered OK).
  messages_.Clear();
  ui::WhenModal([&](QWidget& opened) {
    auto& list = dynamic_cast<evaluation::TFrmCali00&>(opened);
    EXPECT_EQ(list.Galu->DataSource()->DataSet()->RecordCount(), 1);
    EXPECT_EQ(list.Cbgruposx->count(), 1);
    list.activateWindow();
    QApplication::processEvents();
    list.MEMO6->setFocus();
    ui::test::Type(QStringLiteral("Trabaja bien"));
    list.RzButton1->click();
    ui::WhenModal([&](QWidget& sheet) {
      auto& calificar = dynamic_cast<evaluation::TFrmcalificar6&>(sheet);
      calificar.BtnGrabar6->click();
      calificar.BtnSalir->click();
    });
    list.BtnCalificar->click();
    shell::test::SaveFormShot(list, "fresh-drive-class-list");
    list.BtnSalir->click();
  });
  window.TBCAL6->click();
  QApplication::processEvents();
  EXPECT_EQ(test::StoredRows(file_, "Observa6", {"numero", "observa"}),
            (std::vector<std::string>{"200000 Trabaja bien"}));
  EXPECT_EQ(test::StoredRows(file_, "Respuestas", {"numero", "cie", "ct11"}),
            (std::vector<std::string>{"200000 CIE0000000000001 ~"}));
  EXPECT_EQ(test::StoredRows(file_, "Puntuacion", {"numero", "cie", "le28"}),
            (std::vector<std::string>{"200000 CIE0000000000001 ~"}));
  ASSERT_EQ(messages_.Requests().size(), 1u) << ::testing::PrintToString(messages_.Requests());
  EXPECT_EQ(messages_.Requests()[0].caption, "Grabar datos");
  EXPECT_TRUE(window.TBsalir->isEnabled());
}

}  // namespace
}  // namespace program
