// The real program (its start-up and the school's data module on QUORVEL_DRIVE_C), offscreen and
// driven by a script: each argument is one command, run in order once the main window is up and
// activated, as a user working the windows:
//   click NAME        clicks the button of that object name in the top window (the modal form
//                     open, else the main window)
//   type NAME TEXT    types TEXT key by key into that box of the top window (the window activated
//                     and the box focused first)
//   choose NAME N     chooses item N of that radio group of the top window
//   answer cancel     the next message window is answered Cancel (every other one OK)
//   shot NAME         keeps a picture of the top window as <build>/artifacts/app/NAME.png
//   quit              closes the main window (the program ends)
// Prints "SHOWN" once the main window is up, "STEP <command>" as each command starts, "MESSAGE
// <kind> <text>" for every message window and "ERROR <what>" for a command it cannot run; the end
// of standard input closes the main window.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/program/Datos.h"
#include "app/program/Principal.h"
#include "app/program/RunProgram.h"
#include "engine/sql/components/KMRMain.h"
#include "platform/ui/RadioGroup.h"
#include "tests/app/program/support/PeerTalk.h"
#include "tests/app/shell/support/FormShots.h"
#include "tests/platform/ui/support/KeyInput.h"

namespace {

using program::test::PrintLine;

// The window a user works in: the modal form open, else the main window.
QWidget* TopWindow() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return program::FrmPrincipal;
}

template <class T>
T* Find(const std::string& name) {
  QWidget* top = TopWindow();
  return top ? top->findChild<T*>(QString::fromStdString(name)) : nullptr;
}

// Activates the widget's window and gives the widget the focus; false when it cannot have it.
bool Focus(QWidget& widget) {
  QWidget* window = widget.window();
  window->activateWindow();
  for (int tries = 0; tries < 200 && QApplication::activeWindow() != window; ++tries) {
    QApplication::processEvents();
    usleep(10000);
  }
  widget.setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  return QApplication::focusWidget() == &widget;
}

class Driver {
 public:
  static constexpr int kPauseMs = 20;

  Driver(std::vector<std::string> commands, program::test::PrintedMessages& messages)
      : commands_(std::move(commands)), messages_(messages) {}

  // Runs the commands from `i` on, each once the one before has returned or opened a modal form
  // (the loop that runs then is the one a user would work in).
  void RunFrom(size_t i) {
    if (i < commands_.size()) QTimer::singleShot(kPauseMs, [this, i] { TryRun(i); });
  }

 private:
  void TryRun(size_t i) {
    // The command before is still at work (typing, or going on after a modal form it opened has
    // closed): the modal form it started in is still the top one.
    if (!running_.empty() && QApplication::activeModalWidget() == running_.back()) return RunFrom(i);
    running_.push_back(QApplication::activeModalWidget());
    RunFrom(i + 1);
    Run(commands_[i]);
    running_.pop_back();
  }

  void Run(const std::string& command) {
    PrintLine("STEP " + command);
    const std::string::size_type blank = command.find(' ');
    const std::string verb = command.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : command.substr(blank + 1);
    const std::string::size_type second = rest.find(' ');
    const std::string name = rest.substr(0, second);
    const std::string argument = second == std::string::npos ? "" : rest.substr(second + 1);
    if (verb == "click") {
      if (auto* button = Find<QAbstractButton>(name)) return button->click();
    } else if (verb == "type") {
      if (auto* box = Find<QWidget>(name)) {
        if (!Focus(*box)) return PrintLine("ERROR no focus on " + name);
        for (char c : argument) ui::test::TypeCharacter(c);
        auto* line = qobject_cast<QLineEdit*>(box);
        if (line && !line->text().endsWith(QString::fromLatin1(argument.data(), qsizetype(argument.size()))))
          PrintLine("ERROR " + name + " holds " + line->text().toStdString());
        return;
      }
    } else if (verb == "choose") {
      if (auto* group = Find<ui::RadioGroup>(name)) return group->Item(std::stoi(argument))->click();
    } else if (verb == "answer" && name == "cancel") {
      return messages_.AnswerNextCancel();
    } else if (verb == "shot") {
      if (QWidget* top = TopWindow()) return void(shell::test::SaveFormShot(*top, name));
    } else if (verb == "quit") {
      if (program::FrmPrincipal) return program::FrmPrincipal->Close();
    }
    PrintLine("ERROR cannot " + command);
  }

  std::vector<std::string> commands_;
  program::test::PrintedMessages& messages_;
  // For each command running, innermost last: the modal form on top when it started.
  std::vector<QWidget*> running_;
};

// Set up once the application object exists: the script starts when the main window is up and
// its activation has enabled SALIR or opened a form; the end of standard input closes the main
// window.
void Watch(Driver& driver) {
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [timer, &driver] {
    // Its activation has enabled SALIR, or opened the school record (a first run).
    if (!program::FrmPrincipal || !program::FrmPrincipal->isVisible() ||
        !(program::FrmPrincipal->TBsalir->isEnabled() || QApplication::activeModalWidget()))
      return;
    timer->stop();
    PrintLine("SHOWN");
    driver.RunFrom(0);
  });
  timer->start(20);
  program::test::CloseMainWindowAtEndOfInput();
}

}  // namespace

int main(int argc, char** argv) {
  TKMRMainScope engine;
  program::test::PrintedMessages printed;
  ui::ScopedPresenter presenter(printed);
  Driver driver(std::vector<std::string>(argv + 1, argv + argc), printed);
  int programArgc = 1;
  return program::RunProgram(programArgc, argv, [&]() -> std::unique_ptr<program::DataModule> {
    Watch(driver);
    return std::make_unique<program::TDMdatos>();
  });
}
