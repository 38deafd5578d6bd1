// The objects of a report band: text boxes, pictures, shapes (the bars are filled rectangles) and
// lines. Positions are in units from the band's top-left corner in a template, from the paper's
// top-left corner in a prepared page. Texts are Windows-1252; a text box's text may hold
// placeholders in brackets (Expand.h) that are replaced when the band is printed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/report/Style.h"

namespace report {

struct Rect {
  double left = 0, top = 0, width = 0, height = 0;
};

struct TextBox {
  std::string name{};
  Rect rect{};
  std::string text{};
  Font font{};
  HAlign hAlign = HAlign::Left;
  VAlign vAlign = VAlign::Top;
  Frame frame{};
  std::optional<Color> fill{};
  bool wordWrap = true;
  double gapX = 2, gapY = 1;  // inner margins, units
  bool visible = true;
};

// A picture from a data set's field (the bytes of a BMP, PNG or JPEG image) or, without a data
// set, from its own bytes. It is drawn stretched into its box keeping its aspect ratio; with
// autoSize the box takes the image's size in pixels instead.
struct Picture {
  std::string name{};
  Rect rect{};
  std::string dataSet{}, dataField{};
  std::string image{};
  bool autoSize = false;
  Frame frame{};
  bool visible = true;
};

// A rectangle, filled and outlined; a mark's bar is one whose width the band's hook sets.
struct Shape {
  std::string name{};
  Rect rect{};
  std::optional<Color> fill{};
  std::optional<Color> outline = kBlack;
  double outlineWidth = 1;
  bool visible = true;
};

// A line from (left, top) to (left + width, top + height).
struct Line {
  std::string name{};
  Rect rect{};
  Color color = kBlack;
  double width = 1;
  LineStyle style = LineStyle::Solid;
  bool visible = true;
};

using Object = std::variant<TextBox, Picture, Shape, Line>;

const std::string& NameOf(const Object& object);
Rect& RectOf(Object& object);
const Rect& RectOf(const Object& object);
bool IsVisible(const Object& object);
// Object names, like data set, field, band and value names, are compared without regard to case.
bool SameName(std::string_view a, std::string_view b);

}  // namespace report
