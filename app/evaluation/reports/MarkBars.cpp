#include "app/evaluation/reports/MarkBars.h"

#include "app/shell/reports/Boxes.h"
#include "platform/rtl/NumberText.h"

namespace evaluation::reports {

using shell::reports::Box;
using shell::reports::Centred;
using shell::reports::Framed;
using shell::reports::Middle;

namespace {

// Where a mark ends on the scale.
double MarkX(double mark) { return kBarLeft + mark * report::kBarUnitsPerMark; }

}  // namespace

void AddScaleHeading(report::Band& band, const std::string& prefix, double top, double letterSize,
                     const std::array<double, 5>& letterLefts) {
  report::TextBox caption = Middle(Centred(
      Box(prefix + "Calificacion", {260.8, top, 60.5, kHeadingHeight}, "Calificaci\xF3n\r\nNum\xE9rica", 9)));
  caption.gapX = 0;
  caption.gapY = 0;
  caption.wordWrap = false;
  band.objects.push_back(caption);
  // The zones of the grades, between the grade bounds; each letter's box is centred on its zone.
  static constexpr const char* kLetters[] = {"IN", "SU", "BI", "NT", "SB"};
  const double bounds[] = {kZoneLeft, MarkX(5), MarkX(6), MarkX(7), MarkX(9), kZoneRight};
  for (int i = 0; i < 5; ++i) {
    double centre = (bounds[i] + bounds[i + 1]) / 2;
    double width = 2 * (centre - letterLefts[i]);
    report::TextBox letter =
        Middle(Centred(Box(prefix + kLetters[i], {letterLefts[i], top, width, kHeadingHeight}, kLetters[i], letterSize)));
    letter.wordWrap = false;
    band.objects.push_back(letter);
  }
}

void AddMarkRow(report::Band& band, const std::string& id, double top, std::optional<report::TextBox> caption,
                std::string markText, report::Frame markFrame) {
  if (caption) {
    caption->name = "Name" + id;
    caption->rect.top = top;
    caption->rect.height = kMarkRowHeight;
    caption->vAlign = report::VAlign::Center;
    band.objects.push_back(*caption);
  }
  report::TextBox mark = Middle(Centred(Box("Mark" + id, {kMarkBoxLeft, top, kMarkBoxWidth, kMarkRowHeight},
                                            std::move(markText), 13)));
  mark.frame = markFrame;
  mark.gapX = 0;
  band.objects.push_back(mark);
  band.objects.push_back(report::Shape{.name = "Zone" + id, .rect = {kZoneLeft, top, kZoneRight - kZoneLeft, kMarkRowHeight}});
  band.objects.push_back(report::Shape{.name = "Bar" + id,
                                       .rect = {kBarLeft, top + kBarTopInRow, 10 * report::kBarUnitsPerMark, kBarHeight},
                                       .fill = kBarGreen});
}

void AddScaleLines(report::Band& band, const std::string& prefix, double top, double height) {
  for (int bound : kGradeBounds) {
    band.objects.push_back(
        report::Line{.name = prefix + "Line" + std::to_string(bound), .rect = {MarkX(bound), top, 0, height}});
  }
}

void SetBar(report::Shape& bar, std::string_view mark) {
  // The reports write "---" where a mark cannot be computed; an empty text is a Null field.
  if (mark.empty() || mark == "---") {
    bar.rect.width = 0;
    bar.outline = report::kWhite;
    return;
  }
  bar.rect.width = rtl::StrToFloat(mark) * report::kBarUnitsPerMark;
  bar.outline = report::kBlack;
}

void Whiten(report::TextBox& box) {
  box.font.color = report::kWhite;
  box.frame.color = report::kWhite;
}

void Whiten(report::Shape& shape) { shape.outline = report::kWhite; }

void Blacken(report::Shape& shape) { shape.outline = report::kBlack; }

void Blacken(report::TextBox& box) {
  box.font.color = report::kBlack;
  box.frame.color = report::kBlack;
}

}  // namespace evaluation::reports
