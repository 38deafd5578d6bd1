/*
 * Lays out the mark rows shared by the sixth-year reports and sets their bars to the marks.
 * Letters, grade lines and bars use one scale, which starts at kBarLeft and advances
 * kBarUnitsPerMark for each mark, so they have to move together. The Add functions append named
 * objects to a band while it is designed; SetBar then adjusts a bar to the mark of the current
 * row. AddCompetenceRows combines the heading, five rows and the lines into one block.
 */
#include "app/evaluation/reports/MarkBars.h"

#include "app/evaluation/Mark.h"
#include "app/shell/reports/Boxes.h"
#include "platform/rtl/NumberText.h"

#include <utility>

namespace evaluation::reports {

using namespace shell::reports;

namespace {

// Where a mark ends on the scale.
double MarkX(double mark) { return kBarLeft + mark * report::kBarUnitsPerMark; }

}  // namespace

void AddScaleHeading(report::Band& band, const std::string& prefix, double top, double letterSize,
                     const std::array<double, 5>& letterLefts) {
  report::TextBox caption = Middle(Centred(
      Box(prefix + "Calificacion", {260.8, top, 60.5, kHeadingHeight}, "Calificaci\xF3n\r\nNum\xE9rica", 9)));
  // Two 9-pixel lines have to fit in 22.7 units, so the gaps are dropped and only the written line
  // break splits the text.
  caption.gapX = 0;
  caption.gapY = 0;
  caption.wordWrap = false;
  band.objects.push_back(caption);
  // The zones of the grades, between the grade bounds; each letter's box is centred on its zone.
  static constexpr const char* kLetters[] = {"IN", "SU", "BI", "NT", "SB"};
  // Six bounds enclose five zones; the first is the frame's left edge, 3.8 units before the mark
  // 0, not MarkX(0).
  const double bounds[] = {kZoneLeft, MarkX(5), MarkX(6), MarkX(7), MarkX(9), kZoneRight};
  for (int i = 0; i < 5; ++i) {
    double centre = (bounds[i] + bounds[i + 1]) / 2;
    // The box reaches as far right of the centre as left of it, so the left given must lie before
    // the centre. For a zone from 502.7 to 540.5 the centre is 521.6, and a left of 491.3 gives a
    // width of 60.6.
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
    // The caption is a copy, so the caller's box keeps its own name and position.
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
  // The row's 26.46 units are 2.65 above the bar, 21.17 of bar and 2.64 below. SetBar later
  // changes the width and outline but not this position.
  band.objects.push_back(report::Shape{.name = "Bar" + id,
                                       .rect = {kBarLeft, top + kBarTopInRow, 10 * report::kBarUnitsPerMark, kBarHeight},
                                       .fill = kBarGreen});
}

void AddCompetenceRows(report::Band& band, const std::string& prefix, double top, const std::array<std::string, 5>& ids,
                       const std::array<std::string, 5>& markTexts) {
  // The last caption is split after \xED because the a that follows is a hex digit and would be
  // read as part of the escape.
  static constexpr std::pair<const char*, bool> kCaptions[] = {
      {"Competencia en comunicaci\xF3n ling\xFC\xED" "stica", false},
      {"Comprensi\xF3n oral y escrita", true},
      {"Expresi\xF3n escrita", true},
      {"Competencia matem\xE1tica", false},
      {"Competencias en ciencia y tecnolog\xED" "a", false},
  };
  AddScaleHeading(band, prefix, top - kHeadingHeight, 15, {321.3, 487.6, 529.1, 563.1, 638.7});
  for (int i = 0; i < 5; ++i) {
    const auto& [text, indented] = kCaptions[i];
    // Both forms end at 272.1, the mark box's left edge (113.4 + 158.7 and 15.1 + 257.0). Name,
    // top and height are blank because AddMarkRow fills them in.
    report::TextBox caption = OneLine(Framed(indented ? RightAligned(Box("", {113.4, 0, 158.7, 0}, text, 12))
                                                      : Box("", {15.1, 0, 257.0, 0}, text, 12)));
    AddMarkRow(band, ids[i], top + i * kMarkRowHeight, caption, markTexts[i]);
  }
  AddScaleLines(band, prefix, top, 5 * kMarkRowHeight);
}

report::TextBox ResultsCaption(double left, double top, double width) {
  return Middle(Centred(
      Filled(Framed(Box("Resultados", {left, top, width, 22.7}, "RESULTADOS  DE  LA  EVALUACI\xD3N", 16)), 0xF0F0F0)));
}

report::TextBox LevelLine(std::string name, double left, double top, std::string text) {
  report::TextBox line =
      Middle(Filled(Framed(Box(std::move(name), {left, top, 684.1, 22.7}, std::move(text), 13)), 0xFFFFCC));
  line.font.italic = true;
  return line;
}

void AddScaleLines(report::Band& band, const std::string& prefix, double top, double height) {
  for (int bound : kGradeBounds) {
    band.objects.push_back(
        report::Line{.name = prefix + "Line" + std::to_string(bound), .rect = {MarkX(bound), top, 0, height}});
  }
}

void SetBar(report::Shape& bar, std::string_view mark) {
  // An empty text is a Null field.
  if (mark.empty() || mark == kNoMark) {
    // Width and outline are set on both paths, as the same shape may have shown another mark
    // before.
    bar.rect.width = 0;
    bar.outline = report::kWhite;
    return;
  }
  // "7,5" gives 7.5 times the units per mark. A mark of 0 also has width 0 but keeps a black
  // outline, unlike a missing one.
  bar.rect.width = rtl::StrToFloat(mark) * report::kBarUnitsPerMark;
  bar.outline = report::kBlack;
}

void Whiten(report::TextBox& box) {
  box.font.color = report::kWhite;
  box.frame.color = report::kWhite;
}

// Only the outline changes; a filled shape keeps its fill colour.
void Whiten(report::Shape& shape) { shape.outline = report::kWhite; }

void Blacken(report::Shape& shape) { shape.outline = report::kBlack; }

void Blacken(report::TextBox& box) {
  box.font.color = report::kBlack;
  box.frame.color = report::kBlack;
}

}  // namespace evaluation::reports
