/*
 * Runs a dialog modally or as the main form, and refuses window closing and Escape unless Close is
 * under way. ShowModal and ShowAsMain both run FormShow first and stop there if it called Close.
 * mainForm and modalForms tell Active which form is in front.
 */
#include "platform/ui/Form.h"

#include <QCloseEvent>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "platform/ui/Guard.h"

namespace ui {
namespace {

Form* mainForm = nullptr;
std::vector<Form*> modalForms;  // innermost last

// Keeps the form on the stack of modal forms while its loop runs.
class ModalEntry {
 public:
  explicit ModalEntry(Form* form) : form_(form) { modalForms.push_back(form); }
  ~ModalEntry() { std::erase(modalForms, form_); }
  ModalEntry(const ModalEntry&) = delete;
  ModalEntry& operator=(const ModalEntry&) = delete;

 private:
  Form* form_;
};

}  // namespace

Form::Form(QWidget* parent) : QDialog(parent) {
  // A title bar without close, minimise or maximise box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

Form::~Form() {
  if (mainForm == this) mainForm = nullptr;
  // Without this, Active could return a destroyed form.
  std::erase(modalForms, this);
}

int Form::ShowModal() {
  closeRequested_ = false;
  FormShow();
  if (closeRequested_) return result();
  ModalEntry entry(this);
  // Fires once exec's loop runs, so FormActivate finds the form already shown.
  QTimer::singleShot(0, this, [this] { Activate(); });
  return exec();
}

void Form::Close(int modalResult) {
  closeRequested_ = true;
  // Lets closeEvent and reject through while done runs.
  closing_ = true;
  setResult(modalResult);
  done(modalResult);
  closing_ = false;
}

Form* Form::Active() { return modalForms.empty() ? mainForm : modalForms.back(); }

void Form::Activate() noexcept {
  // FormActivate may run a nested loop or call back here; the flag stops a second entry.
  if (activating_) return;
  activating_ = true;
  RunGuarded([this] { FormActivate(); });
  activating_ = false;
}

void Form::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
  } else {
    event->ignore();
  }
}

void Form::reject() {
  if (closing_) QDialog::reject();
}

void Form::ShowAsMain() {
  mainForm = this;
  closeRequested_ = false;
  RunGuarded([this] { FormShow(); });
  if (closeRequested_) return;
  show();
  Activate();
}

}  // namespace ui
