#include "platform/ui/EditBox.h"

#include <QValidator>

#include "platform/rtl/CaseMapping.h"
#include "platform/ui/QtText.h"

namespace ui {

// Every change the user makes to the box's text passes here before it is shown (QLineEdit lets a
// validator rewrite the new text); the program's SetText passes unchanged.
class EditBoxValidator : public QValidator {
 public:
  explicit EditBoxValidator(EditBox& box) : QValidator(&box), box_(box) {}

  State validate(QString& input, int& pos) const override {
    if (box_.settingText_) return Acceptable;  // QLineEdit validates the program's text too
    const std::string ansi = FromQString(input);
    if (ToQString(ansi) != input) return Invalid;  // a character outside Windows-1252
    // The line edit already holds the new text here: the room is measured on the text it replaces.
    const qsizetype room = std::max<qsizetype>(box_.limit_, box_.shownLength_);
    if (box_.limit_ > 0 && input.size() > room) {
      // The inserted characters end at the caret: drop the last of them.
      const qsizetype excess = input.size() - room;
      if (excess > pos) return Invalid;
      input.remove(pos - excess, excess);
      pos -= int(excess);
    }
    if (box_.upper_) input = ToQString(rtl::AnsiUpperCase(FromQString(input)));
    return Acceptable;
  }

 private:
  EditBox& box_;
};

EditBox::EditBox(QWidget* parent) : QLineEdit(parent) {
  setValidator(new EditBoxValidator(*this));
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { shownLength_ = text.size(); });
}

void EditBox::SetUpperCase(bool upper) {
  upper_ = upper;
  if (upper_) SetText(Text());
}

std::string EditBox::Text() const { return FromQString(text()); }

void EditBox::SetText(std::string_view text) {
  settingText_ = true;
  setText(ToQString(upper_ ? rtl::AnsiUpperCase(text) : std::string(text)));
  settingText_ = false;
}

void EditBox::CaretToStart() {
  deselect();
  setCursorPosition(0);
}

}  // namespace ui
