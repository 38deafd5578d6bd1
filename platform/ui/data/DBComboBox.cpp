#include "platform/ui/data/DBComboBox.h"

#include "platform/data/Field.h"
#include "platform/ui/Guard.h"
#include "platform/ui/QtText.h"

namespace ui {

DBComboBox::DBComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  link_.OnDataChange = [this] { Load(); };
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (!RunGuarded([this, index] { Choose(index); })) Load();
  });
}

void DBComboBox::SetItems(const std::vector<std::string>& items) {
  const QSignalBlocker block(this);
  clear();
  for (const std::string& item : items) addItem(ToQString(item));
  Load();
}

void DBComboBox::Load() {
  const QSignalBlocker block(this);
  db::TField* field = link_.Field();
  if (field == nullptr || field->IsNull()) {
    setCurrentIndex(-1);
    return;
  }
  setCurrentIndex(findText(ToQString(field->AsString()), Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

void DBComboBox::Choose(int index) {
  if (!link_.Edit()) {
    Load();
    return;
  }
  link_.Field()->SetAsString(FromQString(itemText(index)));
}

}  // namespace ui
