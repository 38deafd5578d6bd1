/*
 * Runs forms through RunModal and through the application's own loop, and checks the order in
 * which they are shown, activated, closed and freed, and where an error thrown in a handler ends
 * up. An action queued with WhenModal runs inside the blocking modal loop and has to bring about
 * its end. FormLog belongs to the test, so it can still be read once RunModal has destroyed the
 * form. The scripted messages record what an error would have shown.
 */
#include "platform/ui/Form.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>

#include "platform/rtl/Exception.h"
#include "platform/ui/Guard.h"
#include "platform/ui/ModalProbe.h"
#include "platform/ui/RunModal.h"
#include "platform/ui/ScriptedMessages.h"
#include "tests/platform/ui/support/TestApplication.h"
#include "tests/platform/ui/support/TestForm.h"

namespace ui {
namespace {

using test::FormLog;
using test::TestForm;
using Events = std::vector<std::string>;

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override { test::TheApplication(); }
  // A fresh fixture is built for each test, so the request list starts empty and the size checks
  // count only that test's messages.
  InstalledScriptedMessages messages;
  FormLog log;
  TestForm* global = nullptr;  // the global variable named after the form
};

TEST_F(FormTest, HasNoCloseBoxAndOnlySalirEndsItsModalLoop) {
  bool inside = false;
  // Queued before RunModal, because that call does not return until the form has closed.
  WhenModal([&](QWidget& window) {
    auto& form = dynamic_cast<TestForm&>(window);
    inside = global == &form;
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinMaxButtonsHint);
    // Three ways of closing are tried in a row: close(), the Escape key and a close event from the
    // window system. One visibility check afterwards covers them all.
    form.close();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &escape);
    QCloseEvent byWindowSystem;
    QCoreApplication::sendEvent(&form, &byWindowSystem);
    EXPECT_TRUE(form.isVisible());
    form.salir->click();
  });
  int result = RunModal(global, [&](TestForm& form) { form.setWindowTitle(QStringLiteral("CARGAR DATOS")); }, log);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(inside);
  // The variable pointed at the form inside the loop; it has to be null again here, or the opener
  // would keep a pointer to a freed form.
  EXPECT_EQ(global, nullptr);
  EXPECT_EQ(log.destroyed, 1);
  EXPECT_EQ(log.events, (Events{"show", "activate"}));
  EXPECT_TRUE(messages.Requests().empty());
}

TEST_F(FormTest, CloseReturnsItsModalResult) {
  EXPECT_EQ(RunModal(global, [](TestForm& form) { form.onActivate = [&form] { form.Close(7); }; }, log), 7);
  TestForm* other = nullptr;
  FormLog otherLog;
  // Closed while being shown: the loop never runs.
  int result = RunModal(other, [](TestForm& form) { form.onShow = [&form] { form.Close(3); }; }, otherLog);
  EXPECT_EQ(result, 3);
  EXPECT_EQ(otherLog.events, (Events{"show"}));
  // One form per log: the form closed in its show handler is freed as well, although its loop did
  // not run.
  EXPECT_EQ(log.destroyed + otherLog.destroyed, 2);
}

TEST_F(FormTest, ErrorWhileShowingReachesTheOpenerOnceAndTheFormIsFreed) {
  // The opener's handler is guarded, as every handler Qt calls.
  bool ended = RunGuarded([&] {
    // The error leaves the show handler, passes through RunModal and ends the guarded body, so
    // "after" is not logged and RunGuarded returns false.
    RunModal(global, [](TestForm& form) { form.onShow = [] { throw rtl::Exception("Fallo al cargar"); }; }, log);
    log.events.push_back("after");  // the handler stops at the error
  });
  EXPECT_FALSE(ended);
  EXPECT_EQ(log.destroyed, 1);
  EXPECT_EQ(global, nullptr);
  EXPECT_EQ(log.events, (Events{"show"}));
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].kind, MessageKind::DefaultError);
  EXPECT_EQ(messages.Requests()[0].text, "Fallo al cargar.");
  EXPECT_EQ(messages.Requests()[0].icon, MessageIcon::Error);
  EXPECT_EQ(messages.Requests()[0].caption, test::kTitle);
}

TEST_F(FormTest, ErrorInAHandlerShowsOneMessageAndTheFormStaysUntilSalir) {
  WhenModal([&](QWidget& window) {
    auto& form = dynamic_cast<TestForm&>(window);
    form.onClick = [] { throw rtl::EIntOverflow(); };
    form.action->click();
    EXPECT_TRUE(form.isVisible());
    // Counted while the loop still runs: the error was reported at the click itself and did not
    // travel on to RunModal's caller.
    EXPECT_EQ(messages.Requests().size(), 1u);
    form.salir->click();
  });
  RunModal(global, [](TestForm&) {}, log);
  EXPECT_EQ(log.destroyed, 1);
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].text, "Integer overflow.");
}

TEST_F(FormTest, OpenerIsActivatedAgainAfterAModalFormClosesButNeverReentered) {
  TestForm* child = nullptr;
  FormLog childLog;
  auto openChild = [&] {
    RunModal(child, [](TestForm& form) { form.onActivate = [&form] { form.Close(); }; }, childLog);
  };
  RunModal(global, [&](TestForm& opener) {
    opener.onActivate = [&] {
      // The counter separates the two activations: the first opens a child and schedules a click,
      // the second closes the opener and so ends the test's loop.
      if (opener.activations == 1) {
        // Opened by the activation itself: its closing must not run the activation again.
        openChild();
        EXPECT_EQ(opener.activations, 1);
        // Posted to the event loop so that the click comes after this activation handler has
        // returned; the second child is then opened by the click and not by the activation.
        QTimer::singleShot(0, &opener, [&] { opener.action->click(); });
      } else {
        opener.Close();
      }
    };
    opener.onClick = openChild;  // closing this child activates the opener again
  }, log);
  // Traced: show, activation 1 with child 1, the click with child 2, then activation 2 once child
  // 2 has closed. Child 1 leaves no entry here because it closed inside activation 1.
  EXPECT_EQ(log.events, (Events{"show", "activate", "click", "activate"}));
  EXPECT_EQ(childLog.destroyed, 2);
  EXPECT_EQ(log.destroyed, 1);
  EXPECT_TRUE(messages.Requests().empty());
}

TEST_F(FormTest, ApplicationRunShowsThenActivatesTheMainFormAndEndsWhenItCloses) {
  // The main form lives on the test's stack, so it can still be asked for its visibility after Run
  // returns.
  TestForm main(log);
  main.onActivate = [&] { main.Close(); };
  int code = test::TheApplication().Run(main);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(log.events, (Events{"show", "activate"}));
  EXPECT_FALSE(main.isVisible());
  // A main form closed with a result gives the exit code.
  TestForm failing(log);
  failing.onActivate = [&] { failing.Close(1); };
  EXPECT_EQ(test::TheApplication().Run(failing), 1);
}

TEST_F(FormTest, GuardedHandlersTakeTheSignalArgumentsTheyAccept) {
  QPushButton button;
  button.setCheckable(true);
  std::vector<int> seen;
  QObject::connect(&button, &QPushButton::toggled, &button, Guarded([&](bool on) { seen.push_back(on ? 1 : 0); }));
  // clicked also carries a bool, but this handler takes no argument: Guarded has to drop what the
  // handler does not accept.
  QObject::connect(&button, &QPushButton::clicked, &button, Guarded([&] {
    seen.push_back(9);
    throw rtl::EDivByZero();
  }));
  button.click();
  // A checkable button emits toggled before clicked, hence 1 and then 9; the error comes after the
  // 9 is stored and ends in a message.
  EXPECT_EQ(seen, (std::vector<int>{1, 9}));
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].text, "Division by zero.");
}

// An object whose event handler fails, unguarded: the application object is the last boundary.
class Failing : public QObject {
 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw rtl::Exception("Sin guardia");
    return QObject::event(e);
  }
};

TEST_F(FormTest, ErrorReachingTheEventLoopShowsTheDefaultErrorMessage) {
  Failing failing;
  // The event queue takes ownership of the posted event, which is why it is made with new and not
  // deleted here.
  QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].kind, MessageKind::DefaultError);
  EXPECT_EQ(messages.Requests()[0].text, "Sin guardia.");
}

}  // namespace
}  // namespace ui
