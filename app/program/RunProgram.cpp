/*
 * Starts the program: it sets up the application, checks for a running instance, installs the
 * database engine's dialogs, builds the main window and the data module, and then enters the event
 * loop. The dialogs are installed before the data module is made, so that whatever the engine asks
 * or reports while connecting already appears in the program's own windows.
 */
#include "app/program/RunProgram.h"

#include <memory>

#include "app/program/Principal.h"
#include "app/program/ProgramServices.h"
#include "app/shell/CheckPrevious.h"
#include "platform/data/EngineDialogs.h"
#include "platform/data/ExceptionDisplay.h"
#include "platform/ui/Application.h"
#include "platform/ui/Messages.h"
#include "platform/ui/PasswordDialog.h"
#include "platform/ui/WaitWindow.h"

namespace program {

namespace {

constexpr int kMaxInstances = 1;

// The engine's wait window on the platform's TfrmWait.
class WaitProgress : public db::TWaitProgress {
 public:
  void Start(const std::string& message) override { window_->Start(message); }
  void SetPosition(int percent) override { window_->SetPosition(percent); }
  bool Aborted() const override { return window_->Aborted(); }
  void Finish() override { window_->Finish(); }

 private:
  // The window deletes itself after Finish.
  QPointer<ui::TfrmWait> window_ = new ui::TfrmWait();
};

// The engine's questions and notices as the program's message boxes, captioned with its title; a
// question's Yes is the box's OK.
bool EngineMessage(db::TEngineMessageKind kind, const std::string& text) {
  // The result matters only for a confirmation, where anything but OK counts as no; the notices
  // answer true once they are closed.
  switch (kind) {
    case db::TEngineMessageKind::Information:
      ui::MessageBox(text, ui::ApplicationTitle(), ui::MessageIcon::Information);
      return true;
    case db::TEngineMessageKind::Confirmation:
      return ui::MessageBox(text, ui::ApplicationTitle(), ui::MessageIcon::Warning, ui::MessageButtons::OkCancel) ==
             ui::MessageResult::Ok;
    case db::TEngineMessageKind::Warning:
      ui::MessageBox(text, ui::ApplicationTitle(), ui::MessageIcon::Warning);
      return true;
  }
  return false;
}

void InstallEngineWindows() {
  // The first function makes a new WaitProgress, and so a new wait window, each time it is called.
  db::SetEngineDialogs({[] { return std::unique_ptr<db::TWaitProgress>(std::make_unique<WaitProgress>()); },
                        [](const std::string& name, std::string& password) {
                          return ui::ShowPasswordDialog(name, password);
                        },
                        EngineMessage});
  db::SetExceptionDisplay([](std::exception_ptr error) {
    try {
      // An exception_ptr cannot be inspected directly; rethrowing it lets the handlers tell a
      // standard exception, which has a text, from anything else.
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      ui::ShowException(e);
    } catch (...) {
      ui::ShowUnknownException();
    }
  });
}

}  // namespace

int RunProgram(int& argc, char** argv, const DataModuleMaker& makeDataModule) {
  ui::Application application(argc, argv);
  application.SetTitle("Quorvel16");
  TApplicationWindow applicationWindow;
  // Leaves with exit code 0 before any service or main window has been created.
  if (CheckPreviousInstance(applicationWindow.Handle(), kMaxInstances)) return 0;
  InstallEngineWindows();

  // Declared before the window, which keeps a reference to it, and therefore destroyed after it.
  ProgramServices services;
  TFrmPrincipal mainWindow(services);
  FrmPrincipal = &mainWindow;
  // Declared after the window, so its destructor clears the global before the window is destroyed,
  // on the error return as well as the normal one.
  struct Forget {
    ~Forget() { FrmPrincipal = nullptr; }
  } forget;
  applicationWindow.SetOnBringForward([&mainWindow] { BringWindowForward(mainWindow); });

  try {
    // A data module that cannot be created ends the start here with exit code 1, before the event
    // loop begins.
    services.SetDataModule(makeDataModule());
  } catch (const std::exception& error) {
    ui::ShowException(error);
    return 1;
  }
  return application.Run(mainWindow);
}

}  // namespace program
