// The text boxes of the program's report templates, built the way the templates draw them: bold
// Arial by default, placed in units within their band (platform/report/Units.h), then framed,
// centred, filled or set in regular type as each box needs:
//   Centred(Framed(Box("Titulo", {15.1, 7.6, 687.9, 22.7}, "RESULTADOS", 16)))
#pragma once

#include <string>
#include <string_view>

#include "platform/report/Objects.h"

namespace shell::reports {

// The placeholder of a data set's field in a text: [dataSet."field"].
std::string FieldRef(std::string_view dataSet, std::string_view field);

// A bold Arial text box of the font size given (em height in units), left and top aligned, no
// frame, no fill.
report::TextBox Box(std::string name, report::Rect rect, std::string text, double size);

report::TextBox Framed(report::TextBox box);                          // a frame on all four sides
report::TextBox Centred(report::TextBox box);                         // centred across
report::TextBox RightAligned(report::TextBox box);                    // right-aligned
report::TextBox Middle(report::TextBox box);                          // centred top to bottom
report::TextBox Regular(report::TextBox box);                         // not bold
report::TextBox OneLine(report::TextBox box);                         // no word wrap
report::TextBox Filled(report::TextBox box, report::Color background);

}  // namespace shell::reports
