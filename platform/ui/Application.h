// The application object: Qt's widget application with the program's title and fonts, Qt's own
// dialogs in Spanish (SpanishWidgets.h), the buttons' icon theme (IconTheme.h), and the
// outermost boundary of the event loop: an error that escapes an event handler is shown as the
// default error message instead of crossing Qt's loop (handlers should still be guarded
// themselves, Guard.h, so that no error unwinds through Qt's own code).
#pragma once

#include <QApplication>
#include <string>

namespace ui {

class Form;

class Application : public QApplication {
 public:
  // argc must outlive the object (Qt keeps a reference to it).
  Application(int& argc, char** argv);
  ~Application() override;

  // The running application object, or null when there is none of this class.
  static Application* Instance();

  void SetTitle(std::string title) { title_ = std::move(title); }
  // Windows-1252; empty until set.
  const std::string& Title() const { return title_; }

  // Runs the event loop with mainForm as the main form: once the loop runs, the form's FormShow
  // runs, the form is shown and its FormActivate runs. The loop ends when the main form closes;
  // returns the modal result the main form was closed with (Form::Close), the process's exit code.
  int Run(Form& mainForm);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  std::string title_;
};

// The title of message windows: the application object's title, else the executable's name.
std::string ApplicationTitle();

// Lets pending window messages run (repaints, input) during a long piece of work.
void ProcessMessages();

}  // namespace ui
