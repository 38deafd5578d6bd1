// Every kind of printout of the program in the print preview window, as a user gets it without
// a report sink, offscreen over the real data module: label sheets and group lists from the
// register, pupil reports and a group's record sheet from the sixth year's class list, the school
// report from its own form. Each preview is the modal preview window captioned with the report's
// title and showing every page of the document the report prepares (as the report sink receives
// it for the same button); a picture of each is kept under <build>/artifacts/app/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/Cali00.h"
#include "app/evaluation/Informecentro.h"
#include "app/evaluation/SheetStore.h"
#include "app/program/Datos.h"
#include "app/program/SchoolDatabase.h"
#include "app/shell/Alumnos.h"
#include "app/shell/PupilImportStore.h"
#include "app/shell/SchoolRecordStore.h"
#include "platform/data/DataSource.h"
#include "platform/report/Output.h"
#include "platform/ui/DropDownList.h"
#include "platform/ui/ModalProbe.h"
#include "platform/ui/QtText.h"
#include "platform/ui/data/DBGrid.h"
#include "tests/app/program/support/ProgramDriveTest.h"
#include "tests/app/shell/support/FormShots.h"
#include "tests/app/shell/support/RunForm.h"
#include "tests/platform/ui/support/MessagePrint.h"

namespace program {
namespace {

// A printout: the form it is printed from, opened as its button opens it, `beforeClick` run inside it
// just before the printout's button is pressed.
using Printout = std::function<void(TDMdatos& module, const std::function<void()>& beforeClick)>;

void FromRegister(TDMdatos& module, const std::function<void()>& beforeClick, QPushButton* shell::TFrmalumnos::*button) {
  shell::test::RunForm<shell::TFrmalumnos>(
      shell::Frmalumnos,
      [&](shell::TFrmalumnos& form) {
        beforeClick();
        (form.*button)->click();
      },
      module.Register());
}

void FromReports6(TDMdatos& module, const std::function<void()>& beforeClick,
                  const std::function<void(evaluation::TFrmCali00&)>& click) {
  shell::test::RunPreparedForm<evaluation::TFrmCali00>(
      evaluation::FrmCali00,
      [](evaluation::TFrmCali00& form) { form.SetMode(evaluation::ClassListMode::Reports6); },
      [&](evaluation::TFrmCali00& form) {
        form.DTPFechaB->setDate(QDate(2016, 5, 5));
        beforeClick();
        click(form);
      },
      module.ClassLists());
}

struct PreviewCase {
  const char* name;
  Printout print;
};

const PreviewCase kCases[] = {
    {"labels",
     [](TDMdatos& m, const std::function<void()>& before) { FromRegister(m, before, &shell::TFrmalumnos::RzButton1); }},
    {"group-lists",
     [](TDMdatos& m, const std::function<void()>& before) { FromRegister(m, before, &shell::TFrmalumnos::RzButton3); }},
    {"pupil-reports",
     [](TDMdatos& m, const std::function<void()>& before) {
       FromReports6(m, before, [](evaluation::TFrmCali00& form) {
         db::TDataSet& list = *form.Galu->DataSource()->DataSet();
         for (list.First(); !list.Eof(); list.Next()) form.Galu->SetCurrentRowSelected(true);
         form.BtnInforme->click();
       });
     }},
    {"record-sheet",
     [](TDMdatos& m, const std::function<void()>& before) {
       FromReports6(m, before, [](evaluation::TFrmCali00& form) {
         form.Cbgruposx->SetValue("A");
         form.BtnActa->click();
       });
     }},
    {"school-report",
     [](TDMdatos& m, const std::function<void()>& before) {
       shell::test::RunForm<evaluation::TFrmInformeCentro>(
           evaluation::FrmInformeCentro,
           [&](evaluation::TFrmInformeCentro& form) {
             before();
             form.BtnInfocentro->click();
           },
           m.SchoolReport());
     }},
};

class ReportPreviewTest : public test::ProgramDriveTest {
 protected:
  void SetUp() override {
    ProgramDriveTest::SetUp();
    ASSERT_TRUE(CreateSchoolDatabase(file_));
    module_ = std::make_unique<TDMdatos>();
    module_->SchoolRecords().Save({"03001234", "CEIP LAS ERAS", "VILLANUEVA", "ALBERQUE", "C/ MAYOR, 1", "912345678",
                                   "secretaria@laseras.es"});
    module_->CloseSchoolTable();
    // Three sixth-year pupils in two groups with point rows, one third-year pupil.
    const shell::ImportedPupil pupils[] = {{"200001", "ALONSO", "RUIZ", "ANA", "M", "6", "A", "CIE200001", 1},
                                           {"200002", "BRAVO", "SANZ", "LUIS", "H", "6", "A", "CIE200002", 2},
                                           {"200003", "CASAS", "PAZ", "EVA", "M", "6", "B", "CIE200003", 1},
                                           {"200004", "DIAZ", "GIL", "PIO", "H", "3", "A", "CIE200004", 1}};
    for (const shell::ImportedPupil& p : pupils) {
      ASSERT_EQ(module_->Import().Insert(p).kind, shell::InsertOutcome::Inserted) << p.numero;
      if (p.curso != "6") continue;
      evaluation::SheetRows rows{p.numero, p.cie, {}, {}};
      for (const evaluation::KeyItem& item : evaluation::SixthYearKey().items) {
        rows.answers.push_back({item.field, "1"});
        rows.points.push_back({item.field, "1"});
      }
      module_->SixthYearSheets().SaveRows(rows);
    }
  }
  void TearDown() override {
    module_.reset();
    ProgramDriveTest::TearDown();
  }

  std::unique_ptr<TDMdatos> module_;
};

TEST_F(ReportPreviewTest, EachKindOfPrintoutShowsItsPagesInThePreview) {
  for (const PreviewCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The document the button prepares, as the report sink receives it.
    std::vector<report::Document> documents;
    const report::ReportSink previous =
        report::SetReportSink([&](const report::Document& document) { documents.push_back(document); });
    c.print(*module_, [] {});
    report::SetReportSink(nullptr);
    ASSERT_EQ(documents.size(), 1u);
    ASSERT_FALSE(documents[0].pages.empty());

    // The same button without a sink: the preview window.
    bool shown = false;
    c.print(*module_, [&] {
      ui::WhenModal([&](QWidget& window) {
        shown = true;
        auto* preview = qobject_cast<QPrintPreviewDialog*>(&window);
        ASSERT_NE(preview, nullptr) << "not the preview window";
        auto* pages = window.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(pages, nullptr);
        pages->updatePreview();
        QApplication::processEvents();
        EXPECT_EQ(ui::FromQString(window.windowTitle()),
                  documents[0].title.empty() ? std::string("Vista previa") : documents[0].title);
        EXPECT_EQ(pages->pageCount(), int(documents[0].pages.size()));
        window.resize(900, 1000);  // a page readable in the picture
        QApplication::processEvents();
        EXPECT_GT(std::filesystem::file_size(shell::test::SaveFormShot(window, std::string("report-preview-") + c.name)),
                  1000u);
        preview->reject();
      });
    });
    report::SetReportSink(previous);
    EXPECT_TRUE(shown) << "no preview window";
    EXPECT_EQ(ui::PendingModalActions(), 0);
  }
  EXPECT_TRUE(messages_.Requests().empty()) << ::testing::PrintToString(messages_.Requests());
}

}  // namespace
}  // namespace program
