/*
 * Runs the wait window beside a long operation and keeps the other windows from acting meanwhile.
 * Start installs an application-wide event filter and arms the timer; showing the window also
 * disables the other windows, and hiding it enables them again. Background Mode swaps in a restore
 * handler that leads back to Start, and Finish undoes all of this in order before closing.
 */
#include "platform/ui/WaitWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "platform/ui/Application.h"
#include "platform/ui/Guard.h"
#include "platform/ui/QtText.h"
#include "platform/ui/UserInput.h"

namespace ui {

namespace {

std::function<void()>& RestoreHandler() {
  static std::function<void()> handler;
  return handler;
}

}  // namespace

std::function<void()> SetApplicationRestoreHandler(std::function<void()> handler) {
  return std::exchange(RestoreHandler(), std::move(handler));
}

void RestoreApplication() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isMinimized()) w->showNormal();
  if (RestoreHandler()) {
    // A copy is run because the handler may replace the stored one while it runs, as Restored
    // does.
    auto handler = RestoreHandler();
    RunGuarded(handler);
  }
}

TfrmWait::TfrmWait(int showDelayMs) {
  setWindowTitle(QStringLiteral("Please Wait..."));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  setCursor(Qt::WaitCursor);
  setFixedSize(312, 118);
  lMessage = new QLabel(QStringLiteral("Wait..."), this);
  lMessage->setAlignment(Qt::AlignCenter);
  lMessage->setWordWrap(true);
  pb = new QProgressBar(this);
  pb->setRange(0, 100);
  pb->setValue(0);
  pb->setTextVisible(false);
  btnCancel = new QPushButton(QStringLiteral("Abort"), this);
  btnCancel->setDefault(true);
  btnBgMode = new QPushButton(QStringLiteral("Background Mode"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnBgMode);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lMessage);
  layout->addWidget(pb);
  layout->addLayout(buttons);
  ShowTimer = new QTimer(this);
  ShowTimer->setSingleShot(true);
  ShowTimer->setInterval(showDelayMs);
  connect(ShowTimer, &QTimer::timeout, this, Guarded([this] { ShowFormOnTimer(); }));
  OnClick(btnCancel, [this] { aborted_ = true; });
  OnClick(btnBgMode, [this] { BackgroundMode(); });
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
}

TfrmWait::~TfrmWait() {
  // Covers a window destroyed without Finish: the filter goes and the disabled windows work again.
  BlockInput(false);
  EnableOthers(true);
}

void TfrmWait::Start(const std::string& message) {
  lMessage->setText(ToQString(message));
  aborted_ = false;
  btnCancel->setFocus();
  // Saved here so that Finish and Restored can put back the handler that was in force before
  // Background Mode.
  savedRestore_ = RestoreHandler();
  shown_ = false;
  finished_ = false;
  BlockInput(true);
  ShowTimer->start();
}

void TfrmWait::SetPosition(int percent) { pb->setValue(std::clamp(percent, 0, 100)); }

int TfrmWait::Position() const { return pb->value(); }

void TfrmWait::ShowFormOnTimer() {
  ShowTimer->stop();
  // At 50 the window still shows; at 51 the operation counts as nearly done and it stays hidden.
  if (!finished_ && pb->value() <= 50) show();
  ProcessMessages();
}

void TfrmWait::showEvent(QShowEvent* event) {
  ShowTimer->stop();
  // Read before the others are disabled, so that hideEvent can give the activation back to the
  // same window.
  previousActive_ = QApplication::activeWindow();
  EnableOthers(false);
  shown_ = true;
  QDialog::showEvent(event);
}

void TfrmWait::hideEvent(QHideEvent* event) {
  ShowTimer->stop();
  if (shown_) {
    // Enabled first, since a disabled window could not take the activation that follows.
    EnableOthers(true);
    if (previousActive_) previousActive_->activateWindow();
    shown_ = false;
  }
  QDialog::hideEvent(event);
}

void TfrmWait::EnableOthers(bool enable) {
  if (!enable) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != this && w->isEnabled() && !w->isHidden()) {
        w->setEnabled(false);
        disabled_.emplace_back(w);
      }
    return;
  }
  // A window destroyed in the meantime has become a null QPointer and is skipped.
  for (auto& w : disabled_)
    if (w) w->setEnabled(true);
  disabled_.clear();
}

void TfrmWait::BlockInput(bool block) {
  // The blocking_ test makes repeated calls harmless, such as the Start made by Restored; the qApp
  // test covers destruction after the application has gone.
  if (block == blocking_ || qApp == nullptr) return;
  blocking_ = block;
  if (block)
    qApp->installEventFilter(this);
  else
    qApp->removeEventFilter(this);
}

bool TfrmWait::eventFilter(QObject* watched, QEvent* event) {
  if (blocking_ && IsUserInput(event->type())) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The window's own children pass, so Abort and Background Mode still work.
    if (widget != nullptr && widget->window() != this) return true;  // swallowed
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmWait::BackgroundMode() {
  SetApplicationRestoreHandler([this] { Restored(); });
  // Hiding comes first: hideEvent enables the other windows before they are minimised.
  hide();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != this && w->isVisible()) w->showMinimized();
  ProcessMessages();
}

void TfrmWait::Restored() {
  // Put back before Start, which would otherwise save this window's own handler as the previous
  // one.
  SetApplicationRestoreHandler(savedRestore_);
  Start(FromQString(lMessage->text()));
  ProcessMessages();
}

void TfrmWait::Finish() {
  SetApplicationRestoreHandler(savedRestore_);
  ShowTimer->stop();
  hide();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != this && w->isMinimized()) w->showNormal();
  finished_ = true;
  BlockInput(false);
  // Set before close, because closeEvent refuses while it is false.
  closing_ = true;
  close();
  deleteLater();
}

void TfrmWait::closeEvent(QCloseEvent* event) {
  if (!closing_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// QDialog's own reject would hide the window; here it stays until the operation stops and Finish
// is called.
void TfrmWait::reject() { aborted_ = true; }

}  // namespace ui
