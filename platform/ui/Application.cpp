#include "platform/ui/Application.h"

#include <QDialog>
#include <QTimer>

#include "platform/ui/Fonts.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "platform/ui/IconTheme.h"
#include "platform/ui/QtText.h"
#include "platform/ui/SpanishWidgets.h"

namespace ui {
namespace {

Application* current = nullptr;

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  current = this;
  // The program ends when its main form closes, not when the last window happens to hide.
  setQuitOnLastWindowClosed(false);
  RegisterFonts();
  UseSpanishWidgets(*this);
  UseIconTheme();
}

Application::~Application() {
  if (current == this) current = nullptr;
}

Application* Application::Instance() { return current; }

int Application::Run(Form& mainForm) {
  QMetaObject::Connection quit =
      QObject::connect(&mainForm, &QDialog::finished, this, [](int result) { QCoreApplication::exit(result); });
  QTimer::singleShot(0, &mainForm, [&mainForm] { mainForm.ShowAsMain(); });
  int code = exec();
  QObject::disconnect(quit);
  return code;
}

bool Application::notify(QObject* receiver, QEvent* event) {
  bool result = false;
  RunGuarded([&] { result = QApplication::notify(receiver, event); });
  return result;
}

// Fontconfig keeps its parsed configuration until the process ends (it is never finalised under
// Qt), which LeakSanitizer would report at exit in every sanitized program that shows text.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

std::string ApplicationTitle() {
  if (current && !current->Title().empty()) return current->Title();
  return FromQString(QCoreApplication::applicationName());
}

void ProcessMessages() { QCoreApplication::processEvents(); }

}  // namespace ui
