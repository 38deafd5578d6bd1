// How report objects look: colours, fonts, frames and text alignment.
#pragma once

#include <cstdint>
#include <string>

namespace report {

// 0xRRGGBB.
using Color = std::uint32_t;
inline constexpr Color kBlack = 0x000000;
inline constexpr Color kWhite = 0xFFFFFF;

struct Font {
  std::string name = "Arial";  // "Arial" and "Times New Roman" are the Liberation fonts (ui/Fonts.h)
  double size = 13;            // em height in units (Units.h)
  bool bold = false;
  bool italic = false;
  bool underline = false;
  Color color = kBlack;
};

enum class LineStyle { Solid, Dash, Dot };

// The lines drawn on the sides of a box.
struct Frame {
  bool left = false, top = false, right = false, bottom = false;
  LineStyle style = LineStyle::Solid;
  double width = 1;  // units
  Color color = kBlack;

  static Frame All() { return {true, true, true, true}; }
  bool Any() const { return left || top || right || bottom; }
};

enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };

}  // namespace report
