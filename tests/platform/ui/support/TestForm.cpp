/*
 * A form that reports what happens to it in a log the caller owns. The log must outlive the form,
 * since even the destructor writes to it; that is how a test sees that a form is gone. Each hook
 * makes its log entry before it runs its script, so entries added by the script come after it.
 */
#include "tests/platform/ui/support/TestForm.h"

#include <QVBoxLayout>

#include "platform/ui/Guard.h"

namespace ui::test {

TestForm::TestForm(FormLog& log) : log_(log) {
  auto* layout = new QVBoxLayout(this);
  action = new QPushButton(QStringLiteral("ACCI\u00D3N"), this);
  salir = new QPushButton(QStringLiteral("SALIR"), this);
  layout->addWidget(action);
  layout->addWidget(salir);
  OnClick(salir, [this] { Close(); });
  OnClick(action, [this] {
    log_.events.push_back("click");
    if (onClick) onClick();
  });
}

TestForm::~TestForm() { ++log_.destroyed; }

void TestForm::FormShow() {
  log_.events.push_back(isVisible() ? "show (visible)" : "show");
  if (onShow) onShow();
}

void TestForm::FormActivate() {
  ++activations;
  log_.events.push_back(isVisible() ? "activate" : "activate (hidden)");
  if (onActivate) onActivate();
}

}  // namespace ui::test
