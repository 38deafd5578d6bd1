#include "tests/app/evaluation/support/SheetRun.h"

#include <QDir>
#include <QPixmap>

namespace evaluation::test {

std::string FocusName() {
  QWidget* focus = QApplication::focusWidget();
  return focus ? focus->objectName().toStdString() : std::string();
}

bool SaveScreenshot(QWidget& widget, const std::string& name) {
  const QString folder = QString::fromUtf8(QUORVEL_BINARY_DIR "/artifacts/app");
  if (!QDir().mkpath(folder)) return false;
  return widget.grab().save(folder + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png"));
}

}  // namespace evaluation::test
