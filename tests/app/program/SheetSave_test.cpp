// The sixth-year sheet's save on the school's database file, through the data module, with one
// competence incomplete: the question answered Cancel leaves the file byte for byte as it was;
// answered OK, both rows hold Null in every item of that competence and the entries of the others,
// whether the pupil's rows were inserted by this save or found from an earlier complete one.
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/Calificar6.h"
#include "app/program/Datos.h"
#include "app/program/SchoolDatabase.h"
#include "app/shell/PupilImportStore.h"
#include "platform/ui/AnswerCell.h"
#include "tests/app/evaluation/support/SheetRun.h"
#include "tests/app/program/support/ProgramDriveTest.h"
#include "tests/app/program/support/StoredRows.h"
#include "tests/platform/rtl/support/ScratchDir.h"

namespace program {
namespace {

using evaluation::ItemKind;
using evaluation::KeyItem;
using evaluation::SixthYearKey;

class SheetSaveTest : public test::ProgramDriveTest {
 protected:
  // The pupil's answer or point row: numero, cie, then every item ("~" for Null).
  std::vector<std::string> StoredRow(const char* table) {
    std::vector<std::string> fields{"numero", "cie"};
    for (const KeyItem& item : SixthYearKey().items) fields.emplace_back(item.field);
    return test::StoredRows(file_, table, fields);
  }
  // What the filled sheet stores with science and technology incomplete.
  static std::vector<std::string> Expected(bool points) {
    std::string row = std::string(evaluation::test::kNumero) + " " + evaluation::test::kCie;
    for (const KeyItem& item : SixthYearKey().items) {
      const bool science = item.field.substr(0, 2) == "ct";
      row += " ";
      if (science) row += "~";
      else if (item.kind == ItemKind::Keyed) row += points ? "1" : std::string(1, item.key);
      else if (item.kind == ItemKind::Open) row += "1";
      else row += "0,5";
    }
    return {row};
  }
};

TEST_F(SheetSaveTest, CancelLeavesTheFileOkStoresNullsFoundOrInserted) {
  ASSERT_TRUE(CreateSchoolDatabase(file_));
  TDMdatos module;
  ASSERT_EQ(module.Import()
                .Insert({evaluation::test::kNumero, "APE", "", "NOMBRE", "M", "6", "A", evaluation::test::kCie, 7})
                .kind,
            shell::InsertOutcome::Inserted);
  for (const bool found : {false, true}) {
    SCOPED_TRACE(found ? "rows found" : "rows inserted");
    evaluation::test::RunSheet(evaluation::Frmcalificar6, module.SixthYearSheets(),
                               std::function<void(evaluation::TFrmcalificar6&)>([&](evaluation::TFrmcalificar6& sheet) {
      const evaluation::SheetItems& items = sheet.Items();
      evaluation::test::FillSixthYearSheet(items);
      if (found) {
        sheet.BtnGrabar6->click();
        ASSERT_TRUE(messages_.Requests().empty()) << "a complete sheet asked";
      }
      items.Cell(evaluation::test::ItemOf(SixthYearKey(), "ct5"))->SetText("");
      const std::string before = testsupport::ReadWholeFile(file_);
      const std::vector<std::string> answersBefore = StoredRow("Respuestas");
      messages_.Answer(ui::MessageResult::Cancel);
      sheet.BtnGrabar6->click();
      ASSERT_EQ(messages_.Requests().size(), 1u);
      EXPECT_EQ(messages_.Requests()[0].caption, "Grabar datos");
      EXPECT_EQ(testsupport::ReadWholeFile(file_), before) << "Cancel changed the file";
      EXPECT_EQ(StoredRow("Respuestas"), answersBefore);
      messages_.Answer(ui::MessageResult::Ok);
      sheet.BtnGrabar6->click();
      EXPECT_EQ(messages_.Requests().size(), 2u);
      EXPECT_EQ(StoredRow("Respuestas"), Expected(false));
      EXPECT_EQ(StoredRow("Puntuacion"), Expected(true));
      messages_.Clear();
    }));
  }
}

}  // namespace
}  // namespace program
