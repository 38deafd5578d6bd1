// The mark rows of the sixth-year reports (pupil report and school report): a caption, the mark
// in a 37.8-unit box at 272.1, and a green bar from 313.7 whose width is the mark times
// report::kBarUnitsPerMark, inside a framed zone from 309.9 to 691.7 that ends at the mark 10.
// Above a block of rows stand "Calificación" over "Numérica" and the scale letters "IN", "SU",
// "BI", "NT", "SB" over the zones of the grades; thin lines across the block mark the grade bounds
// 5, 6, 7 and 9, so that a bar ends in the zone of its grade.
//
// Object names, for a row id X: "NameX" (caption), "MarkX" (mark box), "ZoneX" (the zone's frame)
// and "BarX" (the bar); for a block prefix P: "P" + "Calificacion", "IN" ... "SB", and the lines
// "P" + "Line5", "Line6", "Line7", "Line9".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/report/Template.h"

namespace evaluation::reports {

inline constexpr double kMarkRowHeight = 26.46;
inline constexpr double kMarkBoxLeft = 272.1, kMarkBoxWidth = 37.8;
inline constexpr double kZoneLeft = 309.9, kZoneRight = 691.7;
inline constexpr double kBarLeft = 313.7, kBarTopInRow = 2.65, kBarHeight = 21.17;
inline constexpr report::Color kBarGreen = 0x008000;
inline constexpr std::array<int, 4> kGradeBounds{5, 6, 7, 9};
// A caption and the heading's two lines are this high.
inline constexpr double kHeadingHeight = 22.7;

// "Calificación" over "Numérica" (9-pixel at 260.8) and the scale letters (letterSize pixels),
// each centred over its grade's zone from the left given; the heading's top is top.
void AddScaleHeading(report::Band& band, const std::string& prefix, double top, double letterSize,
                     const std::array<double, 5>& letterLefts);

// One row at top: the caption (its box's left, width, text and style as given; its top and height
// are the row's), the mark box showing markText (a data field in brackets) with the frame given,
// the zone's frame and the bar, designed at the width of a 10.
void AddMarkRow(report::Band& band, const std::string& id, double top, std::optional<report::TextBox> caption,
                std::string markText, report::Frame markFrame = report::Frame::All());

// The lines at the grade bounds, from top down to top + height.
void AddScaleLines(report::Band& band, const std::string& prefix, double top, double height);

// The template scripts' rule for a bar: a mark that cannot be computed ("---", or Null) gives no
// bar, width 0 and its four frame lines white; otherwise the width is the mark (decimal comma)
// times kBarUnitsPerMark, with black frame lines. A text that is neither raises the run-time's
// conversion error.
void SetBar(report::Shape& bar, std::string_view mark);

// The five competence rows under their scale heading, the first row at top: "Competencia en
// comunicación lingüística", "Comprensión oral y escrita" and "Expresión escrita" (indented,
// right-aligned against the mark box), "Competencia matemática", "Competencias en ciencia y
// tecnología"; row i is named by ids[i] and its mark box shows markTexts[i]. The heading and the
// lines take the prefix given.
void AddCompetenceRows(report::Band& band, const std::string& prefix, double top, const std::array<std::string, 5>& ids,
                       const std::array<std::string, 5>& markTexts);

// The blocks' captions: "RESULTADOS  DE  LA  EVALUACIÓN" (16-pixel, centred on light grey) and the
// "Nivel alcanzado por ..." lines over the blocks (13-pixel bold italic on pale yellow), framed
// and 22.7 high.
report::TextBox ResultsCaption(double left, double top, double width);
report::TextBox LevelLine(std::string name, double left, double top, std::string text);

inline constexpr const char* kProgrammeLine =
    "Evaluaci\xF3n final quorvelizada de Educaci\xF3n Primaria. Curso escolar 2015/2016";

// Frame lines white, and for a text box its text too: printed white on white.
void Whiten(report::TextBox& box);
void Whiten(report::Shape& shape);
// Back to black text and frame lines.
void Blacken(report::TextBox& box);
void Blacken(report::Shape& shape);

}  // namespace evaluation::reports
