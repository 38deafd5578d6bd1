// Which key presses change the text of an edit box or memo: the data-aware editors put their
// dataset into edit mode before such a key reaches the box.
#pragma once

class QKeyEvent;

namespace ui {

// A printable character, Backspace, Delete, Enter, or the cut, paste, undo and redo shortcuts.
bool ChangesText(const QKeyEvent& event);

}  // namespace ui
