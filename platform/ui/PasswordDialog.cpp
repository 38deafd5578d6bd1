/*
 * Builds the password prompt and runs it modally. The buttons end the dialog's loop through accept
 * and reject, and the result of exec decides whether the typed text is copied out.
 */
#include "platform/ui/PasswordDialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <memory>

#include "platform/ui/Guard.h"
#include "platform/ui/QtText.h"

namespace ui {

TKMRPassDialog::TKMRPassDialog() {
  setWindowTitle(QStringLiteral("Database authentication"));
  setFixedSize(216, 118);
  lbName = new QLabel(this);
  lbName->setAlignment(Qt::AlignCenter);
  auto* label = new QLabel(QStringLiteral("Password:"), this);
  Pass = new QLineEdit(this);
  Pass->setEchoMode(QLineEdit::Password);
  Pass->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
  cbOk = new QPushButton(QStringLiteral("OK"), this);
  cbOk->setDefault(true);
  cbCancel = new QPushButton(QStringLiteral("Cancel"), this);
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(Pass);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cbOk);
  buttons->addWidget(cbCancel);
  // Passing the dialog installs this as its layout; the two rows are then nested in it.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbName);
  layout->addLayout(row);
  layout->addLayout(buttons);
  connect(cbOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(cbCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Puts the dialog's middle on the screen's middle: on a 1920x1080 screen at the origin, (959,
  // 539) minus (107, 58) moves the top left corner to (852, 481).
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
}

bool ShowPasswordDialog(const std::string& name, std::string& password) {
  auto dialog = std::make_unique<TKMRPassDialog>();
  dialog->Pass->clear();
  dialog->lbName->setText(ToQString(name));
  dialog->setModal(true);
  // Escape and closing the window also end here, before password is touched.
  if (dialog->exec() != QDialog::Accepted) return false;
  password = FromQString(dialog->Pass->text());
  return true;
}

}  // namespace ui
