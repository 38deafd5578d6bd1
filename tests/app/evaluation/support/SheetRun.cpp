/*
 * Helpers for driving answer sheets in tests: finding an item by its control, reading the focus,
 * filling a sheet through its controls and saving a picture of a widget.
 */
#include "tests/app/evaluation/support/SheetRun.h"

#include <QDir>
#include <QPixmap>
#include <stdexcept>

#include "platform/ui/AnswerCell.h"
#include "platform/ui/ScoreSelector.h"

namespace evaluation::test {

const KeyItem& ItemOf(const AnswerKey& key, std::string_view control) {
  const KeyItem* item = key.FindControl(control);
  if (!item) throw std::invalid_argument("no item " + std::string(control));
  return *item;
}

std::string FocusName() {
  QWidget* focus = QApplication::focusWidget();
  return focus ? focus->objectName().toStdString() : std::string();
}

void FillSixthYearSheet(const SheetItems& items) {
  for (const KeyItem& item : SixthYearKey().items) {
    // The control found decides the branch: without a cell the item is taken to have a list, whose
    // pointer is used unchecked.
    if (ui::AnswerCell* box = items.Cell(item)) {
      box->SetText(item.kind == ItemKind::Keyed ? std::string(1, item.key) : "1");
    } else {
      items.List(item)->SetValue("0,5");
    }
  }
}

bool SaveScreenshot(QWidget& widget, const std::string& name) {
  const QString folder = QString::fromUtf8(QUORVEL_BINARY_DIR "/artifacts/app");
  // mkpath also succeeds when the folder already exists, so repeated runs reach the save.
  if (!QDir().mkpath(folder)) return false;
  return widget.grab().save(folder + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png"));
}

}  // namespace evaluation::test
