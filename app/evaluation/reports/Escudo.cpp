#include "app/evaluation/reports/Escudo.h"

namespace evaluation::reports {

report::Picture EscudoPicture(report::Rect rect) {
  return report::Picture{.name = "Escudo", .rect = rect, .dataSet = kEscudoRows, .autoSize = true};
}

void ShowEscudo(report::Picture& picture, const report::DataSet& escudo) {
  picture.autoSize = false;
  if (escudo.Eof()) {
    // An empty table has no current row to read the picture from.
    picture.dataSet.clear();
    picture.dataField.clear();
    picture.image.clear();
    return;
  }
  picture.dataSet = kEscudoRows;
  picture.dataField = "brel";
}

}  // namespace evaluation::reports
