// SheetItems: the item controls of an answer sheet, one per item of its answer key: a box
// (ui::AnswerCell) for a keyed or open item, filtered by the item's kind (KeyFilter.h), or a list
// (ui::ScoreSelector) of the item's values, with no entry chosen. Each control is named after the
// item's control name. The sheet places the controls and ties their events to its moves; this
// holds them, fills them from a loaded sheet without a signal or a focus move, reads them back as
// the sheet's entries, and moves the focus between items of a section.
#pragma once

#include <QRect>
#include <vector>

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/SheetEntries.h"

class QWidget;

namespace ui {
class AnswerCell;
class ScoreSelector;
}  // namespace ui

namespace evaluation {

class SheetItems {
 public:
  explicit SheetItems(const AnswerKey& key);

  const AnswerKey& Key() const { return *key_; }

  // Creates the control of `item` on `parent` with the given geometry and 16-pixel text.
  QWidget* Create(const KeyItem& item, QWidget* parent, QRect geometry);

  // The item's control (after Create); Cell is null for a list, List null for a box.
  QWidget* Control(const KeyItem& item) const { return controls_[key_->IndexOf(item)]; }
  ui::AnswerCell* Cell(const KeyItem& item) const;
  ui::ScoreSelector* List(const KeyItem& item) const;

  // The item `step` places after `item` (before it when negative) in the same section, by item
  // number; null past either end of the section.
  const KeyItem* Neighbour(const KeyItem& item, int step) const;

  // Gives the item's control the focus; a box also gets its caret at the start, unless
  // caretToStart is false.
  void Focus(const KeyItem& item, bool caretToStart = true) const;

  // Shows a loaded sheet: each box its text, each list the entry equal to its text (none when
  // the text is empty or no entry). Signals no choice and moves no focus.
  void Show(const SheetEntries& entries) const;
  // What the controls hold: each box's text, each list's chosen entry ("" when none).
  SheetEntries Entries() const;

 private:
  const AnswerKey* key_;
  std::vector<QWidget*> controls_;  // in the key's order
};

}  // namespace evaluation
