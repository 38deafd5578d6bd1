// Answers typed into an open answer sheet as a teacher types them: each item's control focused
// first, a box given one key, a list entry clicked in its opened drop-down; on any platform,
// offscreen or a real X server, where activation and focus come back as events. The entries are
// seeded from the evaluation tests' own key tables, so that a scenario can score what it typed
// without the program's keys.
#pragma once

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/app/evaluation/support/IndependentKeys.h"

class QWidget;

namespace evaluation {
class SheetItems;
}  // namespace evaluation

namespace program::test {

// Waits (at most ten seconds) until `done`, asking again for the window's activation meanwhile:
// on a real window system activation comes back as an event (and is lost for a moment when a
// drop-down closes), and keys typed without it reach no widget. Answers `done()`.
bool WaitActive(QWidget& window, const std::function<bool()>& done);

// Makes the window the active one (a fatal failure when it does not become so).
void Activate(QWidget& window);

// Gives the widget the focus, its window active (a fatal failure when it does not get it).
void Focus(QWidget& widget);

// What is done with one item: a character typed into a box (0: the box left empty), or the list
// entry chosen (-1: none; -2: one of them, picked when typing).
struct SheetEntry {
  char typed = 0;
  int choice = -1;
  std::string shown;  // the entry's text once chosen, or the box's text once typed
};

// Seeded entries for a sheet, in the keys' item order: keyed boxes any of `keyedLetters` or X,
// open boxes 0, 1 or X, lists one of their entries; `gaps` boxes or lists then left empty.
std::vector<SheetEntry> SeededEntries(const std::vector<evaltest::IndependentItem>& keys,
                                      const std::string& keyedLetters, std::mt19937& random, int gaps);

// Types the entries into the open sheet, item by item (a list's "one of them" is picked with
// `random`), and checks that each control shows what was typed or chosen (fatal failures).
void TypeSheet(const evaluation::SheetItems& items, const std::vector<evaltest::IndependentItem>& keys,
               std::vector<SheetEntry>& entries, std::mt19937& random);

}  // namespace program::test
