/*
 * Moves text between the box and its field through the data link's callbacks. Load fills the box,
 * typing marks the link modified, and OnUpdateData writes the text back when the link asks for it.
 */
#include "platform/ui/data/DBEdit.h"

#include <QKeyEvent>

#include "platform/data/Field.h"
#include "platform/ui/Guard.h"
#include "platform/ui/QtText.h"
#include "platform/ui/data/EditKeys.h"

namespace ui {

DBEdit::DBEdit(QWidget* parent) : EditBox(parent) {
  link_.OnDataChange = [this] { Load(); };
  link_.OnEditingChange = [this] { setReadOnly(!link_.CanModify()); };
  link_.OnActiveChange = [this] { setReadOnly(!link_.CanModify()); };
  link_.OnUpdateData = [this] { link_.Field()->SetAsString(Text()); };
  connect(this, &QLineEdit::textEdited, this, [this] {
    if (!loading_) link_.Modified();
  });
  // Read-only until the link reports a field that can be modified.
  setReadOnly(true);
}

void DBEdit::Load() {
  loading_ = true;
  db::TField* field = link_.Field();
  const bool limited = field != nullptr && field->DataType() == db::ftString && field->Size() > 0;
  // A limit set beforehand is not 0 and wins; otherwise a string field of size 30 sets the limit
  // to 30.
  if (Limit() == 0 && limited) SetLimit(field->Size());
  const std::string text = field != nullptr ? field->AsString() : std::string();
  if (ToQString(text) != this->text()) SetText(text);  // an unchanged text keeps the caret and selection
  setReadOnly(!link_.CanModify());
  loading_ = false;
  // Raised after loading_ is cleared, so that the handler sees a finished load.
  if (OnChange) RunGuarded(OnChange);
}

void DBEdit::keyPressEvent(QKeyEvent* event) {
  // Without pending changes Escape goes on to EditBox.
  if (event->key() == Qt::Key_Escape && link_.IsModified()) {
    link_.Reset();
    selectAll();
    return;
  }
  // Edit runs before the key is applied, so a reload it causes cannot wipe out the new character;
  // if it fails, the key is dropped.
  if (ChangesText(*event) && !RunGuarded([this] { link_.Edit(); })) return;
  EditBox::keyPressEvent(event);
}

void DBEdit::focusOutEvent(QFocusEvent* event) {
  if (link_.IsModified() && link_.Editing()) RunGuarded([this] { link_.UpdateRecord(); });
  EditBox::focusOutEvent(event);
}

}  // namespace ui
