// The engine's wait window and password prompt, offscreen, with a short show delay.
#include "platform/ui/WaitWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>

#include "platform/ui/ModalProbe.h"
#include "platform/ui/PasswordDialog.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace ui {
namespace {

// Milliseconds before the wait window may show. Tests that expect it to stay hidden wait four
// times as long, 120 ms.
constexpr int kDelay = 30;

// Lets the event loop run until the condition holds (or a generous bound passes).
template <class Cond>
bool RunUntil(Cond cond, int boundMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!cond() && t.elapsed() < boundMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Objects given to deleteLater are not destroyed by processEvents when no event loop is
    // running, so their deletion is sent by hand. Without this, waiting for the window's pointer
    // to become null would run into the time bound.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Asked once more, so a condition met in the very last pass still counts.
  return cond();
}

// Keeps the events flowing for a fixed time; used where something must not happen and there is no
// condition to wait for.
void RunFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Sends press and release straight to the widget, synchronously, so the effect can be checked on
// return. The release carries no held buttons because the left one is already up by then.
void Click(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

void Key(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

class WaitWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    test::TheApplication();
    other = new QWidget;
    button = new QPushButton(QStringLiteral("work"), other);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    other->show();
    wait = new TfrmWait(kDelay);
  }
  void TearDown() override {
    // After Finish the window may have deleted itself; the QPointer is then null and there is
    // nothing to free.
    if (wait) delete wait.data();
    delete other;
  }
  QWidget* other = nullptr;
  QPushButton* button = nullptr;
  int clicks = 0;
  QPointer<TfrmWait> wait;
};

TEST_F(WaitWindowTest, LayoutAndTexts) {
  EXPECT_EQ(wait->windowTitle(), QStringLiteral("Please Wait..."));
  EXPECT_EQ(wait->lMessage->text(), QStringLiteral("Wait..."));
  EXPECT_EQ(wait->btnCancel->text(), QStringLiteral("Abort"));
  EXPECT_EQ(wait->btnBgMode->text(), QStringLiteral("Background Mode"));
  EXPECT_EQ(wait->size(), QSize(312, 118));
  EXPECT_TRUE(wait->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(wait->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(wait->pb->maximum(), 100);
}

TEST_F(WaitWindowTest, ProgressPastHalfInTimeNeverShowsIt) {
  wait->Start("Compacting Database...");
  // 60 of 100 is past half before the 30 ms are over, so the window has no reason to appear.
  wait->SetPosition(60);
  RunFor(kDelay * 4);
  EXPECT_FALSE(wait->isVisible());
  EXPECT_FALSE(wait->Shown());
  wait->Finish();
  EXPECT_TRUE(RunUntil([&] { return wait.isNull(); }));
}

TEST_F(WaitWindowTest, SlowProgressShowsItWithTheOthersDisabledUntilFinish) {
  wait->Start("Compacting Database...");
  // 10 of 100 is still below half when the delay ends, which makes the window appear.
  wait->SetPosition(10);
  ASSERT_TRUE(RunUntil([&] { return wait->isVisible(); }));
  EXPECT_EQ(wait->lMessage->text(), QStringLiteral("Compacting Database..."));
  EXPECT_TRUE(wait->Shown());
  EXPECT_FALSE(other->isEnabled());
  wait->Finish();
  EXPECT_TRUE(other->isEnabled());
  EXPECT_TRUE(wait->Finished());
  EXPECT_TRUE(RunUntil([&] { return wait.isNull(); }));
}

TEST_F(WaitWindowTest, InputToOtherWindowsIsSwallowedFromStartWithoutVisibleChange) {
  // A click before Start proves that the helper reaches the button; otherwise the unchanged count
  // below would mean nothing.
  Click(button);
  EXPECT_EQ(clicks, 1);
  wait->Start("x");
  Click(button);  // before the window shows
  EXPECT_EQ(clicks, 1);
  // Between Start and showing, the input is swallowed while the other window stays enabled, so the
  // user sees no change.
  EXPECT_TRUE(other->isEnabled());
  wait->Finish();
  Click(button);
  EXPECT_EQ(clicks, 2);
}

TEST_F(WaitWindowTest, AbortByClickEnterOrEscape) {
  // The same window serves all three rounds: Start has to clear the abort of the round before. It
  // is hidden and not finished between rounds, since Finish leads to its deletion.
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(how);
    wait->Start("x");
    wait->SetPosition(0);
    ASSERT_TRUE(RunUntil([&] { return wait->isVisible(); }));
    EXPECT_FALSE(wait->Aborted());
    if (how == 0) Click(wait->btnCancel);
    if (how == 1) Key(wait, Qt::Key_Return);
    if (how == 2) Key(wait, Qt::Key_Escape);
    EXPECT_TRUE(wait->Aborted());
    EXPECT_TRUE(wait->isVisible());  // Escape does not close it
    wait->hide();
  }
}

TEST_F(WaitWindowTest, CloseByTheWindowSystemIsRefused) {
  wait->Start("x");
  ASSERT_TRUE(RunUntil([&] { return wait->isVisible(); }));
  QCloseEvent close;
  QApplication::sendEvent(wait, &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_TRUE(wait->isVisible());
  RunFor(kDelay);
  EXPECT_FALSE(wait.isNull());
}

TEST_F(WaitWindowTest, BackgroundModeHidesAndRestoreStartsItAgain) {
  int outerRestores = 0;
  // The previous handler is kept and put back at the end, because this lambda refers to a local
  // counter that dies with the test.
  auto previous = SetApplicationRestoreHandler([&] { ++outerRestores; });
  wait->Start("Repairing...");
  ASSERT_TRUE(RunUntil([&] { return wait->isVisible(); }));
  Click(wait->btnBgMode);
  EXPECT_FALSE(wait->isVisible());
  EXPECT_TRUE(other->isMinimized());
  EXPECT_TRUE(other->isEnabled());
  RestoreApplication();
  EXPECT_FALSE(other->isMinimized());
  EXPECT_EQ(outerRestores, 0);  // the window's own handler ran
  ASSERT_TRUE(RunUntil([&] { return wait->isVisible(); }));
  EXPECT_EQ(wait->lMessage->text(), QStringLiteral("Repairing..."));
  // Past half: after Background Mode and a restore it stays hidden.
  Click(wait->btnBgMode);
  // 75 of 100 while in the background: the restore finds the work past half and does not bring the
  // window back.
  wait->SetPosition(75);
  RestoreApplication();
  RunFor(kDelay * 4);
  EXPECT_FALSE(wait->isVisible());
  wait->Finish();
  RestoreApplication();
  EXPECT_EQ(outerRestores, 1);  // Finish put the program's handler back
  SetApplicationRestoreHandler(previous);
}

TEST(PasswordDialog, OkGivesTheTypedTextCancelKeepsThePassword) {
  test::TheApplication();
  std::string password = "old";
  // Queued first, as ShowPasswordDialog blocks until the dialog is closed.
  WhenModal([](QWidget& w) {
    auto& d = dynamic_cast<TKMRPassDialog&>(w);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Database authentication"));
    EXPECT_TRUE(d.Pass->text().isEmpty());
    EXPECT_EQ(d.lbName->text(), QStringLiteral("BDID"));
    EXPECT_EQ(d.Pass->echoMode(), QLineEdit::Password);
    d.Pass->setText(QStringLiteral("se\u00F1a"));
    d.cbOk->click();
  });
  EXPECT_TRUE(ShowPasswordDialog("BDID", password));
  // The typed text comes back as Windows-1252, one byte for the ñ. The literal is split because
  // the 'a' would otherwise be read as part of the hex escape.
  EXPECT_EQ(password, "se\xF1" "a");
  WhenModal([](QWidget& w) {
    auto& d = dynamic_cast<TKMRPassDialog&>(w);
    d.Pass->setText(QStringLiteral("nueva"));
    d.cbCancel->click();
  });
  EXPECT_FALSE(ShowPasswordDialog("", password));
  // The text typed before Cancel is dropped and the caller's string keeps the earlier password.
  EXPECT_EQ(password, "se\xF1" "a");
}

}  // namespace
}  // namespace ui
