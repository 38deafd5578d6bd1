// DBMemo: a multi-line text box on one text or memo field of the current row. The field holds
// the text with Windows line ends (CR LF); the box shows one line per line. MaxLength (0: no
// limit) counts the characters as stored, a line end as two. Only characters Windows-1252 holds
// get in: typed, pasted or dropped text loses the others and is cut to the room left, so the
// stored text always fits the limit and survives the round trip. Typing puts the dataset into
// edit mode first; the text is written into the field when the box loses the focus or the
// dataset posts. An empty box writes Null.
#pragma once

#include <QPlainTextEdit>
#include <string>

#include "platform/ui/data/FieldDataLink.h"

namespace ui {

class DBMemo : public QPlainTextEdit, public DataBound {
  Q_OBJECT

 public:
  explicit DBMemo(QWidget* parent = nullptr);

  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int value) { maxLength_ = value < 0 ? 0 : value; }
  // The box's text as it is stored (Windows-1252, CR LF line ends).
  std::string StoredText() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Load();
  // Inserts what of text fits (characters Windows-1252 holds, within the room left) in place
  // of the selection.
  void InsertFitting(const QString& text);
  bool StartEdit();

  int maxLength_ = 0;
  bool loading_ = false;
};

}  // namespace ui
