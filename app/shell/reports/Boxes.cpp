/*
 * Builds report text boxes in steps: Box makes the plain one, and each of the other box functions
 * takes a box by value, changes one property and returns it. The calls can therefore be nested in
 * any order.
 */
#include "app/shell/reports/Boxes.h"

#include <utility>

namespace shell::reports {

// For example, data set frxDBListado and field cie give [frxDBListado."cie"]; both names go in
// unchanged.
std::string FieldRef(std::string_view dataSet, std::string_view field) {
  return "[" + std::string(dataSet) + ".\"" + std::string(field) + "\"]";
}

report::TextBox Box(std::string name, report::Rect rect, std::string text, double size) {
  report::TextBox box;
  box.name = std::move(name);
  box.rect = rect;
  box.text = std::move(text);
  box.font.size = size;
  // Bold is the starting point here, which Regular takes back.
  box.font.bold = true;
  return box;
}

report::TextBox Framed(report::TextBox box) {
  box.frame = report::Frame::All();
  return box;
}

report::TextBox Centred(report::TextBox box) {
  box.hAlign = report::HAlign::Center;
  return box;
}

report::TextBox RightAligned(report::TextBox box) {
  box.hAlign = report::HAlign::Right;
  return box;
}

report::TextBox Middle(report::TextBox box) {
  box.vAlign = report::VAlign::Center;
  return box;
}

report::TextBox Regular(report::TextBox box) {
  box.font.bold = false;
  return box;
}

report::TextBox OneLine(report::TextBox box) {
  box.wordWrap = false;
  return box;
}

report::TextBox Filled(report::TextBox box, report::Color background) {
  box.fill = background;
  return box;
}

}  // namespace shell::reports
