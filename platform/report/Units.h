// Measures of the report pages: every position and size is in units of 1/96 inch (the report
// pixels of the templates; 37.7953 units to the centimetre), fonts by their em height in the
// same units (a 12-pixel font is 12 units high; a 12-point font 16).
#pragma once

namespace report {

inline constexpr double kUnitsPerInch = 96.0;
inline constexpr double kUnitsPerMm = kUnitsPerInch / 25.4;

constexpr double Mm(double millimetres) { return millimetres * kUnitsPerMm; }
constexpr double Points(double points) { return points * kUnitsPerInch / 72.0; }

// A mark's bar in the templates is the mark (0 to 10) times this many units wide, so that a 10
// ends just under 10 cm from where the bar starts.
inline constexpr double kBarUnitsPerMark = 37.792854;

// A4 paper, 210 by 297 mm.
inline constexpr double kA4Short = Mm(210);
inline constexpr double kA4Long = Mm(297);

}  // namespace report
