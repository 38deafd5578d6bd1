/*
 * Checks the message functions from two sides: which request each one makes, and how the real Qt
 * box shows it. Tests that declare an InstalledScriptedMessages record the requests and supply
 * queued answers, so no window has to be operated. Tests without one open the real box, and an
 * action queued with WhenModal beforehand reads and answers it from inside its loop. Texts are
 * Windows-1252 bytes, so \xF3 stands for an accented o.
 */
#include "platform/ui/Messages.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include "platform/data/DatabaseError.h"
#include "platform/rtl/Exception.h"
#include "platform/ui/ModalProbe.h"
#include "platform/ui/QtMessageBox.h"
#include "platform/ui/ScriptedMessages.h"
#include "tests/platform/ui/support/MessagePrint.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace ui {
namespace {

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { test::TheApplication(); }
};

TEST_F(MessagesTest, EachWindowKindAsksWhatThePartsAsk) {
  InstalledScriptedMessages messages;
  MessageBox("Finalizado el proceso de importaci\xF3n.", "Importaci\xF3n desde hoja de c\xE1lculo",
             MessageIcon::Information);
  ShowMessage("Datos grabados");
  ErrorDialog("No se ha establecido la conexi\xF3n.\r\nSi persiste el problema");
  ShowException(rtl::Exception("BDID: Database file 'x.KMR' does not exist"));
  ShowException(db::EAbort());  // the framework's silent abort: nothing
  // Five calls, four entries: EAbort leaves no request. The entries stand in call order, and the
  // text from ShowException has gained a full stop.
  const std::vector<MessageRequest> expected = {
      {MessageKind::Box, "Importaci\xF3n desde hoja de c\xE1lculo", "Finalizado el proceso de importaci\xF3n.",
       MessageIcon::Information, MessageButtons::Ok},
      {MessageKind::Plain, test::kTitle, "Datos grabados", MessageIcon::None, MessageButtons::Ok},
      {MessageKind::ErrorDialog, "Error", "No se ha establecido la conexi\xF3n.\r\nSi persiste el problema",
       MessageIcon::Error, MessageButtons::Ok},
      {MessageKind::DefaultError, test::kTitle, "BDID: Database file 'x.KMR' does not exist.", MessageIcon::Error,
       MessageButtons::Ok},
  };
  EXPECT_EQ(messages.Requests(), expected);
}

TEST_F(MessagesTest, ScriptedAnswersReachTheCallerOfOkCancelBoxesOnly) {
  InstalledScriptedMessages messages;
  // Answers are handed out in the order queued. The OK-only box leaves the queue alone, the first
  // OkCancel box takes Cancel, the second takes Ok, and the third finds the queue empty and gets
  // Ok by default.
  messages.Answer(MessageResult::Cancel);
  messages.Answer(MessageResult::Ok);
  // An OK-only box takes no queued answer.
  EXPECT_EQ(MessageBox("a", "b", MessageIcon::Warning), MessageResult::Ok);
  EXPECT_EQ(MessageBox("\xBFGrabamos los datos?", "Grabar datos", MessageIcon::Warning, MessageButtons::OkCancel),
            MessageResult::Cancel);
  EXPECT_EQ(MessageBox("c", "d", MessageIcon::Warning, MessageButtons::OkCancel), MessageResult::Ok);
  EXPECT_EQ(MessageBox("e", "f", MessageIcon::Warning, MessageButtons::OkCancel), MessageResult::Ok);
  EXPECT_EQ(messages.Requests().size(), 4u);
}

TEST_F(MessagesTest, DefaultErrorMessageEndsInAFullStop) {
  // The last character decides: a stop is added when it sorts above '.'. The '2' of "Error 42" is
  // 0x32, above 0x2E, and gets one; '!' (0x21) and ')' (0x29) sort below and do not. An empty
  // message stays empty. One literal is split after \xF3 because the 'd' that follows would be
  // read as a further hex digit.
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"Integer overflow", "Integer overflow."},
      {"Ya existe.", "Ya existe."},
      {"Error 42", "Error 42."},
      {"Disco lleno!", "Disco lleno!"},  // '!' sorts below '.'
      {"Fallo (c\xF3" "digo 3)", "Fallo (c\xF3" "digo 3)"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Installed anew for each case, so that exactly one request is expected every time.
    InstalledScriptedMessages messages;
    ShowException(rtl::Exception(c.message));
    ASSERT_EQ(messages.Requests().size(), 1u);
    EXPECT_EQ(messages.Requests()[0].text, c.shown) << c.message;
  }
}

// The real Qt box, answered from inside its own loop.
struct Seen {
  MessageRequest request;
  bool isBox = false;
};

TEST_F(MessagesTest, QtBoxShowsCaptionTextAndIconAndReturnsTheAnswer) {
  const struct {
    MessageIcon icon;
    MessageButtons buttons;
    MessageResult answer;
  } cases[] = {
      {MessageIcon::Information, MessageButtons::Ok, MessageResult::Ok},
      {MessageIcon::Warning, MessageButtons::OkCancel, MessageResult::Cancel},
      {MessageIcon::Warning, MessageButtons::OkCancel, MessageResult::Ok},
      {MessageIcon::Error, MessageButtons::Ok, MessageResult::Ok},
  };
  for (const auto& c : cases) {
    Seen seen;
    // An action serves one modal window, so each case queues its own; the check for zero pending
    // actions shows that it was used.
    WhenModal([&](QWidget& window) {
      seen.isBox = IsMessageBox(window);
      seen.request = ReadMessageBox(window);
      // Comes last, since the answer ends the box and there would be nothing left to read.
      AnswerMessageBox(window, c.answer);
    });
    MessageResult result = MessageBox("Proceso de env\xEDo finalizado\rsegunda l\xEDnea", "Enviar datos", c.icon, c.buttons);
    EXPECT_EQ(PendingModalActions(), 0);
    EXPECT_TRUE(seen.isBox);
    EXPECT_EQ(result, c.answer);
    // The lone \r of the message arrives as \n: the reader sees the line break as the box holds
    // it.
    EXPECT_EQ(seen.request, (MessageRequest{MessageKind::Box, "Enviar datos",
                                            "Proceso de env\xEDo finalizado\nsegunda l\xEDnea", c.icon, c.buttons}));
  }
}

TEST_F(MessagesTest, QtPlainMessageAndErrorDialog) {
  std::vector<MessageRequest> seen;
  // Both actions are queued before the first call: the first answers ShowMessage, the second
  // ErrorDialog. With one action too few, the second box would wait for an answer that does not
  // come.
  for (int i = 0; i < 2; ++i) {
    WhenModal([&](QWidget& window) {
      seen.push_back(ReadMessageBox(window));
      AnswerMessageBox(window, MessageResult::Ok);
    });
  }
  ShowMessage("Datos borrados");
  ErrorDialog("No se ha establecido la conexi\xF3n.");
  const std::vector<MessageRequest> expected = {
      {MessageKind::Plain, test::kTitle, "Datos borrados", MessageIcon::None, MessageButtons::Ok},
      {MessageKind::ErrorDialog, "Error", "No se ha establecido la conexi\xF3n.", MessageIcon::Error, MessageButtons::Ok},
  };
  EXPECT_EQ(seen, expected);
}

TEST_F(MessagesTest, AnsweringCancelOnAnOkOnlyBoxIsAnError) {
  bool refused = false;
  WhenModal([&](QWidget& window) {
    // Caught inside the action, so that the error does not escape into the box's event loop. The
    // refused answer leaves the box open, and the Ok below is what ends it.
    try {
      AnswerMessageBox(window, MessageResult::Cancel);
    } catch (const rtl::Exception&) {
      refused = true;
    }
    AnswerMessageBox(window, MessageResult::Ok);
  });
  EXPECT_EQ(MessageBox("x", "y", MessageIcon::Information), MessageResult::Ok);
  EXPECT_TRUE(refused);
}

// The real box is as wide as its caption needs in a bold title font, with room for the title
// bar's buttons, and as its longest line: no line of the text is broken in two.
TEST_F(MessagesTest, QtBoxFitsItsCaptionAndItsLines) {
  const struct {
    const char* caption;
    const char* text;
  } cases[] = {
      {"Quorvel16 - evaluaci\xF3n de 6\xBA", "Datos borrados"},
      {"Importaci\xF3n desde hoja de c\xE1lculo", "Ok"},
      {"Grabar datos",
       "Falta de corregir alguna pregunta de la competencia en matem\xE1tica\r"
       "Falta de corregir alguna pregunta de la competencia comunicaci\xF3n ling\xFC\xEDstica (COMUNICACI\xD3N)\r"
       "Falta de corregir alguna pregunta de la competencia comunicaci\xF3n ling\xFC\xEDstica (EXPRESI\xD3N)\r"
       "\xBFGrabamos los datos?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    int boxWidth = 0, captionWidth = 0, labelWidth = 0, labelHeight = 0, lineHeight = 0, lines = 0;
    std::vector<int> lineWidths;
    WhenModal([&](QWidget& window) {
      // The title bar belongs to the window system, so its font is approximated by the window's
      // own font in bold.
      QFont title = window.font();
      title.setBold(true);
      boxWidth = window.width();
      captionWidth = QFontMetrics(title).horizontalAdvance(window.windowTitle());
      // This is the object name Qt gives the text label inside a QMessageBox. If it is not found,
      // lines stays 0 and the assertion after the call stops the test.
      auto* label = window.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      if (label) {
        const QFontMetrics metrics(label->font());
        const QStringList shown = label->text().split(QLatin1Char('\n'));
        lines = static_cast<int>(shown.size());
        for (const QString& line : shown) lineWidths.push_back(metrics.horizontalAdvance(line));
        labelWidth = label->contentsRect().width();
        labelHeight = label->contentsRect().height();
        lineHeight = metrics.lineSpacing();
      }
      AnswerMessageBox(window, MessageResult::Ok);
    });
    // All measuring happens in the action above, while the box is open; only the copied numbers
    // are used from here on.
    MessageBox(c.text, c.caption, MessageIcon::Warning, MessageButtons::OkCancel);
    ASSERT_GT(lines, 0) << "no label";
    // Room beside the caption for the window's icon and at least a close and a minimise button.
    EXPECT_GE(boxWidth, captionWidth + 64);
    for (int width : lineWidths) EXPECT_LE(width, labelWidth);
    // One line of text per line of the message: nothing wrapped.
    EXPECT_LT(labelHeight, (lines + 1) * lineHeight);
  }
}

}  // namespace
}  // namespace ui
