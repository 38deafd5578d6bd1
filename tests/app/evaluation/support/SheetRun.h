// Running an answer sheet in a test: the sheet is opened as the class list opens it, modally
// through its global, for the pupil kCie / kNorden / kNumero, and the test's body runs inside its
// modal loop with the window shown and active; SALIR closes it afterwards. Screenshots go to
// <build>/artifacts/app/.
#pragma once

#include <QApplication>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/SheetItems.h"
#include "platform/ui/ModalProbe.h"
#include "platform/ui/RunModal.h"

namespace evaluation::test {

inline constexpr const char* kCie = "0123456789ABCDEF";
inline constexpr const char* kNorden = "7";
inline constexpr const char* kNumero = "000123";

template <class Sheet, class Store>
void RunSheet(Sheet*& global, Store& store, const std::function<void(Sheet&)>& body) {
  ui::WhenModal([&](QWidget& window) {
    auto& sheet = dynamic_cast<Sheet&>(window);
    struct CloseAtEnd {
      Sheet& sheet;
      ~CloseAtEnd() { sheet.BtnSalir->click(); }
    } closer{sheet};
    sheet.activateWindow();
    QApplication::processEvents();
    body(sheet);
  });
  ui::RunModal(global, [](Sheet& sheet) { sheet.SetPupil(kCie, kNorden, kNumero); }, store);
}

// The item held by the sheet control `control`; raises std::invalid_argument when there is none.
const KeyItem& ItemOf(const AnswerKey& key, std::string_view control);

// The name of the widget with the focus, "" when none has it.
std::string FocusName();

// Fills every item of a sixth-year sheet: keyed items with their key, open items "1", lists "0,5".
void FillSixthYearSheet(const SheetItems& items);

// Saves the widget's picture as <build>/artifacts/app/<name>.png; false when it could not.
bool SaveScreenshot(QWidget& widget, const std::string& name);

}  // namespace evaluation::test
