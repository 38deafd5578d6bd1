/*
 * Creates the boxes and lists of an answer sheet and carries texts between them and a
 * SheetEntries. Create must have run for every item of the key before Show or Entries, since both
 * treat an item without a box as a list.
 */
#include "app/evaluation/SheetItems.h"

#include <stdexcept>

#include "app/evaluation/KeyFilter.h"
#include "app/evaluation/SheetLook.h"
#include "app/evaluation/ValueLists.h"
#include "platform/ui/AnswerCell.h"
#include "platform/ui/ScoreSelector.h"

namespace evaluation {

SheetItems::SheetItems(const AnswerKey& key) : key_(&key), controls_(key.items.size(), nullptr) {}

QWidget* SheetItems::Create(const KeyItem& item, QWidget* parent, QRect geometry) {
  QWidget* control;
  if (item.kind == ItemKind::Graded) {
    auto* list = new ui::ScoreSelector(parent);
    list->SetEntries(ValueListEntries(item.values));
    control = list;
  } else {
    auto* cell = new ui::AnswerCell(parent);
    // The filter runs long after this call, so it holds the key's pointer by value; the item is
    // held by reference and must live as long as the box.
    const AnswerKey* key = key_;
    cell->SetFilter([key, &item](char typed) { return AcceptedCharacter(*key, item, typed); });
    control = cell;
  }
  control->setObjectName(QString::fromLatin1(item.control.data(), qsizetype(item.control.size())));
  control->setGeometry(geometry);
  control->setFont(SheetFont(16));
  controls_[key_->IndexOf(item)] = control;
  return control;
}

ui::AnswerCell* SheetItems::Cell(const KeyItem& item) const { return qobject_cast<ui::AnswerCell*>(Control(item)); }

ui::ScoreSelector* SheetItems::List(const KeyItem& item) const {
  return qobject_cast<ui::ScoreSelector*>(Control(item));
}

const KeyItem* SheetItems::Neighbour(const KeyItem& item, int step) const {
  for (const KeySection& section : key_->sections) {
    // The item's address tells its section and place, so it must be the key's own element; a copy
    // matches no section and ends in the throw. In a section of five, the third item is at 2: step
    // 2 gives 4, the last item, and step 3 gives 5, so null.
    if (&item < section.items.data() || &item >= section.items.data() + section.items.size()) continue;
    const std::ptrdiff_t at = &item - section.items.data() + step;
    if (at < 0 || at >= std::ptrdiff_t(section.items.size())) return nullptr;
    return &section.items[std::size_t(at)];
  }
  throw std::logic_error("item of another answer key");
}

void SheetItems::Focus(const KeyItem& item, bool caretToStart) const {
  Control(item)->setFocus(Qt::OtherFocusReason);
  if (ui::AnswerCell* cell = Cell(item); cell && caretToStart) cell->CaretToStart();
}

void SheetItems::Show(const SheetEntries& entries) const {
  for (const KeyItem& item : key_->items) {
    if (ui::AnswerCell* cell = Cell(item)) {
      cell->SetText(entries.Entry(item));
    } else {
      List(item)->SetValue(entries.Entry(item));
    }
  }
}

// Box texts are taken as they stand; trimming and capitals are left to the scoring.
SheetEntries SheetItems::Entries() const {
  SheetEntries entries(*key_);
  for (const KeyItem& item : key_->items) {
    if (ui::AnswerCell* cell = Cell(item)) {
      entries.SetEntry(item, cell->Text());
    } else {
      entries.SetEntry(item, List(item)->Value());
    }
  }
  return entries;
}

}  // namespace evaluation
