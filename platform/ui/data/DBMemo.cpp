/*
 * Keeps a plain text box and a text field in step through the data link. Load brings the field's
 * text in with bare line feeds, and StoredText turns them back into CR LF when the link asks for
 * the value. Typed characters, line ends, committed input-method text and pasted text first pass
 * StartEdit and then InsertFitting, which filters and cuts them. Each text change outside Load
 * marks the link modified, which Escape and loss of focus then act on.
 */
#include "platform/ui/data/DBMemo.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

#include "platform/data/Field.h"
#include "platform/rtl/TextEncoding.h"
#include "platform/ui/Guard.h"
#include "platform/ui/QtText.h"
#include "platform/ui/data/EditKeys.h"

namespace ui {
namespace {

// Stored length of shown text: a line end is stored as CR LF.
qsizetype StoredLength(const QString& shown) { return shown.size() + shown.count(QChar('\n')); }

// The converter's '?' marks a character it cannot hold, so a real question mark has to be let
// through first.
bool HeldByWindows1252(QChar c) { return c == QChar('?') || rtl::WideCharToAnsi(c.unicode()) != '?'; }

}  // namespace

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent) {
  link_.OnDataChange = [this] { Load(); };
  link_.OnEditingChange = [this] { setReadOnly(!link_.CanModify()); };
  link_.OnUpdateData = [this] { link_.Field()->SetAsString(StoredText()); };
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!loading_) link_.Modified();
  });
  setReadOnly(true);
}

std::string DBMemo::StoredText() const {
  QString text = toPlainText();
  text.replace(QChar('\n'), QStringLiteral("\r\n"));
  return FromQString(text);
}

void DBMemo::Load() {
  // Setting the text fires textChanged, which would mark the link modified by its own load without
  // this flag.
  loading_ = true;
  db::TField* field = link_.Field();
  QString text = field != nullptr ? ToQString(field->AsString()) : QString();
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (text != toPlainText()) setPlainText(text);  // an unchanged text keeps the caret and selection
  setReadOnly(!link_.CanModify());
  loading_ = false;
}

bool DBMemo::StartEdit() {
  bool editing = false;
  RunGuarded([&] { editing = link_.Edit(); });
  return editing;
}

void DBMemo::InsertFitting(const QString& text) {
  QTextCursor cursor = textCursor();
  QString kept;
  for (QChar c : text) {
    // Dropping CR makes a pasted CR LF one line feed, counted as two below.
    if (c == QChar('\r')) continue;
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QChar('\n');
    if (HeldByWindows1252(c)) kept.append(c);
  }
  if (maxLength_ > 0) {
    // The selection is about to be replaced, so its length counts as free. With a limit of 10,
    // "ab\ncd" stores 6 and a selected "b\nc" stores 4, leaving 10 - (6 - 4) = 8. A negative room
    // takes nothing.
    const qsizetype room = maxLength_ - (StoredLength(toPlainText()) - StoredLength(cursor.selectedText().replace(
                                                                           QChar::ParagraphSeparator, QChar('\n'))));
    qsizetype used = 0, take = 0;
    while (take < kept.size()) {
      const qsizetype need = kept.at(take) == QChar('\n') ? 2 : 1;
      if (used + need > room) break;
      used += need;
      ++take;
    }
    kept.truncate(take);
  }
  // With a selection, an empty insert still goes ahead and deletes the selected text.
  if (kept.isEmpty() && !cursor.hasSelection()) return;
  cursor.insertText(kept);
  setTextCursor(cursor);
}

void DBMemo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && link_.IsModified()) {
    link_.Reset();
    return;
  }
  if (!ChangesText(*event)) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  if (!StartEdit()) return;
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    InsertFitting(QStringLiteral("\n"));
    return;
  }
  const QString text = event->text();
  if (!text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
    InsertFitting(text);
    return;
  }
  QPlainTextEdit::keyPressEvent(event);  // Backspace, Delete, cut, paste (through insertFromMimeData)
}

void DBMemo::inputMethodEvent(QInputMethodEvent* event) {
  if (!event->commitString().isEmpty() && StartEdit()) InsertFitting(event->commitString());
  event->accept();
}

void DBMemo::insertFromMimeData(const QMimeData* source) {
  if (source != nullptr && source->hasText() && StartEdit()) InsertFitting(source->text());
}

void DBMemo::focusOutEvent(QFocusEvent* event) {
  if (link_.IsModified() && link_.Editing()) RunGuarded([this] { link_.UpdateRecord(); });
  QPlainTextEdit::focusOutEvent(event);
}

}  // namespace ui
