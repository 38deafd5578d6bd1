#include "platform/ui/QtMessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

#include "platform/rtl/Exception.h"
#include "platform/ui/QtText.h"

namespace ui {
namespace {

constexpr const char* kKindProperty = "quorvelMessageKind";
// Room a window's title bar takes beside its caption: the window's icon and its buttons.
constexpr int kTitleBarRoom = 96;

QMessageBox::Icon ToQt(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

MessageIcon FromQt(QMessageBox::Icon icon) {
  switch (icon) {
    case QMessageBox::Information: return MessageIcon::Information;
    case QMessageBox::Warning: return MessageIcon::Warning;
    case QMessageBox::Critical: return MessageIcon::Error;
    default: break;
  }
  return MessageIcon::None;
}

// Lines of the program's messages are separated by CR or CR LF; a label breaks lines at LF.
QString Lines(const std::string& text) {
  QString shown = ToQString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

// Qt sizes a box to its text alone, wrapping lines wider than half the screen (at most 500
// pixels) and leaving the window manager to cut a caption wider than the box. The box is made
// wide enough for its longest line and for its caption in a bold title font with the title bar's
// icon and buttons beside it.
void FitToTexts(QMessageBox& box) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (label) {
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : label->text().split(QLatin1Char('\n')))
      widest = std::max(widest, metrics.horizontalAdvance(line));
    // A label's text starts after its margin and indent; one more pixel keeps the last glyph.
    label->setMinimumWidth(widest + 2 * label->margin() + std::max(0, label->indent()) + 1);
  }
  QFont titleFont = box.font();
  titleFont.setBold(true);
  const int caption = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarRoom;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(caption, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

const QMessageBox& AsBox(const QWidget& widget) {
  auto* box = qobject_cast<const QMessageBox*>(&widget);
  if (!box || !box->property(kKindProperty).isValid()) throw rtl::Exception("The window is not a message box");
  return *box;
}

}  // namespace

MessageResult QtMessagePresenter::Present(const MessageRequest& request) {
  QMessageBox box(QApplication::activeWindow());
  box.setProperty(kKindProperty, int(request.kind));
  box.setWindowTitle(ToQString(request.caption));
  box.setTextFormat(Qt::PlainText);
  box.setText(Lines(request.text));
  box.setIcon(ToQt(request.icon));
  QPushButton* ok = box.addButton(QMessageBox::Ok);
  ok->setText(QStringLiteral("Aceptar"));
  box.setDefaultButton(ok);
  if (request.buttons == MessageButtons::OkCancel) {
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    cancel->setText(QStringLiteral("Cancelar"));
    box.setEscapeButton(cancel);
  } else {
    box.setEscapeButton(ok);
  }
  FitToTexts(box);
  box.exec();
  return box.clickedButton() == ok ? MessageResult::Ok : MessageResult::Cancel;
}

bool IsMessageBox(const QWidget& widget) {
  auto* box = qobject_cast<const QMessageBox*>(&widget);
  return box && box->property(kKindProperty).isValid();
}

MessageRequest ReadMessageBox(const QWidget& widget) {
  const QMessageBox& box = AsBox(widget);
  MessageRequest request;
  request.kind = MessageKind(box.property(kKindProperty).toInt());
  request.caption = FromQString(box.windowTitle());
  request.text = FromQString(box.text());
  request.icon = FromQt(box.icon());
  request.buttons = box.button(QMessageBox::Cancel) ? MessageButtons::OkCancel : MessageButtons::Ok;
  return request;
}

void AnswerMessageBox(QWidget& widget, MessageResult answer) {
  const QMessageBox& box = AsBox(widget);
  QAbstractButton* button = box.button(answer == MessageResult::Ok ? QMessageBox::Ok : QMessageBox::Cancel);
  if (!button) throw rtl::Exception("The message box has no such button");
  button->click();
}

}  // namespace ui
